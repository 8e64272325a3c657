// The band of one level's remapping, which the pipeline and its fast path both compute from the
// level's settings: values within T map units of a coefficient's Gaussian value are kept, values
// beyond it are pulled towards the band's bound by the compression factor f.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// Compression factor f of the current level (slots 0 and 7), clamped to 0 .. 1.
float lb1_compression_factor(const tone_settings& settings);
// Half-width T of the band, in map units, around a coefficient's Gaussian value (slots 1 and 5).
int32_t lb1_band_threshold(const tone_settings& settings);
