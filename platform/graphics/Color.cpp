/*
 * Converts a component to a byte; the negated comparison sends NaN to 0.
 */
#include "platform/graphics/Color.h"

#include <cmath>

namespace gfx {

uint8_t Color::toByte(double component)
{
    if (!(component > 0))
        return 0;
    if (component >= 1)
        return 255;
    return static_cast<uint8_t>(std::lround(component * 255));
}

}
