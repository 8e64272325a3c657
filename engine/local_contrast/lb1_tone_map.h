// The local-contrast method (method 3, code lb1): a local Laplacian filter on a signed 16-bit log
// luminance map. The map's pyramid is built, every detail coefficient is recomputed from a remapped
// copy of its neighbourhood, the pyramid is collapsed and exponentiated into a 16-bit linear
// luminance plane, which is optionally stretched between two clip points and turned back into a
// colour image with the input's colour ratios.
//
// Runs are serialised by one process-wide lock held for the whole of lb1_tone_map: two runs share
// lb1_log_scale and lb1_log_center, and a run reads them long after it has set them.
#pragma once

#include <cstdint>

#include "engine/api/records.h"
#include "engine/local_contrast/lb1_constants.h"
#include "engine/local_contrast/lb1_settings.h"

// Stores the work length with which a run allocates nothing: 4 * P + 2 * width * height bytes, P
// being the pyramid's size in values. The first argument is not read. Returns 1.
int32_t lb1_work_size(int32_t threadCount, const image_desc* desc, uint64_t* size);

// One run. `output` starts with max(channels * width * height * outBits / 8, 2 * width * height)
// bytes of output area, followed by `workLength` bytes of work memory (none when 0). With a map
// buffer and reuse 0 the pyramid is built there and its first width * height values hold the final
// (unsigned) luminance plane afterwards; with reuse non-zero the run re-renders from a copy of that
// plane and leaves the map as it was. Writes the two level weights of `settings` (and FastPath when
// the fast path is given up). Returns the rows written, -4 without memory, kLb1BadInput for rejected input.
// `output` may be `input` itself when both are interleaved with the same samples and stride: the
// output is written last, each pixel after it has been read.
int32_t lb1_tone_map(const image_desc* desc, const optimParam* options, progress_cb progress, tone_settings* settings,
    int32_t reuse, int16_t* map, const void* input, uint64_t workLength, void* output);

// Replaces the coefficients of level `level` in `detail` by those of their remapped windows of the
// full-resolution map. The key-level arguments belong to the fast path; with keyCount 0 (or FastPath
// negative) every coefficient takes the direct route. `scratch` holds P values. Returns the
// level height.
int32_t lb1_remap_level(int32_t fullWidth, int32_t fullHeight, int32_t levelWidth, int32_t levelHeight, int32_t level,
    const tone_settings* settings, int32_t keyCount, const int16_t* keyLevels, const int64_t* keyOffsets,
    const int16_t* keyPyramids, int32_t threadCount, int16_t* scratch, const int16_t* fullMap, int64_t levelOffset,
    const int16_t* gaussian, int16_t* detail);

// For tests: the module-level values, read and set between runs (under the run lock).
void lb1_log_values(float* scale, float* center);
void lb1_set_log_values(float scale, float center);
