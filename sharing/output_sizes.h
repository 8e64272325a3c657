// The sizes a photo is offered at: its full size, then steps of three quarters of the width down to
// the first width of at most 600 pixels. The tablet's size popover and the phone's size list show
// the same list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/Size.h"

// Widths and heights stay fractional; the heights follow the full size's single-precision ratio.
std::vector<gfx::Size> outputSizeList(gfx::Size fullSize);

// What a row reports when tapped: the entry's width and height, fractions dropped. The save renders
// exactly this size.
struct OutputPixels {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const OutputPixels&) const = default;
};
OutputPixels outputPixels(gfx::Size entry);

// "3264 x 2448   (8.0 megapixels)".
std::string outputSizeRowText(gfx::Size entry);
