#pragma once
// The graphics layer's types under the names the toolkit uses.
#include "platform/graphics/Color.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"
#include "platform/graphics/Size.h"

namespace ui {

using gfx::Color;
using gfx::EdgeInsets;
using gfx::Image;
using gfx::Path;
using gfx::Point;
using gfx::Rect;
using gfx::Size;

}  // namespace ui
