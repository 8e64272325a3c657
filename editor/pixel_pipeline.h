// The two pixel steps that the preview and the full-resolution render share: the look, and the five
// adjustments. Both work on a copy; under the one-byte offset the copy holds one byte more than its
// rows and the engine is handed it from its second byte.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/api/effect_preset.h"

// The rows with the look rendered into them (left untoned when the look fails, with a log line).
// No look: a plain copy.
std::vector<uint8_t> toneMappedCopy(const EffectPreset* look, bool offset, const std::vector<uint8_t>& pixels,
    int32_t width, int32_t height, int32_t stride);

// The rows of `height` x `rowBytes` bytes with the adjustments applied; `untreated` is the picture
// before the look (the Strength blend's base). A temperature flip negates Warmth.
std::vector<uint8_t> adjustedCopy(const std::map<std::string, float>& adjustments, bool offset, bool flipTemperature,
    const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& untreated, int32_t height, int32_t rowBytes);
