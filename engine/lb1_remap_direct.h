// The direct route of the local-contrast remapping, built for speed: the same coefficients as
// reducing every remapped window in a scratch buffer, computed without storing whole windows.
//
// A window that stays inside its band is found from the minimum and maximum of the aligned blocks
// it is made of. A window that leaves it is streamed row by row through three rows per level of its
// own pyramid, so each worker needs only a few rows of scratch, and coefficients are shared among
// the workers in chunks. Every coefficient reads only shared input and writes only its own value,
// so the result is the same for any number of workers.
#pragma once

#include <cstdint>

struct lb1_remap_weights {
    int32_t a, b;       // 15-bit fixed-point weights of a value outside the band and of the band's bound
    int32_t threshold;  // half-width T of the band around the coefficient's Gaussian value
};

// Scratch values lb1_remap_direct needs at the least for level `level` of a full-resolution map
// of fullWidth x fullHeight (the rows of one worker).
uint64_t lb1_remap_direct_minimum(int32_t fullWidth, int32_t fullHeight, int32_t level);

// Replaces detail[r * levelWidth + c] of level `level` by the detail of its remapped window for
// every coefficient whose window leaves the band. Uses up to engine_worker_count(threadCount)
// workers, as many as `scratch` (scratchValues values) holds rows for; a worker that cannot start
// leaves its share to the calling thread. Returns false, touching nothing, when the scratch holds
// less than lb1_remap_direct_minimum values.
bool lb1_remap_direct(int32_t fullWidth, int32_t fullHeight, int32_t levelWidth, int32_t levelHeight, int32_t level,
    lb1_remap_weights weights, int32_t threadCount, int16_t* scratch, uint64_t scratchValues,
    const int16_t* fullMap, const int16_t* gaussian, int16_t* detail);
