// The last two stages of the local-contrast method: the clip stretch of the 16-bit linear luminance
// plane, and the colour image rebuilt from the input's colour ratios and that plane.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// Stretches the luminance plane so that the black clip point (BlackClip, percent of pixels) becomes 0
// and the white clip point (WhiteClip) 32767. Returns the rows, -4 without memory for its histogram,
// -5 when the black point is not below the white point (the plane is then unchanged).
int32_t lb1_map_scaling(image_desc desc, const tone_settings* settings, uint16_t* plane);
// The same, with the histogram and the stretch in row bands on up to engine_worker_count(threadCount)
// workers; the plane comes out the same for any count.
int32_t lb1_map_scaling_threads(image_desc desc, const tone_settings* settings, uint16_t* plane, int32_t threadCount);

// The stretch of every plane value into `table` (65536 values) from the plane's histogram of
// `pixels` values (65536 bins), as lb1_map_scaling applies it. Returns 0, or -5 when the black
// point is not below the white point (the table is then unchanged).
int32_t lb1_stretch_table(const uint32_t* histogram, uint64_t pixels, const tone_settings* settings, uint16_t* table);

// Rebuilds the colour image from the input's colour ratios and the luminance plane (32767 = white),
// with the output gamma (Midtone), white balance (ColorTemperature) and Saturation. Reports
// progress from `fraction` towards 1. Returns the rows written, -4 without memory for its table.
int32_t lb1_render_output(image_desc desc, progress_cb progress, const tone_settings* settings, const void* input,
    const uint16_t* plane, void* output, float fraction);
// The same, with rows written on up to engine_worker_count(threadCount) workers between the
// progress reports, which stay on the calling thread. The samples are the same for any count.
int32_t lb1_render_output_threads(image_desc desc, progress_cb progress, const tone_settings* settings,
    const void* input, const uint16_t* plane, void* output, float fraction, int32_t threadCount);
