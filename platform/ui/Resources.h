#pragma once
#include <memory>
#include <string>

#include "platform/ui/GraphicsTypes.h"

namespace ui {

// The application's resource folder (interface files in ui/, images in images/).
std::string resourceFolder();
// A named image of the main bundle ("name", "name.png", ..., else vector artwork "name.svg" drawn at
// the main window's scale); null when there is none.
std::shared_ptr<Image> imageNamed(const std::string& name);

}  // namespace ui
