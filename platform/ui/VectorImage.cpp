/*
 * Renders an SVG file through librsvg onto a Cairo surface and wraps the pixels as an image,
 * releasing the handle and any reported error on each path.
 */
#include "platform/ui/VectorImage.h"

#include <librsvg/rsvg.h>

#include <cmath>

#include "platform/ui/ImageDrawing.h"

namespace ui {

std::shared_ptr<Image> renderVectorImage(const std::string& path, double scale)
{
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
    if (!handle) {
        if (error)
            g_error_free(error);
        return nullptr;
    }
    gdouble width = 0, height = 0;
    std::shared_ptr<Image> image;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) && width > 0 && height > 0) {
        // Rounds to whole pixels: artwork 24.6 wide at scale 2 gives 49, not 50.
        const int pixelsWide = int(std::lround(width * scale));
        const int pixelsHigh = int(std::lround(height * scale));
        auto surface = adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelsWide, pixelsHigh));
        cairo_t* cr = cairo_create(surface.get());
        // The viewport spans the whole surface, so librsvg does the scaling and no Cairo transform
        // is needed.
        RsvgRectangle viewport{0, 0, double(pixelsWide), double(pixelsHigh)};
        const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
        cairo_destroy(cr);
        if (drawn)
            image = imagedrawing::imageFromSurface(surface.get(), scale);
        if (error)
            g_error_free(error);
    }
    g_object_unref(handle);
    return image;
}

}  // namespace ui
