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

// Map units per natural-log unit of luminance, and the natural-log luminance that maps to 0. Set by
// lb1_log_luminance; a run whose image has no luminance range keeps the previous run's values.
extern float lb1_log_scale;
extern float lb1_log_center;

// Rejected descriptors (a side of 1 pixel or less, inBits other than 8 and 16, more pixels than a
// pyramid level can address) and missing buffers.
constexpr int32_t kLb1BadInput = -10;

// Stores the work length with which a run allocates nothing: 4 * P + 2 * width * height bytes, P
// being the pyramid's size in values. The first argument is not read. Returns 1.
int32_t lb1_work_size(int32_t threadCount, const image_desc* desc, uint64_t* size);

// Pyramid size P in values: the larger of pyramid_buffer_size and the exact sum of the level sizes.
// A map buffer handed to lb1_tone_map holds this many values.
uint64_t lb1_pyramid_values(int32_t width, int32_t height);

// One run. `output` starts with max(channels * width * height * outBits / 8, 2 * width * height)
// bytes of output area, followed by `workLength` bytes of work memory (none when 0). With a map
// buffer and reuse 0 the pyramid is built there and its first width * height values hold the final
// (unsigned) luminance plane afterwards; with reuse non-zero the run re-renders from a copy of that
// plane and leaves the map as it was. Writes slots 5 and 7 (and 10 when the fast path is given up)
// of `settings`. Returns the rows written, -4 without memory, kLb1BadInput for rejected input.
int32_t lb1_tone_map(const image_desc* desc, const optimParam* options, progress_cb progress,
    tone_settings* settings, int32_t reuse, int16_t* map, const void* input, uint64_t workLength, void* output);

// Builds the log map (width * height values) and sets the module-level values from the input's
// histogram. Returns the rows, or -4.
int32_t lb1_log_luminance(image_desc desc, const void* input, int16_t* map);
// The same, with the histogram's and then the map's rows on up to engine_worker_count(threadCount)
// workers; the module-level values are set on the calling thread in between.
int32_t lb1_log_luminance_threads(image_desc desc, const void* input, int16_t* map, int32_t threadCount);

// Compression factor f of the current level (slots 0 and 7), clamped to 0 .. 1.
float lb1_compression_factor(const tone_settings& settings);
// Half-width T of the band, in map units, around a coefficient's Gaussian value (slots 1 and 5).
int32_t lb1_band_threshold(const tone_settings& settings);

// Replaces the coefficients of level `level` in `detail` by those of their remapped windows of the
// full-resolution map. The key-level arguments belong to the fast path; with keyCount 0 (or slot
// 10 negative) every coefficient takes the direct route. `scratch` holds P values. Returns the
// level height.
int32_t lb1_remap_level(int32_t fullWidth, int32_t fullHeight, int32_t levelWidth, int32_t levelHeight,
    int32_t level, const tone_settings* settings, int32_t keyCount, const int16_t* keyLevels,
    const int64_t* keyOffsets, const int16_t* keyPyramids, int32_t threadCount, int16_t* scratch,
    const int16_t* fullMap, int64_t levelOffset, const int16_t* gaussian, int16_t* detail);

// Stretches the luminance plane so that the black clip point (slot 4, percent of pixels) becomes 0
// and the white clip point (slot 3) 32767. Returns the rows, -4 without memory for its histogram,
// -5 when the black point is not below the white point (the plane is then unchanged).
int32_t lb1_map_scaling(image_desc desc, const tone_settings* settings, uint16_t* plane);
// The same, with the histogram and the stretch in row bands on up to engine_worker_count(threadCount)
// workers; the plane comes out the same for any count.
int32_t lb1_map_scaling_threads(image_desc desc, const tone_settings* settings, uint16_t* plane, int32_t threadCount);

// Rebuilds the colour image from the input's colour ratios and the luminance plane (32767 = white),
// with the output gamma (slot 8), white balance (slot 12) and saturation (slot 13). Reports
// progress from `fraction` towards 1. Returns the rows written, -4 without memory for its table.
int32_t lb1_render_output(image_desc desc, progress_cb progress, const tone_settings* settings,
    const void* input, const uint16_t* plane, void* output, float fraction);
// The same, with rows written on up to engine_worker_count(threadCount) workers between the
// progress reports, which stay on the calling thread. The samples are the same for any count.
int32_t lb1_render_output_threads(image_desc desc, progress_cb progress, const tone_settings* settings,
    const void* input, const uint16_t* plane, void* output, float fraction, int32_t threadCount);

// Linearisation table: entry i = top * (i / (count - 1))^2.2 (entry 0 = 0), rounded to single.
void lb1_linear_table(float* table, int32_t count, double top);

// Sample positions of red, green and blue within a pixel of `channels` samples.
struct lb1_channel_offsets {
    int32_t red, green, blue;
};
inline lb1_channel_offsets lb1_channels(int32_t channels, int32_t bgr)
{
    return bgr ? lb1_channel_offsets{channels - 1, (channels - 1) / 2, 0}
               : lb1_channel_offsets{0, (channels - 1) / 2, channels - 1};
}

// For tests: the module-level values, read and set between runs (under the run lock).
void lb1_log_values(float* scale, float* center);
void lb1_set_log_values(float scale, float center);
constexpr float kLb1InitialLogScale = 5913.0f;
constexpr float kLb1InitialLogCenter = 0.0f;
