// The first, straightforward remapping of one level of the local-contrast method, kept as the
// reference that any faster remapping must match bit for bit.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// Replaces detail[r * levelWidth + c] of level `level` by the detail of its remapped window, step
// by step: copy the window with every value outside g +- T compressed, count them, and when any
// was, reduce the copy level + 1 times and take its detail at the coefficient. `logScale` is the
// run's map units per natural-log unit.
void reference_remap_level(int32_t fullWidth, int32_t fullHeight, int32_t levelWidth, int32_t levelHeight,
    int32_t level, const tone_settings& settings, float logScale, int32_t threadCount, const int16_t* fullMap,
    const int16_t* gaussian, int16_t* detail);
