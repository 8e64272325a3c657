#pragma once

#include <memory>

#include "platform/graphics/Image.h"

// The same picture with the orientation Up: the image itself when it is Up already, else a redraw
// in its own pixel layout (or in the standard photo layout when no context can be made in its own).
// Null only when no drawing context can be made at all.
std::shared_ptr<const gfx::Image> fixOrientation(const std::shared_ptr<const gfx::Image>& image);
