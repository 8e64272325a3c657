// The size rules of the gradient-domain method's pyramids, one per purpose, so that the work sizing,
// the gradient stage and the solvers agree on every level's size; and the sizes below which a
// level is not spread over workers.
#pragma once

#include <cstddef>
#include <cstdint>

// One halving of a side to its larger half.
inline int32_t tm_half_up(int32_t side) { return side % 2 + side / 2; }

// Levels a pyramid can have: more than any int32 size can halve under the rules below.
constexpr int32_t kTmMaxLevels = 40;

// How levels are spread over workers: a band of rows keeps at least kTmMinBandRows rows and
// kTmMinBandSamples samples, and a level of fewer than kTmMinParallelSamples samples stays on the
// calling thread.
constexpr int32_t kTmMinBandRows = 8;
constexpr int64_t kTmMinBandSamples = 32768;
constexpr int32_t kTmMinParallelSamples = 1201;

// Smallest side at which each pyramid still halves; below it the next level keeps its size.
constexpr int32_t kGradientPyramidMinSide = 6;     // log-luminance pyramid of the gradient stage
constexpr int32_t kMultigridPyramidMinSide = 10;   // solver pyramid of the multigrid solve and the work size
constexpr int32_t kUnalignedMultigridMinSide = 4;  // multigrid levels of a size not a multiple of 2^L
constexpr int32_t kConjugatePyramidMinSide = 4;    // conjugate-gradient pyramid
constexpr int32_t kReducedCopyMinSide = 4;         // halvings that size the reduced copy

// Halves (width, height) upward once, but only while both sides are at least minSide.
inline void tm_halve_while_at_least(int32_t minSide, int32_t* width, int32_t* height)
{
    if (*width >= minSide && *height >= minSide) {
        *width = tm_half_up(*width);
        *height = tm_half_up(*height);
    }
}

// Size after `reductions` halvings under the minSide rule.
inline void tm_level_size(int32_t minSide, int32_t reductions, int32_t* width, int32_t* height)
{
    for (int32_t k = 0; k < reductions; ++k)
        tm_halve_while_at_least(minSide, width, height);
}

// Samples of a pyramid: width * height plus the areas of `reductions` levels under the minSide rule.
inline uint64_t tm_pyramid_samples(int32_t minSide, int32_t reductions, int32_t width, int32_t height)
{
    uint64_t total = uint64_t(width) * uint64_t(height);
    for (int32_t k = 0; k < reductions; ++k) {
        tm_halve_while_at_least(minSide, &width, &height);
        total += uint64_t(width) * uint64_t(height);
    }
    return total;
}
