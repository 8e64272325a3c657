#include "platform/ui/Resources.h"

#include "platform/foundation/Bundle.h"
#include "platform/graphics/ImageLoader.h"

namespace ui {

std::string resourceFolder() { return foundation::Bundle::main().resourceFolder(); }

std::shared_ptr<Image> imageNamed(const std::string& name) { return gfx::ImageLoader::named(name); }

}  // namespace ui
