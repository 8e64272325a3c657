#include "platform/ui/Resources.h"

#include <cairo.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include "platform/foundation/Bundle.h"
#include "platform/ui/ImageDrawing.h"

namespace ui {

static bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string resourceFolder() { return foundation::Bundle::main().resource_folder(); }

std::shared_ptr<Image> imageNamed(const std::string& name) {
    static std::map<std::string, std::shared_ptr<Image>> cache;
    std::string key = resourceFolder() + "|" + name;
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::string base = name;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);
    std::shared_ptr<Image> image;
    for (const std::string& folder : {resourceFolder() + "/images/", resourceFolder() + "/"}) {
        for (const std::string& candidate : {base + "@2x.png", base + ".png"}) {
            std::string path = folder + candidate;
            if (!exists(path)) continue;
            cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
            if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
                bool doubled = candidate.find("@2x") != std::string::npos;
                image = imagedrawing::imageFromSurface(s, doubled ? 2 : 1);
            }
            cairo_surface_destroy(s);
            if (image) break;
        }
        if (image) break;
    }
    cache[key] = image;
    return image;
}

}  // namespace ui
