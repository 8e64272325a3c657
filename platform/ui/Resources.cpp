/*
 * Looks a named image up among the bitmaps first and only then as vector artwork, which is
 * rendered on demand and cached.
 */
#include "platform/ui/Resources.h"

#include <map>
#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/graphics/ImageLoader.h"
#include "platform/ui/Application.h"
#include "platform/ui/VectorImage.h"
#include "platform/ui/Window.h"

namespace ui {

std::string resourceFolder() { return foundation::Bundle::main().resourceFolder(); }

namespace {

// Vector artwork is drawn once per name at the main window's scale.
std::shared_ptr<Image> vectorImageNamed(const std::string& name)
{
    auto path = foundation::Bundle::main().pathForResource(name, "svg");
    if (!path)
        return nullptr;
    const auto& window = Application::sharedApplication().mainWindow();
    // Without a main window yet, the artwork is drawn at scale 1; the scale is part of the cache
    // key, so a later window at another scale gets its own copy.
    const double scale = window ? window->scale() : 1;
    static std::mutex lock;
    static std::map<std::pair<std::string, double>, std::shared_ptr<Image>> cache;
    std::lock_guard guard(lock);
    auto& image = cache[{*path, scale}];
    // A failed rendering leaves a null entry, so the next call tries again.
    if (!image)
        image = renderVectorImage(*path, scale);
    return image;
}

}  // namespace

std::shared_ptr<Image> imageNamed(const std::string& name)
{
    if (auto image = gfx::ImageLoader::named(name))
        return image;
    return vectorImageNamed(name);
}

}  // namespace ui
