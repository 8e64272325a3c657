// The local-contrast method's number ranges and its code for rejected input, named once for all its
// stages.
#pragma once

#include <algorithm>
#include <cstdint>

// Rejected descriptors (a side of 1 pixel or less, inBits other than 8 and 16, more pixels than a
// pyramid level can address) and missing buffers.
constexpr int32_t kLb1BadInput = -10;

// Map values, details and collapsed sums lie in -kLb1MapMax .. kLb1MapMax.
constexpr int32_t kLb1MapMax = 32767;
inline int32_t lb1_clamp_map(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, -kLb1MapMax, kLb1MapMax));
}

// Bins of the 16-bit histograms (of luminance bins, map values and plane values).
constexpr int32_t kLb1Bins = 65536;

// The remapping's weights are 15-bit fixed point.
constexpr int32_t kLb1FixedShift = 15;
constexpr int32_t kLb1FixedOne = 1 << kLb1FixedShift;

// Levels of a pyramid: n <= 30 for any int32 side, plus the residual and room.
constexpr int32_t kLb1MaxLevels = 34;
