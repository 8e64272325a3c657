// Resampling between the engine's sample types (the reduced copy of a reduced-resolution run) and
// the 2x enlargement of a float plane that carries a reduced solution back up.
#pragma once

#include <cstdint>

// Sample types of tm_resample.
enum : int32_t {
    kSample8 = 8,              // 8-bit interleaved in and out
    kSample16 = 16,            // 16-bit interleaved in; 16-bit out, or 8-bit when destination[0] == 168
    kSampleRgbe = 32,          // row-planar RGBE in and out
    kSampleFloatToRgbe = 323,  // 32-bit float interleaved in, row-planar RGBE out
    kSampleFloat = 3232,       // 32-bit float interleaved in and out
};

// First destination byte that asks a 16-bit resample for 8-bit output.
constexpr uint8_t kResample16To8Marker = 168;

// Result of tm_resample when the RGBE decoding table cannot be allocated.
constexpr int32_t kRgbeTableMissing = -4;

// Bilinear resample of source (sourceWidth x sourceHeight) to destination (destinationWidth x
// destinationHeight). Row lengths are in samples for the interleaved types; the RGBE types use
// 4 * width bytes per row. Returns destinationHeight - 1 (0 below 2 rows), -4 when the RGBE table
// cannot be allocated, 0 for an unknown type (nothing written).
int32_t tm_resample(int32_t sourceWidth, int32_t sourceHeight, int32_t sourceRowSamples, int32_t destinationWidth,
    int32_t destinationHeight, int32_t destinationRowSamples, int32_t channels, int32_t sampleType, const void* source,
    void* destination);

// Enlarges coarse (coarseWidth x coarseHeight) into fine (fineWidth x fineHeight, about twice the
// size) with a 3x3 interpolation kernel; panorama != 0 wraps columns. Returns fineHeight (1 when it
// is below 2; 0 with nothing written when it is 0).
int32_t tm_expand2(int32_t fineWidth, int32_t fineHeight, int32_t coarseWidth, int32_t coarseHeight, int32_t panorama,
    const float* coarse, float* fine);
