/*
 * Saves, loads and compares pictures pixel by pixel. readPNG() brings what it loads to ARGB32,
 * because compare() reads every pixel as a 32-bit word with four channels. matches() reduces the
 * counts from compare() to a yes or no.
 */
#include "platform/ui/Snapshot.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/ui/ImageDrawing.h"

namespace ui::snapshot {

// A null surface gives false, so the result of a failed capture can be passed straight in.
bool writePNG(cairo_surface_t* surface, const std::string& path)
{
    return surface && cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<cairo_surface_t> readPNG(const std::string& path)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    // On failure cairo returns a surface in an error state, not null, and that one has to be
    // destroyed too.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Normalise to ARGB32 so that pictures with and without alpha compare.
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
        int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        s = argb;
    }
    return adoptSurface(s);
}

Comparison compare(cairo_surface_t* a, cairo_surface_t* b, int tolerance)
{
    // A null or a different size returns early with sameSize false and no pixels counted, which
    // differingFraction() reports as 1.
    Comparison c;
    if (!a || !b)
        return c;
    // Finishes any drawing cairo still holds back before the pixels are read directly.
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b))
        return c;
    c.sameSize = true;
    c.totalPixels = long(w) * h;
    int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
    const unsigned char* da = cairo_image_surface_get_data(a);
    const unsigned char* db = cairo_image_surface_get_data(b);
    for (int y = 0; y < h; ++y) {
        auto* ra = reinterpret_cast<const uint32_t*>(da + size_t(y) * sa);
        auto* rb = reinterpret_cast<const uint32_t*>(db + size_t(y) * sb);
        for (int x = 0; x < w; ++x) {
            // A pixel counts once, by its worst channel: 0xFF102030 against 0xFF105030 differs by
            // 48 in green, which is over a tolerance of 32 but within 64. Alpha is compared like
            // the colours.
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int((ra[x] >> shift) & 255) - int((rb[x] >> shift) & 255)));
            c.largestDifference = std::max(c.largestDifference, worst);
            if (worst > tolerance)
                c.differingPixels++;
        }
    }
    return c;
}

bool matches(cairo_surface_t* a, cairo_surface_t* b, int tolerance, double allowedFraction)
{
    Comparison c = compare(a, b, tolerance);
    // The limit itself still passes: with 0.01 allowed, a picture of 100 by 100 may have 100
    // differing pixels.
    return c.sameSize && c.differingFraction() <= allowedFraction;
}

}  // namespace ui::snapshot
