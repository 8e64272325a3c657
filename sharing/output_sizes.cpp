/*
 * Works out the sizes a photo is offered at and turns an entry into whole pixels or row text.
 */
#include "sharing/output_sizes.h"

#include <cstdio>

namespace {

constexpr double kSmallestStepWidth = 600;
constexpr double kStep = 0.75;

}  // namespace

std::vector<gfx::Size> outputSizeList(gfx::Size fullSize)
{
    std::vector<gfx::Size> sizes{fullSize};
    // Written as negations so that NaN also returns the full size alone; a height of zero never
    // reaches the division.
    if (!(fullSize.width > kSmallestStepWidth) || !(fullSize.height > 0))
        return sizes;
    const float ratio = float(fullSize.width / fullSize.height);
    double width = fullSize.width;
    // 3264 gives 2448, 1836, 1377, 1032.75, 774.5625 and 580.921875, the first at or under 600, so
    // seven entries in all.
    do {
        width *= kStep;
        sizes.push_back({width, width / ratio});
    } while (width > kSmallestStepWidth);
    return sizes;
}

OutputPixels outputPixels(gfx::Size entry) { return {int32_t(entry.width), int32_t(entry.height)}; }

std::string outputSizeRowText(gfx::Size entry)
{
    const OutputPixels pixels = outputPixels(entry);
    // Counted from the unrounded sides: 3264 x 2448 is 7990272 pixels, shown as 8.0.
    const float megapixels = float(entry.width * entry.height / 1000000.0);
    char text[96];
    std::snprintf(text, sizeof text, "%d x %d   (%1.1f megapixels)", pixels.width, pixels.height, double(megapixels));
    return text;
}
