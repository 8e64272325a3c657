// The committed crop carried from the photo as opened into the photo as turned, and cut in whole
// pixels: shared by the size offered for a save and by the full-resolution render, so the two agree.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/crop_geometry.h"
#include "platform/graphics/Rect.h"

// The crop fractions (x, y, width, height of the photo before any turn) as fractions of the photo
// after `quarterTurns` right quarter turns.
gfx::Rect turnCropRectangle(gfx::Rect crop, int quarterTurns);
inline bool turnExchangesSides(int quarterTurns) { return quarterTurns % 2 != 0; }

struct PixelRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};
// The part of a width x height photo that the turned fractions select: each edge rounded up, and
// kept inside the photo so that no row or column of nothing is cut; at least one pixel.
PixelRect cropPixels(gfx::Rect turnedCrop, int32_t width, int32_t height);

// The size a save starts from: the fetched photo's size, turned, then cut by the crop when one is
// in force. A square crop gives equal sides.
struct CropState {
    bool isCropped = false;
    gfx::Rect finalCropRectangle{0, 0, 1, 1};
    bool square = false;
};
gfx::Size finalFullSize(int32_t width, int32_t height, const std::vector<int64_t>& rotationCodes,
    const CropState& crop);
