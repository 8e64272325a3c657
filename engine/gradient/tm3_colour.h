// Colour stage of the gradient-domain method: the solver's compressed luminance is clipped and
// stretched to 0 .. 1, blended with an adaptive logarithmic mapping, and turned back into colour
// from the input's colour ratios, written as 8- or 16-bit samples, interleaved or planar.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/api/records.h"

// Clips BlackClip/2 percent at the bottom and at least one sample at the top, then maps the plane
// linearly so that the black point is 0 and the white point 1. Returns H, -4 or -5. With threads of
// 2 or more the passes over the plane run in bands of rows on the workers, with the same result.
int32_t tm_normalize_luminance(const image_desc* desc, const tone_settings* settings, float* luminance,
    int32_t threads = 0);

// Normalises the luminance plane and writes the output image, in row bands on workers when the
// thread count is at least 2 (each row is then stretched as it is coloured, and the plane keeps
// only the clamp of the normalisation). Outside temporary-file mode the colour cache goes in
// cacheRoom when that holds tm3_colour_cache_bytes(desc) bytes (64-byte aligned; overwritten),
// else in memory of its own. Returns a positive row count or a negative code.
int32_t calc_tm3(int32_t mode, const image_desc* desc, const tone_settings* settings, const tm_stats* stats,
    const float* exponentTable, const float* linTable, const optimParam* options, progress_cb progress,
    const void* input, float* luminance, void* output, void* cacheRoom = nullptr, std::size_t cacheRoomBytes = 0);

// Bytes of calc_tm3's colour cache for desc's pixels.
std::size_t tm3_colour_cache_bytes(const image_desc* desc);

// Every output pixel of desc's rows from the input and the normalised luminance. In temporary-file
// mode it reads the input rows from options->tm3InputPath and the luminance from inside `output`
// (at tm3_luminance_offset), normalising it itself. Returns desc's height or a negative code.
int32_t tm3(int32_t mode, const image_desc* desc, const tone_settings* settings, const tm_stats* stats,
    const float* exponentTable, const float* linTable, const optimParam* options, progress_cb progress,
    const void* input, float* luminance, void* output);

// Where the luminance plane waits inside the output area in temporary-file mode, in bytes: far
// enough in that no output row reaches a luminance row still to be read, and float-aligned.
std::size_t tm3_luminance_offset(const image_desc* desc);

// Three floats in 0 .. 1 each way; both return 1.
int32_t rgb_to_hsl(const float* rgb, float* hsl);
int32_t hsl_to_rgb(const float* hsl, float* rgb);

// Rearranges an interleaved output image into three planes red, green, blue, using `scratch`
// (W * H * channels samples) for the copy. Returns H (0 when H < 1).
int32_t tm_to_planar(const image_desc* desc, void* scratch, void* output);
