// The first, straightforward pixel-by-pixel adjustments of the editor, kept as the reference that
// any faster rendition must match byte for byte.
#pragma once

#include <cstdint>

// Same arguments and results as image_adjust_pixels.
void reference_adjust_pixels(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
    const float* linearise, const float* delinearise, const uint16_t* contrastTable, const uint8_t* base,
    float brightness, float saturation, float temperature, float strength);
