// Integer primitives of the local-contrast method's pyramid of signed 16-bit log luminance: the
// buffer size, the 2:1 binomial reduction (spread over workers in row bands), the 2x expansion
// and the detail (Laplacian) level, and the kernels of each, which the direct remapping applies to
// windows of its own. All positions are element offsets into one pyramid buffer.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/local_contrast/lb1_constants.h"

// The side of the next pyramid level: half the side, rounded up.
inline int32_t lb1_half_up(int32_t size) { return size / 2 + size % 2; }

// Values a pyramid of width x height needs by the method's own rule (1.5 * area, rounded in single
// precision). It undersizes a few tiny images (5 x 5); callers take the larger of it and
// pyramid_exact_size.
uint64_t pyramid_buffer_size(int32_t width, int32_t height);

// The exact number of values in the first `levels` levels of a pyramid of width x height.
uint64_t pyramid_exact_size(int32_t width, int32_t height, int32_t levels);

// The levels n that a run remaps (0 .. n; n + 1 is the residual): floor(log2 of the shorter side),
// through the natural log as the method defines it.
int32_t lb1_remapped_levels(int32_t width, int32_t height);

// Pyramid size P in values: the larger of pyramid_buffer_size and the exact sum of the level sizes.
// A map buffer handed to lb1_tone_map holds this many values.
uint64_t lb1_pyramid_values(int32_t width, int32_t height);

// Reduces the level at sourceOffset into the level at destinationOffset of the same buffer, in row
// bands on up to 32 workers when each gets at least 100 output rows. Returns the rows of the last
// band (the destination height without workers); -1, writing nothing, when the destination is not
// ceil(source / 2) in both directions.
int32_t lb1_reduce(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight,
    int32_t panorama, int32_t sourceOffset, int32_t destinationOffset, int32_t threadCount, int16_t* buffer);

// Band kinds of lb1_reduce_rows.
enum : int32_t {
    kBandFirst = 0,
    kBandLastOdd = 1,
    kBandWhole = 2,
    kBandMiddle = 10,
};

// Reduces one band of output rows; sourceOffset points at source row 2 * r0, destinationOffset at
// output row r0. Returns outputRows, or -1 for an unknown band kind.
int32_t lb1_reduce_rows(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t outputRows,
    int32_t bandKind, int32_t panorama, int64_t sourceOffset, int64_t destinationOffset, int16_t* buffer);

// The reduction kernel, 1 2 1 / 2 4 2 / 1 2 1 around a source position, for callers that reduce
// rows of their own. `edges` is the sum of the four edge neighbours present, `diagonals` that of
// the diagonal ones. With all nine taps each group is shifted on its own; with one side missing
// (weights present sum to 12) it takes three truncating divisions; with two or more sides missing,
// the taps present renormalised by their weights (a corner, weight 9, is the method's corner rule;
// levels one pixel wide or high take the same form).
inline int16_t lb1_reduce_interior(int32_t centre, int32_t edges, int32_t diagonals)
{
    return static_cast<int16_t>((edges >> 3) + (centre >> 2) + (diagonals >> 4));
}
// The interior form on vectors of 32-bit lanes, lane by lane. Vectors go by reference: by value
// their calling convention would depend on the target.
template <class Lanes>
[[gnu::always_inline]] inline void lb1_reduce_interior_lanes(const Lanes& centre, const Lanes& edges,
    const Lanes& diagonals, Lanes& sum)
{
    sum = (edges >> 3) + (centre >> 2) + (diagonals >> 4);
}
inline int16_t lb1_reduce_side(int32_t centre, int32_t edges, int32_t diagonals)
{
    return static_cast<int16_t>(centre / 3 + edges / 6 + diagonals / 12);
}
inline int16_t lb1_reduce_renormalised(int32_t centre, int32_t edges, int32_t diagonals, int32_t weight)
{
    return static_cast<int16_t>((4 * centre + 2 * edges + diagonals) / weight);
}
// The form that the taps present call for.
inline int16_t lb1_reduce_taps(int32_t centre, int32_t edges, int32_t diagonals, int32_t edgeCount,
    int32_t diagonalCount)
{
    if (edgeCount == 4)
        return lb1_reduce_interior(centre, edges, diagonals);
    if (edgeCount == 3)
        return lb1_reduce_side(centre, edges, diagonals);
    return lb1_reduce_renormalised(centre, edges, diagonals, 4 + 2 * edgeCount + diagonalCount);
}

// At one position with taps outside the level: up or down nullptr past the top or bottom, left or
// right -1 past an edge (already wrapped on a panorama).
int16_t lb1_reduce_at(const int16_t* up, const int16_t* mid, const int16_t* down, int32_t x, int32_t left,
    int32_t right);

// The expansion's means of two and of four coarse values (an arithmetic shift, so towards minus
// infinity), and the clamp of a detail to the map's range.
inline int16_t lb1_mean2(int32_t a, int32_t b) { return static_cast<int16_t>((a + b) >> 1); }
inline int16_t lb1_mean4(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return static_cast<int16_t>((a + b + c + d) >> 2);
}
inline int16_t lb1_clamp_detail(int32_t difference)
{
    return static_cast<int16_t>(std::clamp(difference, -kLb1MapMax, kLb1MapMax));
}

// Expands a coarse level to the fine level's size into a separate plane; returns the rows written,
// or -1 when the coarse level is not ceil(fine / 2) in both directions.
int32_t lb1_expand(int32_t fineWidth, int32_t fineHeight, int32_t coarseWidth, int32_t coarseHeight, int32_t panorama,
    const int16_t* coarse, int16_t* output);

// Rows first .. end - 1 of that expansion only, into the same places of `output` (which holds the
// whole fine level); bands of rows can so be expanded side by side. Returns the rows written, or
// -1 as lb1_expand.
int32_t lb1_expand_rows(int32_t fineWidth, int32_t fineHeight, int32_t coarseWidth, int32_t coarseHeight,
    int32_t panorama, const int16_t* coarse, int32_t first, int32_t end, int16_t* output);

// single == 0: writes the whole detail level (fine minus the expansion of coarse) into output.
// single == 1: writes only the detail at `index` of the fine level into output[0].
// Returns the fine height (1 in single mode); -1 for sizes as in lb1_expand or an index outside the
// fine level. Details are clamped to -32767 .. 32767.
int32_t lb1_detail(int32_t fineWidth, int32_t fineHeight, int32_t coarseWidth, int32_t coarseHeight, int32_t panorama,
    int32_t single, int64_t index, const int16_t* coarse, const int16_t* fine, int16_t* output);
