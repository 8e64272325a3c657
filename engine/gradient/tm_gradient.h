// Gradient stage of the gradient-domain method: log luminance and its key statistics, a Gaussian
// pyramid of it, an attenuation factor per gradient magnitude at every level, and the divergence
// of the attenuated gradients (the right-hand side of the Poisson equation).
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// Input modes of the stage.
enum : int32_t {
    kGradientFloatInput = -1,  // level 0 of the output already holds the log luminance
    kGradientRgbe = 0,         // row-planar RGBE bytes
    kGradient16Bit = 1,
    kGradient8Bit = 2,
};

// Reductions the fixed-depth stage plans (the variable-depth stage plans levels + 3).
constexpr int32_t kFixedDepthReductions = 4;

// Writes the log-luminance plane (outRowLength x outRows; extra columns and rows repeat the last
// ones) and meanLuminance, maxOverMean, minLuminance. Interleaved input rows are rowStride samples
// apart; RGBE rows are row-planar, 4 * planeWidth bytes each. blueFirst swaps the red and blue
// weights of interleaved input. Each input row is read before its output row is written, so RGBE
// input may lie under the output (temporary-file mode). Returns -1 below 10 columns or rows, 1 at
// once for a negative mode (nothing written), -4 when its row copy cannot be allocated, else the
// rows written. With threads of 2 or more, interleaved input that does not lie under the output has
// its logarithms taken by the workers in bands of rows (the statistics are summed afterwards in the
// same order, so the result is the same).
int32_t tm_log_luminance(int32_t mode, int32_t samplesPerPixel, int32_t planeWidth, int32_t rowStride, int32_t columns,
    int32_t rows, int32_t outRowLength, int32_t outRows, tm_stats* stats, const float* exponentTable,
    const float* linTable, const void* input, float* output, int32_t blueFirst = 0, int32_t threads = 0);

// Float input (mode -1): level 0 of output is taken as the log luminance as it stands, and the
// three luminance statistics are computed from it.
// Both depths need room for the whole log-luminance pyramid (w * h floats and the areas of the
// planned reductions) in the output area and, outside temporary-file mode, in the input area.
// Fixed depth: leaves the divergence of level 0 (clamped to +-100) in output[0 .. w*h). Outside
// temporary-file mode the log-luminance pyramid is copied to the start of input (overwriting it);
// in temporary-file mode it goes to options->tempPath2. Returns a positive number or a negative code.
int32_t tm_gradient_attenuation(int32_t mode, const image_desc* desc, const tone_settings* settings, tm_stats* stats,
    const float* exponentTable, const float* linTable, const optimParam* options, progress_cb progress, void* input,
    float* output);

// Variable depth: leaves the divergence of each level 0 .. max(0, levels - 2) in that level's place.
int32_t tm_gradient_attenuation_levels(int32_t mode, const image_desc* desc, const tone_settings* settings,
    int32_t levels, tm_stats* stats, const float* exponentTable, const float* linTable, const optimParam* options,
    progress_cb progress, void* input, float* output);

// The attenuation's parameters as the look's settings give them.
struct tm_attenuation_params {
    double exponent;  // applied to (Lc + g) / a
    float lcFactor;   // Lc = lcFactor * mean magnitude
    double aScale;    // a = aScale * mean magnitude
};
tm_attenuation_params tm_attenuation_params_from(const tone_settings* settings);

// Rows [*first, *first + *count) of share `worker` of a level's `rows` rows in `workers` equal
// shares (the last takes the rest), as the attenuation hands them out.
void tm_attenuation_band(int32_t rows, int32_t workers, int32_t worker, int32_t* first, int32_t* count);

// Steps of the stage on their own (the stage runs them in this order).

// Next level of the Gaussian pyramid of a width x height plane (halved upward while both sides are
// at least 6), border weights renormalised; panorama != 0 wraps the first and last columns.
void tm_gaussian_reduce(const float* fine, int32_t width, int32_t height, int32_t panorama, float* coarse);
// Level log luminance to the magnitudes s * |grad H| in place; differences beyond +-100 count as 0.
// rowCopies holds 2 * width floats.
void tm_gradient_magnitudes(float* plane, int32_t width, int32_t height, float s, int32_t panorama, float* rowCopies);
// logKey, logKeyLow, logKeyHigh and logWhite from a 65536-bin histogram of the plane, between the
// logarithms of minLuminance and maxOverMean * meanLuminance.
void tm_key_statistics(const float* logLuminance, uint64_t pixels, float whiteClip, tm_stats* stats);
// Divergence of phi * grad H written over phi, no flux across the border; clamp != 0 sets values
// beyond +-100 to 0. rowCopies holds 2 * width floats.
void tm_divergence(float* phi, int32_t width, int32_t height, const float* logLuminance, int32_t clamp,
    float* rowCopies);
