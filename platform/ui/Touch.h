#pragma once
#include "platform/ui/GraphicsTypes.h"

namespace ui {

class View;
class Window;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// One finger (or the mouse) on the screen.
struct Touch {
    TouchPhase phase = TouchPhase::Began;
    Point windowLocation;       // in the window's coordinates
    Point startWindowLocation;  // where the touch went down
    double timestamp = 0;
    double startTimestamp = 0;
    Window* window = nullptr;
    View* view = nullptr;  // the view hit when the touch went down

    Point locationInView(const View* view) const;
};

}  // namespace ui
