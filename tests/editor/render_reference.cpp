/*
 * Replays an edit step by step into plain byte vectors, so that a test has an expected result to
 * compare with. The photo is copied into packed rows, passed through `moved` once per code in list
 * order, cut, resized, toned and adjusted. Each stage reads what the one before it wrote, so the
 * order decides the result.
 */
#include "render_reference.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/api/pixel_utils.h"
#include "engine/api/tone_mapper.h"

namespace {

struct Rows {
    std::vector<uint8_t> bytes;
    int32_t width, height;
    uint8_t* at(int32_t x, int32_t y) { return &bytes[(size_t(y) * width + x) * 4]; }
};

// Builds a new image instead of moving pixels in place, since a turn swaps width and height. In a
// 3 x 2 photo the top-right pixel (2, 0) lands at (0, 0) with code 0 and at (1, 2) with code 1. A
// code other than 0, 1 or 2 mirrors top to bottom.
Rows moved(Rows& in, int64_t code)
{
    const bool turn = code == 0 || code == 1;
    Rows out{std::vector<uint8_t>(in.bytes.size()), turn ? in.height : in.width, turn ? in.width : in.height};
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            uint8_t* to = code == 1 ? out.at(in.height - 1 - y, x)
                : code == 0         ? out.at(y, in.width - 1 - x)
                : code == 2         ? out.at(in.width - 1 - x, y)
                                    : out.at(x, in.height - 1 - y);
            std::memcpy(to, in.at(x, y), 4);
        }
    return out;
}

}  // namespace

ReferenceRender composeReference(const gfx::Image& photo, const std::vector<int64_t>& codes, int32_t cutX, int32_t cutY,
    int32_t cutWidth, int32_t cutHeight, int32_t outWidth, int32_t outHeight, const EffectPreset& look,
    const ReferenceAdjustments& a, bool offset, bool flipTemperature)
{
    Rows rows{std::vector<uint8_t>(size_t(photo.width()) * photo.height() * 4), photo.width(), photo.height()};
    // Row by row, because the photo's rows may be padded while `Rows::at` counts on packed ones.
    for (int32_t y = 0; y < photo.height(); ++y)
        std::memcpy(rows.at(0, y), photo.pixels() + size_t(y) * photo.bytesPerRow(), size_t(photo.width()) * 4);
    for (int64_t code : codes)
        rows = moved(rows, code);

    std::vector<uint8_t> cut(size_t(cutWidth) * cutHeight * 4);
    image_crop_copy(8, rows.width * 4, cutWidth, cutHeight, cutWidth * 4, 4, cutX, cutY, rows.bytes.data(), cut.data());
    std::vector<uint8_t> resized(size_t(outWidth) * outHeight * 4);
    // At equal sizes the cut is taken byte for byte, without resampling.
    if (outWidth == cutWidth && outHeight == cutHeight)
        resized = cut;
    else
        image_resize_bilinear(cutWidth, cutHeight, cutWidth * 4, outWidth, outHeight, outWidth * 4, 4, 8, cut.data(),
            resized.data());

    const size_t skip = offset ? 1 : 0;
    // With the offset the pixels still start at byte 0 but the engine starts at byte 1, so each
    // channel is read one place along and the extra zero byte completes the last pixel. `base`
    // keeps the pixels from before the look, as the tone mapper writes over `toned`.
    std::vector<uint8_t> toned(resized.size() + skip, 0), base(resized.size() + skip, 0);
    std::memcpy(toned.data(), resized.data(), resized.size());
    std::memcpy(base.data(), resized.data(), resized.size());
    EXPECT_GE(ToneMapper().processPhoto(look, outWidth, outHeight, outWidth * 4, toned.data() + skip), 0);
    uint16_t contrastTable[256];
    float linearise[256], delinearise[256];
    contrast_lut_build(contrastTable, a.contrast);
    gamma_tables_build(linearise, delinearise, 256);
    std::vector<uint8_t> adjusted(toned.size(), 0);
    image_adjust_pixels(toned.data() + skip, adjusted.data() + skip, outWidth, outHeight, linearise, delinearise,
        contrastTable, base.data() + skip, a.brightness, a.saturation, flipTemperature ? -a.temperature : a.temperature,
        a.strength);
    // Drops the extra byte at the end, not the one at the front: with the offset the result begins
    // with the zero that was skipped.
    adjusted.resize(resized.size());
    return {adjusted, outWidth, outHeight};
}
