/*
 * Pins down the arithmetic of the pyramid primitives: buffer sizes, reduction to the next coarser
 * level, expansion back to the finer one, and the clamped difference between a level and its
 * expansion. Most reduction tests go through reduce_plane, which lays the source and the room for
 * its half in one buffer, runs lb1_reduce and returns the second part. Small planes are compared
 * with values worked out by hand, larger noise planes with the single-threaded result. Thread
 * tests read a running counter before and after a call, so only the difference counts, and
 * failures to start a thread are injected for one scope.
 */
#include "engine/local_contrast/lb1_pyramid.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "engine/support/test_seams.h"

namespace {

using plane = std::vector<int16_t>;

// Rounds up, so 5 gives 3 and 1 stays 1; a side therefore never shrinks to 0, however many levels
// follow.
int32_t half_of(int32_t size) { return size / 2 + size % 2; }

// Deterministic values over the whole 16-bit range, extremes included.
plane noise_plane(int32_t width, int32_t height, uint32_t seed)
{
    plane values(size_t(width) * height);
    uint32_t state = seed;
    for (auto& v : values) {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on every run; the
        // upper 16 bits become the value.
        state = state * 1664525u + 1013904223u;
        v = static_cast<int16_t>(state >> 16);
    }
    // The plane must not be empty. In a plane of one value the second assignment wins and leaves
    // 32767.
    values[0] = -32768;
    values[values.size() - 1] = 32767;
    return values;
}

// Source level followed by room for its reduction, in one buffer as the pyramid keeps them.
struct two_levels {
    int32_t width, height;
    plane buffer;

    two_levels(int32_t w, int32_t h, const plane& level) : width(w), height(h), buffer(level)
    {
        // The fill makes a value that the reduction did not write stand out as 0x5555 (21845),
        // instead of passing for a plausible 0.
        buffer.resize(level.size() + size_t(half_of(w)) * half_of(h), int16_t{0x5555});
    }
    int32_t reduce(int32_t panorama, int32_t threads)
    {
        // The source starts at offset 0 and its reduction directly behind it, at width * height,
        // which is also where reduced() begins to copy.
        return lb1_reduce(width, height, half_of(width), half_of(height), panorama, 0, width * height, threads,
            buffer.data());
    }
    plane reduced() const { return plane(buffer.begin() + width * height, buffer.end()); }
};

// Works on a copy, so the caller's level can be reduced again with other settings. The return code
// is dropped: a refused reduction shows up as fill values in the result.
plane reduce_plane(int32_t width, int32_t height, const plane& level, int32_t panorama, int32_t threads = 1)
{
    two_levels pyramid(width, height, level);
    pyramid.reduce(panorama, threads);
    return pyramid.reduced();
}

}  // namespace

TEST(PyramidSize, BufferRuleAndExactSum)
{
    // 25 * 1.5 + 0.5 = 38 against 25 + 9 + 4 + 1 = 39 values.
    EXPECT_EQ(pyramid_buffer_size(5, 5), 38u);
    EXPECT_EQ(pyramid_exact_size(5, 5, 4), 39u);
    // 1600 * 1200 * 1.5 + 0.5 truncates to 2880000.
    EXPECT_EQ(pyramid_buffer_size(1600, 1200), 2880000u);
    // 18022505 is not a single-precision value; it rounds to the even neighbour 18022504.
    EXPECT_EQ(pyramid_buffer_size(4001, 3003), 18022504u);
    // 0 * 1.5 + 0.5 truncates to 0.
    EXPECT_EQ(pyramid_buffer_size(0, 7), 0u);
    // 4 x 4 down to 1 x 1: 16 + 4 + 1; levels past 1 x 1 stay 1 x 1.
    EXPECT_EQ(pyramid_exact_size(4, 4, 3), 21u);
    EXPECT_EQ(pyramid_exact_size(4, 4, 5), 23u);
    EXPECT_EQ(pyramid_exact_size(7, 1, 4), 7u + 4u + 2u + 1u);
    EXPECT_EQ(pyramid_exact_size(7, 1, 0), 0u);
}

TEST(PyramidSize, OnlyFiveByFiveOutgrowsTheBufferRule)
{
    // The method's pyramid has floor(log2(shorter side)) + 2 levels.
    for (int32_t w = 1; w <= 64; ++w)
        for (int32_t h = 1; h <= 64; ++h) {
            // The cast truncates the logarithm before 2 is added: a shorter side of 5 gives 2 + 2
            // = 4 levels.
            const int32_t levels = static_cast<int32_t>(std::log2(std::min(w, h))) + 2;
            const bool undersized = pyramid_buffer_size(w, h) < pyramid_exact_size(w, h, levels);
            // Equality is enough room: 3 x 3 needs 9 + 4 + 1 = 14 values and the rule gives 13.5 +
            // 0.5 = 14.
            EXPECT_EQ(undersized, w == 5 && h == 5) << w << " x " << h;
        }
}

TEST(PyramidReduce, ConstantFourByFour)
{
    // 24 divides without remainder in each rule, for instance 8 + 12 + 4 on a side, so no rounding
    // loss hides a wrong weight.
    EXPECT_EQ(reduce_plane(4, 4, plane(16, 24), 0), (plane{24, 24, 24, 24}));
    // Corner rule 90 / 9 = 10; the side rule 3 + 5 + 1 and the interior 5 + 2 + 2 truncate to 9.
    EXPECT_EQ(reduce_plane(4, 4, plane(16, 10), 0), (plane{10, 9, 9, 9}));
    // With wrapped columns only the top row takes the side rule, so the corner gives 9 too.
    EXPECT_EQ(reduce_plane(4, 4, plane(16, 10), 1), (plane{9, 9, 9, 9}));
}

TEST(PyramidReduce, BorderRulesOnAMixedLevel)
{
    // Expected values from a separate reference implementation of the rules (python).
    const plane level = {
        120,
        -340,
        560,
        32767,
        -32768,
        -75,
        980,
        -15,
        4400,
        12,
        300,
        -600,
        900,
        -1200,
        1500,
    };
    // First value, by the corner rule: (4 * 120 + 2 * (-340 - 75) + 980) / 9 = 630 / 9 = 70. The
    // next, on the top side: 560 / 3 + (-340 + 32767 - 15) / 6 + (980 + 4400) / 12 = 186 + 5402 +
    // 448 = 6036.
    EXPECT_EQ(reduce_plane(5, 3, level, 0), (plane{70, 6036, -6790, 92, 446, 891}));
    // With the wrap, the left neighbours come from column 4: 120 / 3 + (-340 - 32768 - 75) / 6 +
    // (980 + 12) / 12 = 40 - 5530 + 82 = -5408. The middle column touches neither edge, so 6036
    // and 446 stay.
    EXPECT_EQ(reduce_plane(5, 3, level, 1), (plane{-5408, 6036, -5079, 319, 446, 712}));
}

TEST(PyramidReduce, ExtremesStayInRange)
{
    // Flooring shifts take a neighbourhood of -32767 to -32768.
    EXPECT_EQ(reduce_plane(5, 5, plane(25, -32767), 0)[4], -32768);
    // Index 4 is the centre of the 3 x 3 result, the one place with a full neighbourhood. Here the
    // shares are exact: -16384 - 8192 - 8192 = -32768.
    EXPECT_EQ(reduce_plane(5, 5, plane(25, -32768), 0)[4], -32768);
    // Each share loses its fraction: 16383 + 8191 + 8191 = 32765.
    EXPECT_EQ(reduce_plane(5, 5, plane(25, 32767), 0)[4], 32765);
}

TEST(PyramidReduce, PanoramaJoinsLeftAndRightColumns)
{
    // Bright left column, dark right column, two rows.
    const plane level = {1000, 0, 0, -1000, 1000, 0, 0, -1000};
    // (4 * 1000 + 2 * (0 + 1000) + 0) / 9 = 666 without the wrap; with it the side rule
    // 1000 / 3 + (-1000 + 0 + 1000) / 6 + (-1000 + 0) / 12 = 333 + 0 - 83.
    EXPECT_EQ(reduce_plane(4, 2, level, 0), (plane{666, -249}));
    // The second value lies over source column 2, whose neighbours 1 and 3 exist either way, so it
    // is 0 - 166 - 83 = -249 in both modes.
    EXPECT_EQ(reduce_plane(4, 2, level, 1), (plane{250, -249}));

    plane brighter = level;
    brighter[3] = brighter[7] = 1000;
    // Without the wrap the first output never reads column 3, so brightening that column leaves it
    // at 666.
    EXPECT_EQ(reduce_plane(4, 2, brighter, 0)[0], 666);
    // The wrapped sum is now 333 + 2000 / 6 + 1000 / 12 = 333 + 333 + 83 = 749.
    EXPECT_NE(reduce_plane(4, 2, brighter, 1)[0], 250);
}

TEST(PyramidReduce, LevelsOnePixelWideOrHigh)
{
    // A missing neighbour leaves both the sum and the divisor: the pair 40, 10 gives (4 * 40 + 2 *
    // 10) / 6 = 30, and a lone value comes back unchanged.
    struct {
        int32_t width, height, panorama;
        plane level, expected;
    } cases[] = {
        // One row: weights 2 4 2, renormalised by those present: 12 / 6, 96 / 8, 132 / 6.
        {5, 1, 0, {0, 6, 12, 18, 24}, {2, 12, 22}},
        // Wrapped: 60 / 8 and 132 / 8, truncated.
        {5, 1, 1, {0, 6, 12, 18, 24}, {7, 12, 16}},
        // One column: 10 / 6, 104 / 8, -18 / 6.
        {1, 5, 0, {7, -9, 30, 1, -5}, {1, 13, -3}},
        {1, 1, 0, {-123}, {-123}},
        {1, 1, 1, {-123}, {-123}},
        {2, 1, 0, {40, 10}, {30}},
        {1, 2, 0, {40, 10}, {30}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reduce_plane(c.width, c.height, c.level, c.panorama), c.expected)
            << c.width << " x " << c.height << " panorama " << c.panorama;
}

TEST(PyramidReduce, WholePyramidsStayInsideTheirBuffer)
{
    // Sizes with sides of 1, odd sides and the 5 x 5 case; a guard after the exact sum must survive.
    const int32_t sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {3, 2}, {5, 5}, {33, 17}, {16, 1}};
    const int16_t guard = 0x2345;
    for (auto [w, h] : sizes)
        for (int32_t panorama : {0, 1}) {
            // Eight levels take even 33 x 17 down to 1 x 1 (33, 17, 9, 5, 3, 2, 1) and then reduce
            // 1 x 1 once more.
            const int32_t levels = 8;
            const uint64_t exact = pyramid_exact_size(w, h, levels);
            // The whole buffer starts as guard values; the four behind the exact sum must still be
            // there at the end.
            plane buffer(exact + 4, guard);
            plane level0 = noise_plane(w, h, 7u);
            std::copy(level0.begin(), level0.end(), buffer.begin());
            int32_t width = w, height = h, offset = 0;
            for (int32_t k = 0; k + 1 < levels; ++k) {
                // Levels lie back to back, so the next one starts where the current one ends.
                // Width and height may be halved only after the call that uses them.
                const int32_t next = offset + width * height;
                EXPECT_GE(lb1_reduce(width, height, half_of(width), half_of(height), panorama, offset, next, 4,
                              buffer.data()),
                    0);
                width = half_of(width), height = half_of(height), offset = next;
            }
            for (size_t v = exact; v < buffer.size(); ++v)
                EXPECT_EQ(buffer[v], guard) << w << " x " << h;
        }
}

TEST(PyramidReduce, RejectsALevelThatIsNotTheHalf)
{
    plane buffer(40, 3);
    // Half of 4 is 2, so a destination width of 3 is refused; the next call has an empty source.
    EXPECT_LT(lb1_reduce(4, 4, 3, 2, 0, 0, 16, 1, buffer.data()), 0);
    EXPECT_LT(lb1_reduce(0, 4, 0, 2, 0, 0, 16, 1, buffer.data()), 0);
    // Index 16 is where the reduction would have been written, so a refusal must come before the
    // first write.
    EXPECT_EQ(buffer[16], 3);
}

TEST(PyramidReduce, ThreadCountNeverChangesTheResult)
{
    // 600 and 601 output rows: 2 and 3 workers take bands of at least 100 rows, 32 do not; the odd
    // source height gives the last band the bottom row.
    for (int32_t height : {1200, 1201})
        for (int32_t panorama : {0, 1}) {
            const plane level = noise_plane(1600, height, uint32_t(height + panorama));
            const plane single = reduce_plane(1600, height, level, panorama, 1);
            for (int32_t threads : {2, 3, 32}) {
                const long before = engine_threads_started();
                EXPECT_EQ(reduce_plane(1600, height, level, panorama, threads), single)
                    << height << " rows, " << threads << " threads, panorama " << panorama;
                // With 32 threads each band would have about 18 rows, too few, so no worker starts
                // at all; the count is not lowered to one that would fit.
                EXPECT_EQ(engine_threads_started() - before, threads == 32 ? 0 : threads);
            }
        }
}

TEST(PyramidReduce, WorkersOnlyFromOneHundredRowsEach)
{
    struct {
        int32_t width, height, threads;
        long workers;
    } cases[] = {
        {640, 480, 4, 0},                      // 240 rows, 60 per worker
        {64, 1200, 6, 6},                      // 600 rows, exactly 100 per worker
        {64, 1198, 6, 0},                      // 599 rows, 99 per worker
        {64, 1200, 1, 0}, {64, 8000, 40, 32},  // above 32 the count is 32: 4000 / 32 = 125 rows each
    };
    for (const auto& c : cases) {
        const plane level = noise_plane(c.width, c.height, 11u);
        const long before = engine_threads_started();
        const plane result = reduce_plane(c.width, c.height, level, 0, c.threads);
        // This comparison has to precede the single-threaded reference run, so that the counter
        // covers the call under test alone.
        EXPECT_EQ(engine_threads_started() - before, c.workers) << c.width << " x " << c.height;
        EXPECT_EQ(result, reduce_plane(c.width, c.height, level, 0, 1));
    }
}

TEST(PyramidReduce, WorkerThatCannotStartLeavesTheResultAsItWas)
{
    for (int32_t height : {1200, 1201}) {
        const plane level = noise_plane(1600, height, 5u);
        const plane single = reduce_plane(1600, height, level, 0, 1);
        for (int32_t succeed : {0, 1, 2}) {
            two_levels pyramid(1600, height, level);
            int32_t result;
            {
                // Lets the given number of starts succeed and fails the next; the inner scope ends
                // the failure before the results are checked.
                ThreadStartFailure failure(succeed);
                result = pyramid.reduce(0, 3);
            }
            EXPECT_EQ(pyramid.reduced(), single) << height << " rows, " << succeed << " started";
            EXPECT_EQ(result, half_of(height));  // the whole level, done on this thread
        }
    }
}

TEST(PyramidExpand, HandCalculatedLevels)
{
    const plane coarse = {0, 8, 4, 12};
    plane fine(9);
    EXPECT_EQ(lb1_expand(3, 3, 2, 2, 0, coarse.data(), fine.data()), 3);
    // Even positions copy a coarse value and positions between two of them take their mean: (0 +
    // 8) / 2 = 4 across, (0 + 4) / 2 = 2 down. The centre is (0 + 12) / 2 = 6.
    EXPECT_EQ(fine, (plane{0, 4, 8, 2, 6, 10, 4, 8, 12}));

    plane fine4(16);
    lb1_expand(4, 4, 2, 2, 0, coarse.data(), fine4.data());
    // Without the wrap, the last column and row have no further neighbour and repeat the one
    // before.
    EXPECT_EQ(fine4, (plane{0, 4, 8, 8, 2, 6, 10, 10, 4, 8, 12, 12, 4, 8, 12, 12}));
    // Wrapped: the last column averages with column 0, its diagonal is column 0 one row down.
    lb1_expand(4, 4, 2, 2, 1, coarse.data(), fine4.data());
    EXPECT_EQ(fine4, (plane{0, 4, 8, 4, 2, 6, 10, 6, 4, 8, 12, 8, 4, 8, 12, 8}));

    // Flooring shifts: (-1 + 0) >> 1 = -1.
    const plane negative = {-1, 0};
    plane row(3);
    lb1_expand(3, 1, 2, 1, 0, negative.data(), row.data());
    EXPECT_EQ(row, (plane{-1, -1, 0}));
}

TEST(PyramidExpand, OnePixelCoarseLevelFillsTheFineLevel)
{
    const plane coarse = {-77};
    for (auto [w, h] : {std::pair{2, 2}, {1, 2}, {2, 1}, {1, 1}})
        for (int32_t panorama : {0, 1}) {
            plane fine(size_t(w) * h, 0);
            EXPECT_EQ(lb1_expand(w, h, 1, 1, panorama, coarse.data(), fine.data()), h);
            EXPECT_EQ(fine, plane(size_t(w) * h, -77)) << w << " x " << h;
        }
}

TEST(PyramidExpand, PanoramaJoinsLeftAndRightColumns)
{
    const plane coarse = {100, -100, 100, -100};
    plane fine(16);
    lb1_expand(4, 4, 2, 2, 0, coarse.data(), fine.data());
    EXPECT_EQ(fine[3], -100);
    lb1_expand(4, 4, 2, 2, 1, coarse.data(), fine.data());
    // The last fine column lies between coarse column 1 and, across the seam, column 0: (-100 +
    // 100) / 2 = 0.
    EXPECT_EQ(fine[3], 0);
}

TEST(PyramidDetail, ClampsAtTheSixteenBitLimits)
{
    // 32767 - (-7233) = 40000 and -32768 - 7232 = -40000.
    const plane low = {-7233}, high = {7232};
    const plane fineHigh = {32767, 32767}, fineLow = {-32768, -32768};
    plane out(2);
    lb1_detail(2, 1, 1, 1, 0, 0, 0, low.data(), fineHigh.data(), out.data());
    EXPECT_EQ(out, (plane{32767, 32767}));
    lb1_detail(2, 1, 1, 1, 0, 0, 0, high.data(), fineLow.data(), out.data());
    // The lower limit is -32767, not -32768, so the range of a detail value is symmetric.
    EXPECT_EQ(out, (plane{-32767, -32767}));
    int16_t one = 0;
    // The single form takes an index into the fine level, writes one value to the start of the
    // output and returns 1 instead of the row count.
    EXPECT_EQ(lb1_detail(2, 1, 1, 1, 0, 1, 1, high.data(), fineLow.data(), &one), 1);
    EXPECT_EQ(one, -32767);
}

TEST(PyramidDetail, DetailPlusExpansionGivesTheLevelBack)
{
    const int32_t sizes[][2] = {{1, 1}, {1, 6}, {7, 1}, {5, 5}, {16, 9}, {33, 20}};
    for (auto [w, h] : sizes)
        for (int32_t panorama : {0, 1}) {
            // Values of a quarter of the range never clamp; full-range noise does, where it must.
            for (int32_t divisor : {4, 1}) {
                plane level = noise_plane(w, h, uint32_t(w * 31 + h));
                for (auto& v : level)
                    v = static_cast<int16_t>(v / divisor);
                const plane coarse = reduce_plane(w, h, level, panorama);
                const int32_t cw = half_of(w), ch = half_of(h);
                plane detail(level.size()), expansion(level.size());
                EXPECT_EQ(lb1_detail(w, h, cw, ch, panorama, 0, 0, coarse.data(), level.data(), detail.data()), h);
                lb1_expand(w, h, cw, ch, panorama, coarse.data(), expansion.data());
                for (size_t v = 0; v < level.size(); ++v) {
                    // Computed in 32 bits, because the difference of two 16-bit values can reach
                    // 65535.
                    const int32_t difference = level[v] - expansion[v];
                    // At exactly 32767 either way, clamped and true difference agree, so both
                    // branches would hold there.
                    if (std::abs(difference) < 32767)
                        EXPECT_EQ(detail[v] + expansion[v], level[v]) << w << " x " << h << " at " << v;
                    else
                        EXPECT_EQ(detail[v], difference > 0 ? 32767 : -32767);
                    // The single form gives the same value and reads only fine[v].
                    int16_t single = 0;
                    EXPECT_EQ(lb1_detail(w, h, cw, ch, panorama, 1, int64_t(v), coarse.data(), level.data(), &single),
                        1);
                    EXPECT_EQ(single, detail[v]) << w << " x " << h << " at " << v;
                }
            }
        }
}

TEST(PyramidDetail, SingleIndexOutsideTheLevelIsRefused)
{
    const plane coarse = {1}, fine = {1, 2};
    int16_t out = 99;
    // The level has two values, so 2 is the first index past its end; the output must keep its 99
    // after both refusals.
    EXPECT_LT(lb1_detail(2, 1, 1, 1, 0, 1, 2, coarse.data(), fine.data(), &out), 0);
    EXPECT_LT(lb1_detail(2, 1, 1, 1, 0, 1, -1, coarse.data(), fine.data(), &out), 0);
    EXPECT_EQ(out, 99);
}
