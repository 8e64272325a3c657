// The band of one level's remapping, which the pipeline and its fast path both compute from the
// level's settings: values within T map units of a coefficient's Gaussian value are kept, values
// beyond it are pulled towards the band's bound by the compression factor f.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/api/records.h"
#include "engine/local_contrast/lb1_constants.h"

// Compression factor f of the current level (Strength and LevelFactorWeight), clamped to 0 .. 1.
float lb1_compression_factor(const tone_settings& settings);
// Half-width T of the band, in map units, around a coefficient's Gaussian value (ToneCompression and
// LevelThresholdWeight).
int32_t lb1_band_threshold(const tone_settings& settings);

struct lb1_remap_weights {
    int32_t a, b;       // 15-bit fixed-point weights of a value outside the band and of the band's bound
    int32_t threshold;  // half-width T of the band around the coefficient's Gaussian value
};

// The weights f and 1 - f in fixed point, and the threshold, of the level the settings describe.
lb1_remap_weights lb1_level_weights(const tone_settings& settings);

// A value v outside the band, pulled towards the band's bound: (a * v + b * bound) >> 15, formed in
// 64 bits and clamped to the map's range.
inline int16_t lb1_compress_outside(int32_t v, int64_t bound, int32_t a, int32_t b)
{
    return static_cast<int16_t>(
        std::clamp<int64_t>((int64_t(a) * v + int64_t(b) * bound) >> kLb1FixedShift, -kLb1MapMax, kLb1MapMax));
}
