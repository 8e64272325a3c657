/*
 * Converts images to and from Cairo's 32-bit ARGB surfaces and paints them into rectangles.
 * drawImage gets its surface from surfaceForImage, which converts the pixels on first use and
 * keeps the result while the image lives; orientation and scale are left to Cairo's transform, so
 * one surface serves every size. imageFromSurface goes the other way and does not use the cache.
 * The cache is one map without a lock, so its callers must not run at the same time.
 */
#include "platform/ui/ImageDrawing.h"

#include <cstring>
#include <map>
#include <vector>

namespace ui {

// Takes over the caller's reference: the surface is destroyed with the last shared pointer, so the
// caller must not destroy it as well.
std::shared_ptr<cairo_surface_t> adoptSurface(cairo_surface_t* surface)
{
    return std::shared_ptr<cairo_surface_t>(surface, [](cairo_surface_t* s) { cairo_surface_destroy(s); });
}

namespace imagedrawing {

namespace {

struct CacheEntry {
    std::weak_ptr<const Image> image;
    std::shared_ptr<cairo_surface_t> surface;
};

std::map<const Image*, CacheEntry>& cache()
{
    static std::map<const Image*, CacheEntry> entries;
    return entries;
}

std::shared_ptr<cairo_surface_t> convert(const Image& image)
{
    int w = image.width(), h = image.height();
    auto surface = adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_surface_flush(surface.get());
    unsigned char* out = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    gfx::PixelLayout L = image.pixelLayout();
    const uint8_t* in = image.pixels();
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = in + static_cast<size_t>(y) * image.bytesPerRow();
        auto* dst = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row + 4 * x;
            uint32_t a = L.alpha >= 0 ? p[L.alpha] : 255;
            uint32_t r = p[L.red], g = p[L.green], b = p[L.blue];
            // Cairo expects colours multiplied by alpha. Adding 127 rounds to the nearest value:
            // red 200 at alpha 128 gives (25600 + 127) / 255 = 100.
            if (L.alpha >= 0 && !L.premultiplied) {
                r = (r * a + 127) / 255;
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            }
            dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

}  // namespace

std::shared_ptr<cairo_surface_t> surfaceForImage(const std::shared_ptr<const Image>& image)
{
    if (!image)
        return nullptr;
    auto& c = cache();
    // Dead entries must go before the lookup because the key is a bare address, which a new image
    // could come to share with one that is gone. This also frees their surfaces.
    for (auto it = c.begin(); it != c.end();) {
        if (it->second.image.expired())
            it = c.erase(it);
        else
            ++it;
    }
    auto found = c.find(image.get());
    if (found != c.end())
        return found->second.surface;
    auto surface = convert(*image);
    c[image.get()] = {image, surface};
    return surface;
}

void drawImage(cairo_t* cr, const std::shared_ptr<const Image>& image, Rect rect, double alpha)
{
    if (!image || rect.width() <= 0 || rect.height() <= 0)
        return;
    auto surface = surfaceForImage(image);
    double w = image->width(), h = image->height();
    cairo_matrix_t orient;
    using O = gfx::ImageOrientation;
    // Each matrix turns the stored pixels upright, and its offset brings the result back to start
    // at 0, 0. For Right with a 4 by 3 image, x becomes 3 - y and y becomes x, so the stored top
    // left corner lands at the top right of a 3 by 4 picture.
    switch (image->orientation()) {
    case O::Up: cairo_matrix_init(&orient, 1, 0, 0, 1, 0, 0); break;
    case O::Down: cairo_matrix_init(&orient, -1, 0, 0, -1, w, h); break;
    case O::Left: cairo_matrix_init(&orient, 0, -1, 1, 0, 0, w); break;
    case O::Right: cairo_matrix_init(&orient, 0, 1, -1, 0, h, 0); break;
    case O::UpMirrored: cairo_matrix_init(&orient, -1, 0, 0, 1, w, 0); break;
    case O::DownMirrored: cairo_matrix_init(&orient, 1, 0, 0, -1, 0, h); break;
    case O::LeftMirrored: cairo_matrix_init(&orient, 0, 1, 1, 0, 0, 0); break;
    case O::RightMirrored: cairo_matrix_init(&orient, 0, -1, -1, 0, h, w); break;
    }
    bool swaps = gfx::orientationSwapsSides(image->orientation());
    double dw = swaps ? h : w, dh = swaps ? w : h;
    cairo_save(cr);
    cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
    cairo_clip(cr);
    // Cairo applies the transform added last to the pixels first: the image is oriented, then
    // scaled from its upright size, then moved to the rectangle's corner.
    cairo_translate(cr, rect.minX(), rect.minY());
    cairo_scale(cr, rect.width() / dw, rect.height() / dh);
    cairo_transform(cr, &orient);
    cairo_set_source_surface(cr, surface.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Repeating the edge pixels keeps the filter from blending in transparency at the borders; the
    // clip stops the repeated pixels from spilling outside the rectangle.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

std::shared_ptr<Image> imageFromSurface(cairo_surface_t* surface, double scale)
{
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t v = src[x];
            uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            // The surface holds native 32-bit words, so shifts find the channels whatever the byte
            // order. Colours are copied as they are, still multiplied by alpha.
            p[0] = (v >> 16) & 255;
            p[1] = (v >> 8) & 255;
            p[2] = v & 255;
            p[3] = v >> 24;
        }
    }
    gfx::Image::Layout layout{w, h, static_cast<size_t>(w) * 4, gfx::PhotoWithAlphaBitmapInfo};
    return Image::create(layout, std::move(pixels), gfx::ImageOrientation::Up, scale);
}

}  // namespace imagedrawing
}  // namespace ui
