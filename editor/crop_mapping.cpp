/*
 * Carries crop fractions of the unturned photo into the turned one and cuts them to whole pixels.
 * finalFullSize chains the steps: net turns, exchanged sides, turned fractions, pixel rectangle.
 */
#include "editor/crop_mapping.h"

#include <algorithm>
#include <cmath>

gfx::Rect turnCropRectangle(gfx::Rect crop, int quarterTurns)
{
    const double x = crop.origin.x, y = crop.origin.y, w = crop.size.width, h = crop.size.height;
    // Expects a count already reduced to 0 to 3, as netQuarterTurns returns; other values leave
    // the crop unturned.
    switch (quarterTurns) {
    case 1: return {1 - y - h, x, h, w};
    case 2: return {1 - x - w, 1 - y - h, w, h};
    case 3: return {y, 1 - x - w, h, w};
    default: return crop;
    }
}

PixelRect cropPixels(gfx::Rect turnedCrop, int32_t width, int32_t height)
{
    auto edge = [](double fraction, int32_t side) {
        return int32_t(std::clamp<double>(std::ceil(fraction * side), 0, side));
    };
    PixelRect r;
    // Stopping at the last column leaves room for the one-pixel minimum below, which needs a photo
    // side of at least 1. On a width of 101, a fraction of 0.5 gives ceil(50.5) = 51.
    r.x = std::min(edge(turnedCrop.origin.x, width), width - 1);
    r.y = std::min(edge(turnedCrop.origin.y, height), height - 1);
    r.width = std::clamp(edge(turnedCrop.size.width, width), 1, width - r.x);
    r.height = std::clamp(edge(turnedCrop.size.height, height), 1, height - r.y);
    return r;
}

gfx::Size finalFullSize(int32_t width, int32_t height, const std::vector<int64_t>& rotationCodes, const CropState& crop)
{
    const int turns = netQuarterTurns(rotationCodes);
    // The sides are exchanged before the cut because the turned fractions refer to the turned
    // photo.
    if (turnExchangesSides(turns))
        std::swap(width, height);
    if (!crop.isCropped)
        return {double(width), double(height)};
    const gfx::Rect turned = turnCropRectangle(crop.finalCropRectangle, turns);
    const PixelRect cut = cropPixels(turned, width, height);
    if (crop.square) {
        // The square's side: the full width when the crop spans it, else the height.
        const int32_t side = turned.size.width == 1.0 ? cut.width : cut.height;
        return {double(side), double(side)};
    }
    return {double(cut.width), double(cut.height)};
}
