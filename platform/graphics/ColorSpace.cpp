/*
 * Creates the shared sRGB object on first use and returns it afterwards.
 */
#include "platform/graphics/ColorSpace.h"

namespace gfx {

const std::shared_ptr<const ColorSpace>& ColorSpace::srgb()
{
    static const std::shared_ptr<const ColorSpace> space = std::make_shared<const ColorSpace>("sRGB");
    return space;
}

}
