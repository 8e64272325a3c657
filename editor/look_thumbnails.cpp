#include "editor/look_thumbnails.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "engine/api/pixel_utils.h"
#include "engine/api/tone_mapper.h"

ThumbnailSquare thumbnailSquare(const uint8_t* preview, int32_t width, int32_t height, int32_t rowBytes,
    int32_t fittedWidth, int32_t fittedHeight)
{
    std::vector<uint8_t> fitted(size_t(fittedWidth) * size_t(fittedHeight) * 4, 0);
    image_resize_bilinear(width, height, rowBytes, fittedWidth, fittedHeight, 4 * fittedWidth, 4, 8, preview,
        fitted.data());
    const int32_t side = std::min(fittedWidth, fittedHeight);
    if (fittedWidth == fittedHeight)
        return {std::move(fitted), side};
    std::vector<uint8_t> cut(size_t(side) * size_t(side) * 4, 0);
    image_crop_copy(8, 4 * fittedWidth, side, side, 4 * side, 4, 0, 0, fitted.data(), cut.data());
    return {std::move(cut), side};
}

bool rendersWithToneMapper(int64_t method) { return method == kGradientMethod || method == kLocalContrastMethod; }

std::vector<std::vector<uint8_t>> lookThumbnailPixels(const std::vector<EffectPreset>& looks,
    const ThumbnailSquare& square, bool offset)
{
    std::vector<std::vector<uint8_t>> thumbnails(looks.size(), square.pixels);
    const int32_t side = square.side;
    auto render = [&](size_t i) {
        // Through the offset the engine writes one byte past the pixels.
        const size_t shift = offset ? 1 : 0;
        std::vector<uint8_t>& pixels = thumbnails[i];
        pixels.resize(pixels.size() + shift, 0);
        ToneMapper().processPhoto(looks[i], side, side, 4 * side, pixels.data() + shift);
    };
    // Each render already spreads over the engine's workers, but at thumbnail size much of it is
    // serial, so the looks overlap. Two local-contrast runs never overlap: the engine holds them
    // one after the other.
    std::vector<std::thread> renders;
    for (size_t i = 0; i < looks.size(); ++i) {
        if (!rendersWithToneMapper(looks[i].methodNumber))
            continue;
        try {
            renders.emplace_back(render, i);
        } catch (const std::system_error&) {
            render(i);  // no thread to be had: this one on the calling thread
        }
    }
    for (std::thread& r : renders)
        r.join();
    return thumbnails;
}
