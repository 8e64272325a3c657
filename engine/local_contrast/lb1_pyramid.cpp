/*
 * Builds, expands and subtracts the levels of a 16-bit pyramid whose levels each have half the
 * sides of the one before, rounded up. lb1_reduce checks the sizes and splits the output rows into
 * bands when there are enough of them; with or without workers the rows go through
 * lb1_reduce_rows, which picks a border or a middle routine for each row. Expansion goes the other
 * way by averaging coarse neighbours, and lb1_detail subtracts its result from the fine level. A
 * level must be complete before it is reduced again or expanded. No state is kept between calls.
 */
#include "engine/local_contrast/lb1_pyramid.h"

#include <algorithm>
#include <cmath>

#include "engine/support/fan_out.h"

namespace {

// Output rows each worker must get before a level is split; 299 rows on 3 workers give 99 each, so
// that level stays on the calling thread.
constexpr int32_t kMinRowsPerWorker = 100;

// ---- Reduction: the 3 x 3 binomial kernel 1 2 1 / 2 4 2 / 1 2 1 around source (2i, 2j) ----

struct row_geometry {
    // Widths in samples of the two levels, which also serve as their row strides, since rows are
    // packed without padding.
    int32_t sourceWidth;
    int32_t destinationWidth;
    int32_t panorama;

    // Neighbour columns of source column x: wrapped on a panorama, else -1 past the edge.
    int32_t left_of(int32_t x) const { return x > 0 ? x - 1 : (panorama ? sourceWidth - 1 : -1); }
    // A one-column panorama wraps onto itself: both neighbours of column 0 are column 0, so they
    // count as present taps.
    int32_t right_of(int32_t x) const { return x + 1 < sourceWidth ? x + 1 : (panorama ? 0 : -1); }
};

// A top or bottom row (up or down missing): every position takes the border path.
void reduce_edge_row(const row_geometry& g, const int16_t* up, const int16_t* mid, const int16_t* down, int16_t* out)
{
    for (int32_t j = 0; j < g.destinationWidth; ++j) {
        const int32_t x = 2 * j;
        out[j] = lb1_reduce_at(up, mid, down, x, g.left_of(x), g.right_of(x));
    }
}

// A middle row: the first column and, for an odd source width, the last take the border path; the
// columns between have all nine taps.
void reduce_middle_row(const row_geometry& g, const int16_t* up, const int16_t* mid, const int16_t* down, int16_t* out)
{
    // Output columns below this one have a right neighbour at 2j + 1. A source width of 7 gives 4
    // outputs and lastFull 3, because output 3 sits on source column 6, the last one. A width of 8
    // also gives 4 outputs, but output 3 still has column 7 to its right.
    const int32_t lastFull = g.sourceWidth % 2 ? g.destinationWidth - 1 : g.destinationWidth;
    // Column 0 lacks a left neighbour unless the panorama wraps it, so it cannot use the direct x
    // - 1 indexing of the loop below.
    out[0] = lb1_reduce_at(up, mid, down, 0, g.left_of(0), g.right_of(0));
    for (int32_t j = 1; j < lastFull; ++j) {
        const int32_t x = 2 * j;
        const int32_t edges = up[x] + mid[x - 1] + mid[x + 1] + down[x];
        const int32_t diagonals = up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1];
        out[j] = lb1_reduce_interior(mid[x], edges, diagonals);
    }
    // With a source width of 1, lastFull is 0 and the only column has already been written above;
    // the second test keeps it from being done twice.
    if (lastFull < g.destinationWidth && lastFull > 0) {
        const int32_t x = 2 * lastFull;
        out[lastFull] = lb1_reduce_at(up, mid, down, x, g.left_of(x), g.right_of(x));
    }
}

// ---- Fan-out ----

struct lb1_band {
    int32_t sourceWidth;
    int32_t sourceHeight;
    int32_t destinationWidth;
    int32_t destinationHeight;
    int32_t panorama;
    int64_t sourceOffset;       // of the whole source level
    int64_t destinationOffset;  // of the whole destination level
    int16_t* buffer;
    // Index of this band among bandCount, from which the worker derives its rows.
    int32_t band;
    int32_t bandCount;
    int32_t result;
};

// Works out one band's rows and offsets from its index alone, so bands need no coordination. The
// last band also takes the remainder: 1003 rows in 4 bands are 250, 250, 250 and 253.
void lb1_reduce_thread(lb1_band* b)
{
    const int32_t rowsPerBand = b->destinationHeight / b->bandCount;
    const int32_t firstRow = b->band * rowsPerBand;
    const bool last = b->band == b->bandCount - 1;
    const int32_t rows = last ? b->destinationHeight - firstRow : rowsPerBand;
    // Band 0 is tested first, which is enough because a split has at least two bands, so the first
    // is never also the last. Only the outer bands may lack a neighbour row; the others read
    // across their boundary into the source rows of the next band.
    const int32_t kind = b->band == 0 ? kBandFirst : (last && b->sourceHeight % 2 ? kBandLastOdd : kBandMiddle);
    // Output row r is centred on source row 2r, so the source advances two rows for each output
    // row. The 64-bit factor keeps the product from overflowing on large levels.
    const int64_t sourceStart = b->sourceOffset + int64_t{2} * firstRow * b->sourceWidth;
    const int64_t destinationStart = b->destinationOffset + int64_t{firstRow} * b->destinationWidth;
    b->result = lb1_reduce_rows(b->sourceWidth, b->sourceHeight, b->destinationWidth, rows, kind, b->panorama,
        sourceStart, destinationStart, b->buffer);
}

// ---- Expansion: fine (i, j) from coarse c = (i / 2, j / 2), its right, down and diagonal ----

// The coarse column right of cx: column 0 on a panorama, else the column itself at the edge.
int32_t right_column(int32_t cx, int32_t coarseWidth, int32_t panorama)
{
    // Repeating the edge column makes the mean at the border equal to the edge value itself, so no
    // separate border formula is needed.
    return cx + 1 < coarseWidth ? cx + 1 : (panorama ? 0 : cx);
}

// Even fine row from coarse row c.
void expand_even_row(const int16_t* c, int32_t coarseWidth, int32_t fineWidth, int32_t panorama, int16_t* out)
{
    // The last coarse column is handled after the loop, since its right neighbour depends on the
    // panorama and its odd fine column may not exist.
    const int32_t last = coarseWidth - 1;
    for (int32_t x = 0; x < last; ++x) {
        out[2 * x] = c[x];
        out[2 * x + 1] = lb1_mean2(c[x], c[x + 1]);
    }
    out[2 * last] = c[last];
    // An odd fine width ends on an even column: width 7 comes from 4 coarse columns, and 2 * 3 + 1
    // = 7 is already outside the row.
    if (2 * last + 1 < fineWidth)
        out[2 * last + 1] = lb1_mean2(c[last], c[right_column(last, coarseWidth, panorama)]);
}

// Odd fine row from coarse row c and the row below it (d; c itself at the last coarse row).
void expand_odd_row(const int16_t* c, const int16_t* d, int32_t coarseWidth, int32_t fineWidth, int32_t panorama,
    int16_t* out)
{
    const int32_t last = coarseWidth - 1;
    for (int32_t x = 0; x < last; ++x) {
        out[2 * x] = lb1_mean2(c[x], d[x]);
        out[2 * x + 1] = lb1_mean4(c[x], c[x + 1], d[x], d[x + 1]);
    }
    const int32_t r = right_column(last, coarseWidth, panorama);
    out[2 * last] = lb1_mean2(c[last], d[last]);
    if (2 * last + 1 < fineWidth)
        out[2 * last + 1] = lb1_mean4(c[last], c[r], d[last], d[r]);
}

// Computes one value of the expansion without building the plane. It must follow the same parity
// cases and edge rules as the two row routines, or single mode of lb1_detail would disagree with
// the whole level.
int16_t expand_at(const int16_t* coarse, int32_t coarseWidth, int32_t coarseHeight, int32_t panorama, int32_t i,
    int32_t j)
{
    const int32_t cy = i / 2, cx = j / 2;
    const int16_t* c = coarse + int64_t{cy} * coarseWidth;
    const int16_t* d = cy + 1 < coarseHeight ? c + coarseWidth : c;
    const int32_t r = right_column(cx, coarseWidth, panorama);
    if (i % 2 == 0)
        return j % 2 == 0 ? c[cx] : lb1_mean2(c[cx], c[r]);
    return j % 2 == 0 ? lb1_mean2(c[cx], d[cx]) : lb1_mean4(c[cx], c[r], d[cx], d[r]);
}

// The coarse level must be the reduction of the fine one, or the neighbours run off its edge.
bool is_reduction_of(int32_t fineWidth, int32_t fineHeight, int32_t coarseWidth, int32_t coarseHeight)
{
    return fineWidth > 0 && fineHeight > 0 && coarseWidth == lb1_half_up(fineWidth) &&
        coarseHeight == lb1_half_up(fineHeight);
}

}  // namespace

// Gathers the taps that exist and counts them, leaving the choice of divisor to lb1_reduce_taps.
// In a corner without wrapping, two edges and one diagonal remain, so the weight is 4 + 2 * 2 + 1
// = 9.
int16_t lb1_reduce_at(const int16_t* up, const int16_t* mid, const int16_t* down, int32_t x, int32_t left,
    int32_t right)
{
    int32_t edges = 0, diagonals = 0, edgeCount = 0, diagonalCount = 0;
    if (left >= 0)
        edges += mid[left], ++edgeCount;
    if (right >= 0)
        edges += mid[right], ++edgeCount;
    // A missing row takes its own edge tap and both of its diagonals out of the sums.
    for (const int16_t* row : {up, down}) {
        if (row == nullptr)
            continue;
        edges += row[x], ++edgeCount;
        if (left >= 0)
            diagonals += row[left], ++diagonalCount;
        if (right >= 0)
            diagonals += row[right], ++diagonalCount;
    }
    return lb1_reduce_taps(mid[x], edges, diagonals, edgeCount, diagonalCount);
}

uint64_t pyramid_buffer_size(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // The area is formed in 64 bits before it is narrowed to single. For 5 x 5 the result is 25 *
    // 1.5 + 0.5 = 38.
    const float area = static_cast<float>(int64_t{width} * height);
    return static_cast<uint64_t>(static_cast<float>(static_cast<double>(area) * 1.5 + 0.5));
}

uint64_t pyramid_exact_size(int32_t width, int32_t height, int32_t levels)
{
    uint64_t total = 0;
    // Sides stop shrinking at 1, so each level requested beyond a 1 x 1 one still adds one value.
    for (int32_t k = 0; k < levels && width > 0 && height > 0; ++k) {
        total += uint64_t(width) * uint64_t(height);
        width = lb1_half_up(width);
        height = lb1_half_up(height);
    }
    return total;
}

int32_t lb1_remapped_levels(int32_t width, int32_t height)
{
    const double side = std::min(width, height);
    // Narrowing to single before the truncation lifts a quotient that falls a rounding error short
    // of a whole number, so a power of two does not lose a level. The shorter side must be
    // positive.
    return static_cast<int32_t>(static_cast<float>(std::log(side) / 0.6931471805599453));
}

uint64_t lb1_pyramid_values(int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return 0;
    // The + 2 covers levels 0 to n and the residual. For 5 x 5, n is 2 and the levels hold 25 + 9
    // + 4 + 1 = 39 values, one more than the rule's 38.
    return std::max(pyramid_buffer_size(width, height),
        pyramid_exact_size(width, height, lb1_remapped_levels(width, height) + 2));
}

int32_t lb1_reduce_rows(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t outputRows,
    int32_t bandKind, int32_t panorama, int64_t sourceOffset, int64_t destinationOffset, int16_t* buffer)
{
    if (bandKind != kBandFirst && bandKind != kBandLastOdd && bandKind != kBandWhole && bandKind != kBandMiddle)
        return -1;
    const row_geometry g{sourceWidth, destinationWidth, panorama};
    const bool hasTop = bandKind == kBandFirst || bandKind == kBandWhole;
    // An even source height still has a row below the last output row: height 8 puts output row 3
    // on source row 6, with row 7 beneath it. Only an odd height leaves that row without a lower
    // neighbour.
    const bool hasBottom = bandKind == kBandLastOdd || (bandKind == kBandWhole && sourceHeight % 2);
    const int16_t* source = buffer + sourceOffset;
    int16_t* destination = buffer + destinationOffset;
    for (int32_t k = 0; k < outputRows; ++k) {
        const int16_t* mid = source + int64_t{2 * k} * sourceWidth;
        // Outside the first row of a top band this reads the source row just above the band, so
        // sourceOffset must point into a complete level, not at a copy of the band.
        const int16_t* up = hasTop && k == 0 ? nullptr : mid - sourceWidth;
        const int16_t* down = hasBottom && k == outputRows - 1 ? nullptr : mid + sourceWidth;
        int16_t* out = destination + int64_t{k} * destinationWidth;
        if (up && down)
            reduce_middle_row(g, up, mid, down, out);
        else
            reduce_edge_row(g, up, mid, down, out);
    }
    return outputRows;
}

int32_t lb1_reduce(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight,
    int32_t panorama, int32_t sourceOffset, int32_t destinationOffset, int32_t threadCount, int16_t* buffer)
{
    if (!is_reduction_of(sourceWidth, sourceHeight, destinationWidth, destinationHeight))
        return -1;
    const int32_t workers = engine_worker_count(threadCount);
    if (workers >= 2 && destinationHeight / workers >= kMinRowsPerWorker) {
        lb1_band bands[kMaxWorkers];
        for (int32_t b = 0; b < workers; ++b)
            bands[b] = {sourceWidth, sourceHeight, destinationWidth, destinationHeight, panorama, sourceOffset,
                destinationOffset, buffer, b, workers, 0};
        // Workers share the source for reading and write separate output rows, so they need no
        // locking. On success the return value is the last band's row count, 253 in the example of
        // 1003 rows, not the height.
        const fan_out_result run = engine_fan_out(workers, [&](int b) { lb1_reduce_thread(&bands[b]); });
        if (run.complete(workers))
            return bands[workers - 1].result;
        // Every started worker has been joined; redo the whole level here rather than patch bands.
    }
    return lb1_reduce_rows(sourceWidth, sourceHeight, destinationWidth, destinationHeight, kBandWhole, panorama,
        sourceOffset, destinationOffset, buffer);
}

int32_t lb1_expand(int32_t fineWidth, int32_t fineHeight, int32_t coarseWidth, int32_t coarseHeight, int32_t panorama,
    const int16_t* coarse, int16_t* output)
{
    if (!is_reduction_of(fineWidth, fineHeight, coarseWidth, coarseHeight))
        return -1;
    for (int32_t cy = 0; cy < coarseHeight; ++cy) {
        const int16_t* c = coarse + int64_t{cy} * coarseWidth;
        const int16_t* d = cy + 1 < coarseHeight ? c + coarseWidth : c;
        expand_even_row(c, coarseWidth, fineWidth, panorama, output + int64_t{2 * cy} * fineWidth);
        // An odd fine height has no odd row under the last coarse row, so writing one would run
        // past the output.
        if (2 * cy + 1 < fineHeight)
            expand_odd_row(c, d, coarseWidth, fineWidth, panorama, output + int64_t{2 * cy + 1} * fineWidth);
    }
    return fineHeight;
}

int32_t lb1_expand_rows(int32_t fineWidth, int32_t fineHeight, int32_t coarseWidth, int32_t coarseHeight,
    int32_t panorama, const int16_t* coarse, int32_t first, int32_t end, int16_t* output)
{
    if (!is_reduction_of(fineWidth, fineHeight, coarseWidth, coarseHeight))
        return -1;
    // Rows outside the level are cut off rather than refused; a range left empty writes nothing
    // and returns 0.
    first = first < 0 ? 0 : first;
    end = end > fineHeight ? fineHeight : end;
    for (int32_t y = first; y < end; ++y) {
        const int32_t cy = y / 2;
        const int16_t* c = coarse + int64_t{cy} * coarseWidth;
        int16_t* out = output + int64_t{y} * fineWidth;
        if (y % 2 == 0)
            expand_even_row(c, coarseWidth, fineWidth, panorama, out);
        else
            expand_odd_row(c, cy + 1 < coarseHeight ? c + coarseWidth : c, coarseWidth, fineWidth, panorama, out);
    }
    return end > first ? end - first : 0;
}

int32_t lb1_detail(int32_t fineWidth, int32_t fineHeight, int32_t coarseWidth, int32_t coarseHeight, int32_t panorama,
    int32_t single, int64_t index, const int16_t* coarse, const int16_t* fine, int16_t* output)
{
    if (!is_reduction_of(fineWidth, fineHeight, coarseWidth, coarseHeight))
        return -1;
    if (single) {
        if (index < 0 || index >= int64_t{fineWidth} * fineHeight)
            return -1;
        // Splits the index into row and column: index 10 in a level 4 wide is row 2, column 2.
        const int32_t i = static_cast<int32_t>(index / fineWidth), j = static_cast<int32_t>(index % fineWidth);
        output[0] = lb1_clamp_detail(fine[index] - expand_at(coarse, coarseWidth, coarseHeight, panorama, i, j));
        return 1;
    }
    // The expansion goes into the output first; the difference then replaces it value by value.
    lb1_expand(fineWidth, fineHeight, coarseWidth, coarseHeight, panorama, coarse, output);
    const int64_t count = int64_t{fineWidth} * fineHeight;
    // The output already holds the expansion here, so it must not overlap the fine level, whose
    // values are still needed.
    for (int64_t v = 0; v < count; ++v)
        output[v] = lb1_clamp_detail(fine[v] - output[v]);
    return fineHeight;
}
