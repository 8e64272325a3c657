// The first stage of the local-contrast method: the signed 16-bit log luminance map of the input,
// and the module-level scale and centre that every later stage reads.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// Map units per natural-log unit of luminance, and the natural-log luminance that maps to 0. Set by
// lb1_log_luminance; a run whose image has no luminance range keeps the previous run's values.
extern float lb1_log_scale;
extern float lb1_log_center;
constexpr float kLb1InitialLogScale = 5913.0f;
constexpr float kLb1InitialLogCenter = 0.0f;

// Builds the log map (width * height values) and sets the module-level values from the input's
// histogram. Returns the rows, or -4.
int32_t lb1_log_luminance(image_desc desc, const void* input, int16_t* map);
// The same, with the histogram's and then the map's rows on up to engine_worker_count(threadCount)
// workers in one fan-out (the values are set by one of them in between), and the map written a
// second time into `copy` when given, row by row while it is in the cache.
int32_t lb1_log_luminance_threads(image_desc desc, const void* input, int16_t* map, int32_t threadCount,
    int16_t* copy = nullptr);

// Linearisation table: entry i = top * (i / (count - 1))^2.2 (entry 0 = 0), rounded to single. The
// colour output linearises its input with it too.
void lb1_linear_table(float* table, int32_t count, double top);
// Entries first .. end - 1 of that table, so that parts of it can be made side by side.
void lb1_linear_entries(float* table, int32_t first, int32_t end, int32_t count, double top);

// Sample positions of red, green and blue within a pixel of `channels` samples.
struct lb1_channel_offsets {
    int32_t red, green, blue;
};
inline lb1_channel_offsets lb1_channels(int32_t channels, int32_t bgr)
{
    return bgr ? lb1_channel_offsets{channels - 1, (channels - 1) / 2, 0}
               : lb1_channel_offsets{0, (channels - 1) / 2, channels - 1};
}
