#pragma once
#include <memory>
#include <string>

#include "platform/ui/GraphicsTypes.h"

namespace ui {

// Vector artwork (SVG) rendered into an image at a pixel scale: the image's size in points is the
// artwork's own size, its pixels `scale` times as many, so it stays sharp on dense screens. Null
// when the file cannot be read or has no size.
std::shared_ptr<Image> renderVectorImage(const std::string& path, double scale);

}  // namespace ui
