/*
 * Converts a touch's stored window position into the coordinates of a given view.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/View.h"

namespace ui {

Point Touch::locationInView(const View* view) const
{
    if (!view)
        return windowLocation;
    return view->convertPointFromView(windowLocation, nullptr);
}

}  // namespace ui
