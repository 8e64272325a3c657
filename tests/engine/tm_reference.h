// A plain, single-threaded rendition of every stage of the gradient-domain method, written out
// step by step for clarity rather than speed. The engine's banded and fused stages must give the
// same bits as these at every thread count.
//
// Where the method's description fixes the result but not the order of rounding, these take one
// reading and keep to it:
//  - the six-pixel border kernel of the Gaussian reduction sums the edge neighbours above, below,
//    then the inner side; a panorama's first-row stand-ins come after the row's own neighbours;
//  - the attenuation exponent is used in single precision (as the per-level workers carry it);
//  - maxOverMean divides in double; the key search's quantile A is a double; the histogram bins
//    with a single-precision scale and offset, and a bin's value is a single-precision step times
//    the bin, plus lo, in double;
//  - in the colour stage, per-call constants are single precision unless double is asked for; the
//    luminance logarithm multiplies by the exponent scale in double; the adaptive mapping's two
//    logarithms are single precision; its exponent and the smoothing copy's gamma are double; the
//    white-point polynomial adds double terms over single-precision powers of T; the smoothing
//    scale divides by a single-precision exponential.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/api/records.h"

namespace tm_ref {

// Sizes of a pyramid's levels, level 0 first.
struct level_sizes {
    std::vector<int32_t> widths;
    std::vector<int32_t> heights;
    std::vector<size_t> offsets;  // float index of each level in the packed pyramid
    size_t total = 0;
};

// The solver's level count as the work sizing reports it.
int32_t level_count(const image_desc& d, const tone_settings& s);

// Log luminance of level 0 and the first three statistics. mode 0: row-planar RGBE, 1: 16-bit,
// 2: 8-bit interleaved (rows d.outStride samples apart).
void log_luminance(int32_t mode, const image_desc& d, const float* exponentTable, const float* linTable,
    const void* input, std::vector<float>& plane, tm_stats& stats);

// One Gaussian reduction of a w x h plane to (w mod 2 + w / 2) x (h mod 2 + h / 2).
std::vector<float> gaussian_reduce(const std::vector<float>& fine, int32_t w, int32_t h, int32_t panorama);

// s * |grad H| of one level, one-sided at the border.
std::vector<float> magnitudes(const float* H, int32_t w, int32_t h, float s, int32_t panorama);
// Divergence of phi * grad H with no flux across the border (unclamped).
std::vector<float> divergence(const float* phi, const float* H, int32_t w, int32_t h);

// logKey, logKeyLow, logKeyHigh and logWhite from level 0.
void key_statistics(const std::vector<float>& plane, float whiteClip, tm_stats& stats);

// What the gradient stage leaves: the log-luminance pyramid, and the divergence pyramid (fixed
// depth: only level 0 is meaningful; variable depth: levels 0 .. max(0, L - 2)).
struct gradient_result {
    level_sizes levels;
    std::vector<float> logPyramid;
    std::vector<float> divergence;
    tm_stats stats{};
};

// variableLevels 0: the fixed-depth stage; otherwise the variable-depth stage with that level count.
gradient_result gradient_stage(int32_t mode, const image_desc& d, const tone_settings& s, int32_t variableLevels,
    const float* exponentTable, const float* linTable, const void* input);

// `sweeps` red-black sweeps of the solver's relaxation on one w x h level with grid factor s, in
// place: each sweep updates the samples with x + y even over all rows, then the others.
void relax(int32_t w, int32_t h, float s, int32_t sweeps, int32_t panorama, const std::vector<float>& f,
    std::vector<float>& u);

// Multigrid solve of level 0 of the divergence f (W x H floats). guess: the starting log
// luminance (one V-cycle), or empty (zero start, four V-cycles). Returns exp(u) of level 0.
std::vector<float> multigrid_solve(int32_t W, int32_t H, int32_t L, int32_t panorama, const std::vector<float>& f,
    const std::vector<float>& guess);

// Conjugate-gradient pyramid solve of `levels` levels of the packed right-hand sides (laid out by
// the conjugate-gradient pyramid's own halving rule). threadCount models how the dot products are
// summed: per level, chunks of that many workers when the level is threaded, else in index order.
// Returns exp(u) of level 0.
std::vector<float> cg_pyramid_solve(int32_t W, int32_t H, int32_t levels, const tone_settings& s, int32_t resizeMode,
    int32_t threadCount, const std::vector<float>& pyramid);

// The conjugate-gradient pyramid's level sizes (the packed right-hand sides' layout).
level_sizes cg_levels(int32_t W, int32_t H, int32_t levels);

// Clips and stretches the luminance plane in place; returns H, or -5 for an empty range.
int32_t normalize_luminance(int32_t W, int32_t H, const tone_settings& s, std::vector<float>& plane);

// Every output pixel from the input and the normalised luminance (interleaved, or planar for
// layout 3; 8- or 16-bit samples). mode 0, 1 or 2.
void colour(int32_t mode, const image_desc& d, const tone_settings& s, const tm_stats& stats,
    const float* exponentTable, const float* linTable, const void* input, const std::vector<float>& luminance,
    void* output);

// Bilinear resample of 8-bit interleaved (type 8) or row-planar RGBE (type 32) images.
void resample(int32_t ws, int32_t hs, int32_t sourceRowSamples, int32_t wd, int32_t hd, int32_t destRowSamples,
    int32_t channels, int32_t type, const void* source, void* destination, const float* exponentTable);

// 2x enlargement of a coarse float plane.
std::vector<float> expand2(int32_t wf, int32_t hf, int32_t wc, int32_t hc, int32_t panorama,
    const std::vector<float>& coarse);

// The whole method on an 8-bit (mode 2) or row-planar RGBE (mode 0) image, in memory, resize mode
// 0 or 1, interleaved output of d.outBits. Returns the output bytes (outStride * H samples), or
// empty with *code set when a stage fails.
std::vector<uint8_t> tone_map(int32_t mode, const image_desc& d, const tone_settings& s, int32_t resizeMode,
    int32_t threadCount, const float* exponentTable, const float* linTable, const void* input, int32_t* code,
    tm_stats* statsOut = nullptr);

}  // namespace tm_ref
