// The full-resolution replay spelled out with the engine's own functions, for tests to hold the
// editor's render against: turns and flips by index, the cut with image_crop_copy, the resize with
// image_resize_bilinear, the look through the tone mapper and the adjustments with
// image_adjust_pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/api/effect_preset.h"
#include "platform/graphics/Image.h"

struct ReferenceAdjustments {
    float brightness = 0, saturation = 0, temperature = 0, contrast = 0, strength = 100;
};

struct ReferenceRender {
    // Packed rows of 4-byte pixels.
    std::vector<uint8_t> bytes;
    int32_t width = 0, height = 0;
};

// codes: 0 turn left, 1 turn right, 2 mirror left to right, 3 mirror top to bottom. The cut is in
// pixels of the turned photo; the look runs through the one-byte offset when `offset` is set.
ReferenceRender composeReference(const gfx::Image& photo, const std::vector<int64_t>& codes, int32_t cutX, int32_t cutY,
    int32_t cutWidth, int32_t cutHeight, int32_t outWidth, int32_t outHeight, const EffectPreset& look,
    const ReferenceAdjustments& adjustments, bool offset = false, bool flipTemperature = false);
