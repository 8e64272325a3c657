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

#include "engine/local_contrast/lb1_remap_band.h"

// Scratch values lb1_remap_direct needs at the least for level `level` of a full-resolution map
// of fullWidth x fullHeight (the rows of one worker).
uint64_t lb1_remap_direct_minimum(int32_t fullWidth, int32_t fullHeight, int32_t level);

// Replaces detail[r * levelWidth + c] of level `level` by the detail of its remapped window for
// every coefficient whose window leaves the band. Uses up to engine_worker_count(threadCount)
// workers, as many as `scratch` (scratchValues values) holds rows for; a worker that cannot start
// leaves its share to the calling thread. Returns false, touching nothing, when the scratch holds
// less than lb1_remap_direct_minimum values.
bool lb1_remap_direct(int32_t fullWidth, int32_t fullHeight, int32_t levelWidth, int32_t levelHeight, int32_t level,
    lb1_remap_weights weights, int32_t threadCount, int16_t* scratch, uint64_t scratchValues, const int16_t* fullMap,
    const int16_t* gaussian, int16_t* detail);

// One level of lb1_remap_direct_levels: its size, weights, Gaussian values and detail plane.
struct lb1_direct_level {
    int32_t width, height;
    lb1_remap_weights weights;
    const int16_t* gaussian;
    int16_t* detail;
};

// Scratch values lb1_remap_direct_levels needs at the least for levels 0 .. count - 1 of a
// full-resolution map of fullWidth x fullHeight: every level's block table and one worker's rows.
uint64_t lb1_remap_direct_levels_minimum(int32_t fullWidth, int32_t fullHeight, int32_t count);

// Scratch values from the start that lb1_remap_direct_levels writes with that scratch and thread
// count (its tables and its workers' rows); 0 when it would not run.
uint64_t lb1_remap_direct_levels_used(int32_t fullWidth, int32_t fullHeight, int32_t count, int32_t threadCount,
    uint64_t scratchValues);

// Levels 0 .. count - 1 (levels[k] is level k) at once, with the same results as lb1_remap_direct
// level by level. The workers share one queue of coefficient groups that starts with the coarsest
// levels, whose few windows are the largest, and ends with the finest, whose many windows are small,
// so no worker waits for a level to end. Returns false, touching nothing, when the scratch holds
// less than lb1_remap_direct_levels_minimum values.
bool lb1_remap_direct_levels(int32_t fullWidth, int32_t fullHeight, int32_t count, const lb1_direct_level* levels,
    int32_t threadCount, int16_t* scratch, uint64_t scratchValues, const int16_t* fullMap);
