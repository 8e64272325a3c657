/*
 * Works out preview sizes by fitting the longer side to the box first, and falls back to the other
 * side when the result would overflow.
 */
#include "editor/preview_geometry.h"

#include <algorithm>

gfx::Size proportionalSize(gfx::Size source, gfx::Size box)
{
    const double w = source.width;
    const double h = source.height;
    const float r = float(h) / float(w);
    if (w > h) {
        const float width = float(int64_t(std::min(box.width, w)));
        const float height = r * width;
        if (height <= box.height)
            return {width, double(int64_t(height))};
        // 4000 x 3000 into 1616 x 1080: a width of 1616 would need a height of 1212, so the height
        // rules and gives 1440 x 1080.
        const float fittedHeight = float(int64_t(std::min(box.height, h)));
        return {double(int64_t(fittedHeight / r)), fittedHeight};
    }
    const float height = float(int64_t(std::min(box.height, h)));
    const float width = float(int64_t(height / r));
    if (width <= box.width)
        return {width, height};
    const float fittedWidth = float(int64_t(std::min(box.width, w)));
    return {fittedWidth, double(int64_t(r * fittedWidth))};
}

// A width of 810 takes 3240 bytes, rounded up to 3248.
int32_t previewRowBytes(int32_t width) { return (4 * width + 15) / 16 * 16; }

int32_t roundUpToMultipleOf4(int32_t value) { return (value + 3) / 4 * 4; }

bool needsOneByteOffset(bool tablet, gfx::BitmapInfo sourceLayout, bool takenWithCamera)
{
    return tablet && gfx::byteOrder(sourceLayout) == gfx::ByteOrderDefault && !takenWithCamera;
}
