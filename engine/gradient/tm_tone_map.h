// Entry points of the gradient-domain method: how large a work buffer a run needs, and the run
// itself (gradient stage, Poisson solve, colour stage), leaving the output image at the start of
// the caller's work buffer.
#pragma once

#include <cstdint>

#include "engine/api/records.h"
#include "engine/gradient/tm_codes.h"
#include "engine/gradient/tm_settings.h"

// Input modes of both entry points.
enum : int32_t {
    kToneMapRgbe = 0,
    kToneMap16Bit = 1,
    kToneMap8Bit = 2,
};

// Resize modes of optimParam.
enum : int32_t {
    kResizeFull = 0,
    kResizeReduced = 1,
    kResizeReportOnly = 9,
    kResizeOneCycle = 100,
};

// Where the float area starts in the work buffer, and the solver pyramid's element count.
struct tm_offsets {
    uint64_t out0;
    uint64_t elementCount;
};

// Returns the solver's level count (at least 1); writes the work buffer's byte count to *total and
// the offsets to *offsets when they are given. Allocates nothing.
int32_t tm_work_size(int32_t mode, const image_desc* desc, const tone_settings* settings, tm_offsets* offsets,
    uint64_t* total);

// Tone-maps the image of `input` (or of options->sourceFile when input is null) into the start of
// `work`. Returns the colour stage's row count, the reduced level count in resize mode 9, or a
// negative code. May write options->resizeMode; fills *stats.
int32_t tm_tone_map(int32_t mode, const image_desc* desc, optimParam* options, const tone_settings* settings,
    tm_stats* stats, const float* exponentTable, const float* linTable, progress_cb progress, const void* input,
    void* work);
