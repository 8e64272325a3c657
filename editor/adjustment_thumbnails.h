// The arithmetic of a tool's thumbnail strip and the render of one adjustment thumbnail, free of
// any screen.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/graphics/Size.h"

struct ThumbnailStrip {
    double side;    // of each square button
    double gap;     // between buttons
    double firstX;  // of the first button in the strip view
    double y;       // of every button
    double width;   // of the strip view
    int count;
};

// The strip of a tool (rotate has four buttons, every other tool five) in a holder of that width.
ThumbnailStrip thumbnailStrip(bool tablet, bool rotate, double holderWidth);

// The size the preview is scaled to for a tool's thumbnails; rotate keeps the preview's shape in
// a box 260 on its long side, the others fit it into 260 x 260.
gfx::Size adjustmentThumbnailSize(int32_t previewWidth, int32_t previewHeight, bool rotate);

struct ThumbnailPixels {
    std::vector<uint8_t> pixels;  // packed rows; one byte more than the pixels through the offset
    int32_t width = 0;
    int32_t height = 0;
};

// The preview and its untoned partner scaled to `size`, cut to their top-left square unless
// `wholePicture`, and adjusted with the given values. Both buffers have rows of `rowBytes`.
ThumbnailPixels renderAdjustmentThumbnail(const std::vector<uint8_t>& source, const std::vector<uint8_t>& partner,
    int32_t previewWidth, int32_t previewHeight, int32_t rowBytes, gfx::Size size, bool wholePicture, bool offset,
    const std::map<std::string, float>& values);
