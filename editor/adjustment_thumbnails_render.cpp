/*
 * Lays out a row of thumbnail buttons, chooses the size the preview shrinks to for them, and
 * produces the adjusted pixels of one thumbnail. A render takes both pictures through the same
 * scaling and cut, so that they still match pixel for pixel when they reach image_adjust_pixels
 * together with the contrast and gamma tables. Nothing is kept between calls: tables and scaled
 * copies are locals, and results are returned by value.
 */
#include <algorithm>

#include "editor/adjustment_thumbnails.h"
#include "editor/preview_geometry.h"
#include "engine/api/pixel_utils.h"

namespace {

constexpr double kThumbnailBox = 260;
constexpr int kGammaEntries = 256;

// A key the map lacks reads as 0, and the lookup adds no entry to it.
float valueOf(const std::map<std::string, float>& values, const char* key)
{
    auto it = values.find(key);
    return it == values.end() ? 0.0f : it->second;
}

// Scaled to w x h with packed rows, then cut to the top-left side x side square unless whole.
std::vector<uint8_t> fitted(const std::vector<uint8_t>& pixels, int32_t previewWidth, int32_t previewHeight,
    int32_t rowBytes, int32_t w, int32_t h, int32_t side, bool whole, size_t spare)
{
    // The spare byte lies behind the last pixel and starts as 0. Widening to size_t before
    // multiplying keeps the byte count from overflowing 32 bits.
    std::vector<uint8_t> scaled(size_t(w) * size_t(h) * 4 + spare, 0);
    image_resize_bilinear(previewWidth, previewHeight, rowBytes, w, h, 4 * w, 4, 8, pixels.data(), scaled.data());
    if (whole)
        return scaled;
    std::vector<uint8_t> square(size_t(side) * size_t(side) * 4 + spare, 0);
    image_crop_copy(8, 4 * w, side, side, 4 * side, 4, 0, 0, scaled.data(), square.data());
    return square;
}

}  // namespace

ThumbnailStrip thumbnailStrip(bool tablet, bool rotate, double holderWidth)
{
    ThumbnailStrip strip;
    strip.side = tablet ? 60 : 50;
    strip.gap = tablet ? 12 : (rotate ? 11 : 15);
    strip.count = rotate ? 4 : 5;
    strip.y = tablet ? 5 : 2;
    // On a phone the row is centred: five buttons take 5 * 50 + 4 * 15 = 310, so a holder of 320
    // puts the first at 5. A tablet strip keeps the width of five buttons, 348, and four buttons
    // start half a step in, at (60 + 12) / 2 = 36.
    const double row = strip.count * strip.side + (strip.count - 1) * strip.gap;
    if (tablet) {
        strip.width = 5 * strip.side + 4 * strip.gap;
        strip.firstX = rotate ? (strip.side + strip.gap) / 2 : 0;
    } else {
        strip.width = holderWidth;
        strip.firstX = (holderWidth - row) / 2;
    }
    return strip;
}

gfx::Size adjustmentThumbnailSize(int32_t previewWidth, int32_t previewHeight, bool rotate)
{
    gfx::Size box{kThumbnailBox, kThumbnailBox};
    if (rotate) {
        // A preview of 400 x 200 has ratio 2 and gets a box of 260 x 130. Both preview sides must
        // be above zero.
        const float ratio = float(previewWidth) / float(previewHeight);
        if (ratio > 1)
            box = {kThumbnailBox, double(int64_t(float(kThumbnailBox) / ratio))};
        else
            box = {double(int64_t(float(kThumbnailBox) / ratio)), kThumbnailBox};
    }
    return proportionalSize({double(previewWidth), double(previewHeight)}, box);
}

ThumbnailPixels renderAdjustmentThumbnail(const std::vector<uint8_t>& source, const std::vector<uint8_t>& partner,
    int32_t previewWidth, int32_t previewHeight, int32_t rowBytes, gfx::Size size, bool wholePicture, bool offset,
    const std::map<std::string, float>& values)
{
    // Fractions are dropped, but a very narrow picture still keeps one pixel per side, so no
    // buffer is empty.
    const int32_t w = std::max<int32_t>(1, int32_t(size.width));
    const int32_t h = std::max<int32_t>(1, int32_t(size.height));
    // A scaled picture that is already square skips the second copy. Otherwise 260 x 173 is cut to
    // 173 x 173.
    const bool whole = wholePicture || w == h;
    const int32_t side = std::min(w, h);
    const int32_t outWidth = whole ? w : side;
    const int32_t outHeight = whole ? h : side;
    const size_t spare = offset ? 1 : 0;
    const std::vector<uint8_t> picture =
        fitted(source, previewWidth, previewHeight, rowBytes, w, h, side, whole, spare);
    const std::vector<uint8_t> base = fitted(partner, previewWidth, previewHeight, rowBytes, w, h, side, whole, spare);

    uint16_t contrastTable[256];
    float linearise[kGammaEntries];
    float delinearise[kGammaEntries];
    contrast_lut_build(contrastTable, valueOf(values, "Contrast"));
    gamma_tables_build(linearise, delinearise, kGammaEntries);
    ThumbnailPixels out{std::vector<uint8_t>(size_t(outWidth) * size_t(outHeight) * 4 + spare, 0), outWidth, outHeight};
    // All three pixel pointers move by the same spare byte, so the buffers stay in step. For 2 x 2
    // pixels with the offset, each buffer has 17 bytes and bytes 1 to 16 are used.
    image_adjust_pixels(picture.data() + spare, out.pixels.data() + spare, outWidth, outHeight, linearise, delinearise,
        contrastTable, base.data() + spare, valueOf(values, "Brightness"), valueOf(values, "Saturation"),
        valueOf(values, "Temperature"), valueOf(values, "Strength"));
    return out;
}
