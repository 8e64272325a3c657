#pragma once
#include <memory>
#include <string>

#include "platform/ui/GraphicsTypes.h"

namespace ui {

// The application's resource folder (interface files in ui/, images in images/).
std::string resourceFolder();
// A named PNG image from the resources ("name" or "name.png"); null when there is none. A name
// ending in @2x is an image of scale 2.
std::shared_ptr<Image> imageNamed(const std::string& name);

}  // namespace ui
