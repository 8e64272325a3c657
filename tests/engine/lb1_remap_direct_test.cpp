// The fast direct route of the local-contrast remapping against the straightforward reference,
// bit for bit, for several images, looks, levels, thread counts, scratch sizes and failing thread
// starts; and whole runs at several thread counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/local_contrast/lb1_colour_output.h"
#include "engine/local_contrast/lb1_log_luminance.h"
#include "engine/local_contrast/lb1_pyramid.h"
#include "engine/local_contrast/lb1_remap_band.h"
#include "engine/local_contrast/lb1_remap_direct.h"
#include "engine/local_contrast/lb1_tone_map.h"
#include "engine/support/fan_out.h"
#include "engine/support/test_seams.h"
#include "lb1_remap_reference.h"
#include "lb1_test_pyramid.h"
#include "support/looks.h"

namespace {

// A map with smooth ramps, a bright block, a deep hole and noise (a fixed congruential sequence),
// so that many windows leave their band and many do not.
std::vector<int16_t> test_map(int width, int height, uint32_t seed)
{
    // The product is widened to size_t before multiplying. Only test_map's arguments decide the
    // content, so two calls with the same size and seed give the same map and a failure can be
    // repeated.
    std::vector<int16_t> map(static_cast<size_t>(width) * height);
    uint32_t noise = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps by definition, so the sequence is the same on every
            // platform. The sample below takes the upper half of the word, because the low bits of
            // such a generator repeat after very short periods.
            noise = noise * 1103515245u + 12345u;
            // The ramp climbs from -20000 at the left edge to just under 20000 at the right, plus
            // less than 3000 from top to bottom. Multiplying before dividing keeps the steps fine
            // on small images, where 40000 / width * x would lose the remainder.
            int v = -20000 + 40000 * x / width + 3000 * y / height;
            if (x > width / 2 && y < height / 3)
                v = 30000;
            // The block and the hole replace the ramp, while the checks and the noise below add to
            // whatever is there. This order keeps texture inside both; with the replacements last
            // they would be flat.
            if (x < width / 4 && y > height / 2)
                v = -32000;
            if ((x / 7 + y / 5) % 4 == 0)
                v += 6000;
            v += static_cast<int>((noise >> 16) % 801) - 400;
            // The clamp is needed where a raised check falls in the bright block: 30000 + 6000 is
            // 36000 before noise. The lower limit of -32767 means this map never holds -32768;
            // saturated_map supplies that value.
            map[static_cast<size_t>(y) * width + x] = static_cast<int16_t>(std::clamp(v, -32767, 32767));
        }
    return map;
}

// The three settings that vary between cases; level_settings turns them into a full settings array
// for one level.
struct look {
    float strength, tone, lighting;
};

// Builds the settings for level k of n. n must be above zero, since k / n is taken even for level
// 0. Entries not assigned here stay zero through the value initialisation.
tone_settings level_settings(const look& l, int k, int n)
{
    tone_settings s{};
    s[0] = l.strength, s[1] = l.tone, s[2] = l.lighting;
    // The weight is zero at level 0 and one at level n, and rises late: halfway up it is 0.5 to
    // the fifth, or 0.03125. The cast on k prevents an integer division, which would give zero for
    // every level below n.
    const float q = static_cast<float>(std::pow(static_cast<float>(k) / n, 5.0));
    s[5] = static_cast<float>(q * l.lighting * 0.015);
    // With lighting 20 at the top level, s[5] is 20 * 0.015 = 0.3 and this is 2 to the 0.8 minus
    // 1, about 0.74. With lighting 0 both vanish at every level.
    s[7] = static_cast<float>(q * (std::pow(2.0, 0.04 * l.lighting) - 1));
    s[10] = -1;
    return s;
}

// The scale given here has to equal the one last passed to lb1_set_log_values, because the
// reference takes it as an argument while the engine's route does not. A mismatch would compare
// two different bands.
std::vector<int16_t> expected_level(const pyramid& p, const std::vector<int16_t>& map, int k, const tone_settings& s,
    float scale)
{
    // The reference works in place on a copy of the level's detail, so coefficients it does not
    // rebuild keep their original values. Callers rely on that when they compare the result with
    // detail_of to see whether anything was rebuilt.
    std::vector<int16_t> expected = detail_of(p, k);
    reference_remap_level(p.width, p.height, p.widths[k], p.heights[k], k, s, scale, 1, map.data(),
        p.values.data() + p.offsets[k], expected.data());
    return expected;
}

// Runs the engine on the same inputs as expected_level and returns the detail it leaves. The
// pyramid and map are only read, so one pyramid can serve many calls.
std::vector<int16_t> engine_level(const pyramid& p, const std::vector<int16_t>& map, int k, const tone_settings& s,
    int threads)
{
    // The scratch is as large as the whole pyramid, whatever the level.
    // ScratchSizesDecideWorkersAndBlockTable covers tighter sizes by calling lb1_remap_direct
    // itself.
    std::vector<int16_t> detail = detail_of(p, k), scratch(p.values.size());
    // The return value is checked as the number of rows in the level. This has to be an EXPECT,
    // since the fatal ASSERT macros return without a value and cannot be used in a function that
    // returns a vector.
    EXPECT_EQ(lb1_remap_level(p.width, p.height, p.widths[k], p.heights[k], k, &s, 0, nullptr, nullptr, nullptr,
                  threads, scratch.data(), map.data(), p.offsets[k], p.values.data() + p.offsets[k], detail.data()),
        p.heights[k]);
    return detail;
}

class Lb1RemapDirect : public testing::Test {
protected:
    // The log scale and center are shared state that outlives a test. Putting the initial values
    // back keeps one test's scale from reaching the next, whatever order they run in and even when
    // an ASSERT leaves the body early.
    void TearDown() override { lb1_set_log_values(kLb1InitialLogScale, kLb1InitialLogCenter); }
};

TEST_F(Lb1RemapDirect, MatchesTheReferenceAtEveryLevelAndThreadCount)
{
    // Large enough (at least 128 x 128) for the level to go out to workers; odd and even sides, a
    // wide and a tall one, so windows are clipped on every side.
    struct {
        int width, height;
    } sizes[] = {{131, 129}, {200, 96}, {90, 203}};
    const look looks[] = {{50, 0, 20}, {100, 0, 0}, {0, -5, 40}, {80, 6, 10}};
    // This must match the 7000 passed to expected_level below.
    lb1_set_log_values(7000.0f, 0.0f);
    int rebuilt = 0;
    for (auto size : sizes) {
        const std::vector<int16_t> map = test_map(size.width, size.height, 777u + size.width);
        // Built once per size and shared by all looks and levels, which is sound because both
        // helpers work on their own copies of the detail.
        const pyramid p = build_pyramid(map, size.width, size.height);
        for (const look& l : looks)
            for (int k = 0; k <= p.n; ++k) {
                const tone_settings s = level_settings(l, k, p.n);
                const std::vector<int16_t> expected = expected_level(p, map, k, s, 7000.0f);
                // Adds one when the reference changed anything at this level. It is counted
                // outside the thread loop, so trying more thread counts does not inflate the
                // total.
                rebuilt += expected != detail_of(p, k);
                for (int threads : {1, 2, 3, 8})
                    ASSERT_EQ(engine_level(p, map, k, s, threads), expected)
                        << size.width << " x " << size.height << ", strength " << l.strength << ", level " << k << ", "
                        << threads << " threads";
            }
    }
    // Without this check the test could pass on levels where both routes merely leave the detail
    // alone.
    EXPECT_GT(rebuilt, 40);  // most levels really had windows rebuilt
}

TEST_F(Lb1RemapDirect, ProductsBeyondThirtyTwoBits)
{
    // A negative threshold (ToneCompression 40 gives 0.92 - 2) with a large scale puts the band's
    // bounds far outside the map's range: b * bound then needs more than 32 bits.
    const int width = 130, height = 128;
    const std::vector<int16_t> map = test_map(width, height, 99u);
    const pyramid p = build_pyramid(map, width, height);
    // With the factor from the comment above, the threshold is about (0.92 - 2) * 55555, or
    // -59999. Adding that distance to a map value of 20000 gives 79999 in magnitude, and 79999 *
    // 32768 is about 2.6 billion, past the 2147483647 a signed 32-bit integer holds.
    lb1_set_log_values(55555.0f, 0.0f);
    for (const look& l : {look{100, 40, 0}, look{95, 40, 0}})
        for (int k = 0; k <= p.n; k += 3) {
            const tone_settings s = level_settings(l, k, p.n);
            // These two bounds pin the threshold to the intended region. If the formula behind it
            // changed, the test would stop here instead of passing without reaching the large
            // products.
            ASSERT_LT(lb1_band_threshold(s), -59000);
            ASSERT_GT(lb1_band_threshold(s), -65536);
            const std::vector<int16_t> expected = expected_level(p, map, k, s, 55555.0f);
            for (int threads : {1, 3})
                ASSERT_EQ(engine_level(p, map, k, s, threads), expected)
                    << "level " << k << ", " << threads << " threads";
        }
}

// Alternating stripes at the very ends of the 16-bit range (-32768 included), with a gentle ramp
// between them, so compressed values reach the clamps and windows see both extremes.
std::vector<int16_t> saturated_map(int width, int height)
{
    std::vector<int16_t> map(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Cells of 3 x 4 pixels are numbered along diagonals from 0 to 4. Numbers 0 to 2 take
            // the extremes and 3 and 4 the ramp, so even a small window can hold both ends of the
            // range.
            const int stripe = (x / 3 + y / 4) % 5;
            // The ramp runs from -7000 to 400 * 36 - 7000 = 7400 and starts again every 37
            // columns. Every branch already fits in 16 bits, so no clamp is needed before the
            // cast.
            const int v = stripe == 0 ? -32768 : stripe == 1 ? 32767 : stripe == 2 ? -32767 : 400 * (x % 37) - 7000;
            map[static_cast<size_t>(y) * width + x] = static_cast<int16_t>(v);
        }
    return map;
}

TEST_F(Lb1RemapDirect, ExtremeValuesBandsAndShapes)
{
    // Shapes whose windows' own levels become one value wide or high, and odd sides; looks whose
    // weights reach the ends of their range (strength 0 and 100: b = 32768) or whose band is
    // inverted (ToneCompression 20: a small negative threshold).
    struct {
        int width, height;
    } sizes[] = {{9, 260}, {300, 6}, {129, 131}};
    const look looks[] = {{0, 0, 0}, {100, 0, 0}, {50, 20, 0}, {70, 20, 30}};
    // The weight 32768 named above is one more than int16_t can hold, so these looks also catch a
    // route that narrows its weights to 16 bits.
    lb1_set_log_values(7000.0f, 0.0f);
    for (auto size : sizes)
        for (bool saturated : {true, false}) {
            // Each shape runs with both maps: the saturated one for the clamps, the ordinary one
            // for windows that stay inside their band as well as windows that leave it.
            const std::vector<int16_t> map = saturated ? saturated_map(size.width, size.height)
                                                       : test_map(size.width, size.height, 13u + size.height);
            const pyramid p = build_pyramid(map, size.width, size.height);
            for (const look& l : looks)
                for (int k = 0; k <= p.n; ++k) {
                    const tone_settings s = level_settings(l, k, p.n);
                    const std::vector<int16_t> expected = expected_level(p, map, k, s, 7000.0f);
                    for (int threads : {1, 3})
                        ASSERT_EQ(engine_level(p, map, k, s, threads), expected)
                            << size.width << " x " << size.height << (saturated ? " saturated" : "") << ", strength "
                            << l.strength << ", tone " << l.tone << ", level " << k << ", " << threads << " threads";
                }
        }
}

TEST_F(Lb1RemapDirect, WorkersThatCannotStartLeaveTheirShareToTheCaller)
{
    const int width = 140, height = 130;
    const std::vector<int16_t> map = test_map(width, height, 5u);
    const pyramid p = build_pyramid(map, width, height);
    lb1_set_log_values(7000.0f, 0.0f);
    const tone_settings s = level_settings({50, 0, 20}, 2, p.n);
    const std::vector<int16_t> expected = expected_level(p, map, 2, s, 7000.0f);
    // The value is how many starts succeed before the rest fail. By the counts in the scratch-size
    // test, the block table takes the first four starts, so 0, 1 and 3 fail while it is built and
    // 5 lets one more worker through before failing.
    for (int succeed : {0, 1, 3, 5}) {
        const long before = engine_threads_started();
        std::vector<int16_t> got;
        {
            // The guard lives only inside these braces, so the failure mode covers this one call.
            // The result is declared outside to survive the scope.
            ThreadStartFailure failure(succeed, -1);
            got = engine_level(p, map, 2, s, 4);
        }
        EXPECT_EQ(got, expected) << succeed;
        // The counter only means something as a difference, as it runs on across calls. Requiring
        // exactly this many starts proves that the failure was really reached; equal output alone
        // would also come from a run that never tried to start a worker.
        EXPECT_EQ(engine_threads_started() - before, succeed) << succeed;
    }
}

TEST_F(Lb1RemapDirect, ScratchSizesDecideWorkersAndBlockTable)
{
    const int width = 150, height = 140;
    const std::vector<int16_t> map = test_map(width, height, 31u);
    const pyramid p = build_pyramid(map, width, height);
    lb1_set_log_values(7000.0f, 0.0f);
    for (int k : {0, 1, 4}) {
        const tone_settings s = level_settings({60, 0, 20}, k, p.n);
        const std::vector<int16_t> expected = expected_level(p, map, k, s, 7000.0f);
        // The weights are fixed point with 32768 as one, and each is truncated separately, so they
        // need not add up to 32768: a factor of 0.3 gives 9830 and 22937, together 32767. Deriving
        // the second from the first by subtraction would change the rounding and with it the
        // compared bits.
        const lb1_remap_weights weights{static_cast<int32_t>(lb1_compression_factor(s) * 32768),
            static_cast<int32_t>((1.0f - lb1_compression_factor(s)) * 32768), lb1_band_threshold(s)};
        const uint64_t rows = lb1_remap_direct_minimum(width, height, k);
        // A block's side is twice the level's step: 2 pixels at level 0, 4 at level 1 and 32 at
        // level 4.
        const int64_t block = int64_t(2) << k;
        // The table takes two values per block, with partial blocks at the right and bottom edges
        // rounded up. For 150 x 140 at level 1 that is 2 * 38 * 35 = 2660 values; at level 4 it is
        // 2 * 5 * 5 = 50.
        const uint64_t blocks = 2 * static_cast<uint64_t>((width + block - 1) / block) * ((height + block - 1) / block);
        // Thread starts: four for the block table's rows, then one per worker beyond the first band.
        struct {
            const char* name;
            uint64_t values;
            // The last case has scratch for nine workers but still expects four of them, because
            // the call below allows four threads: the scratch size can lower the number of workers
            // but not raise it past the thread count.
            long threads;
        } cases[] = {
            {"one worker's rows: no block table, no workers", rows, 0},
            {"block table and one worker", blocks + rows, 4},
            {"block table and two workers", blocks + 2 * rows, 4 + 2},
            {"room for more than four workers", blocks + 9 * rows, 4 + 4},
        };
        for (const auto& c : cases) {
            // The scratch is filled with a recognisable non-zero value, so a route that reads an
            // element before writing it gives a wrong detail instead of passing by luck on zeros.
            // Its size is exactly what the case claims.
            std::vector<int16_t> detail = detail_of(p, k), scratch(c.values, 0x5555);
            const long before = engine_threads_started();
            ASSERT_TRUE(lb1_remap_direct(width, height, p.widths[k], p.heights[k], k, weights, 4, scratch.data(),
                c.values, map.data(), p.values.data() + p.offsets[k], detail.data()));
            EXPECT_EQ(detail, expected) << c.name << ", level " << k;
            EXPECT_EQ(engine_threads_started() - before, c.threads) << c.name << ", level " << k;
        }
        // Too little for one worker's rows: nothing is touched and the caller takes its own route.
        std::vector<int16_t> detail = detail_of(p, k), scratch(rows - 1);
        EXPECT_FALSE(lb1_remap_direct(width, height, p.widths[k], p.heights[k], k, weights, 4, scratch.data(), rows - 1,
            map.data(), p.values.data() + p.offsets[k], detail.data()));
        // The refusal must leave the detail as it was, since the caller then processes the same
        // buffer by another route. A partly remapped level would be remapped twice.
        EXPECT_EQ(detail, detail_of(p, k));
    }
}

// Every level of a pyramid at once, against the reference level by level.
struct all_levels {
    // Owns the detail buffers that the entries in levels point into. Moving the struct keeps those
    // pointers valid, because the vectors hand over their storage; copying it would leave the
    // copy's levels pointing at the original's details.
    std::vector<std::vector<int16_t>> details;
    std::vector<lb1_direct_level> levels;
};

// Prepares fresh inputs for lb1_remap_direct_levels. The result also points into p.values, so the
// pyramid must outlive it.
all_levels levels_of(const pyramid& p, const look& l)
{
    all_levels a;
    for (int k = 0; k <= p.n; ++k)
        a.details.push_back(detail_of(p, k));
    // A second loop, so that the outer vector has finished growing before any address inside it is
    // taken.
    for (int k = 0; k <= p.n; ++k) {
        const tone_settings s = level_settings(l, k, p.n);
        const float f = lb1_compression_factor(s);
        // The weights are truncated the same way as in the scratch-size test, which the
        // bit-for-bit comparison with the reference depends on.
        a.levels.push_back({p.widths[k], p.heights[k],
            {static_cast<int32_t>(f * 32768), static_cast<int32_t>((1.0f - f) * 32768), lb1_band_threshold(s)},
            p.values.data() + p.offsets[k], a.details[k].data()});
    }
    return a;
}

TEST_F(Lb1RemapDirect, AllLevelsAtOnceMatchTheReference)
{
    struct {
        int width, height;
    } sizes[] = {{131, 129}, {200, 96}, {90, 203}};
    lb1_set_log_values(7000.0f, 0.0f);
    for (auto size : sizes) {
        const std::vector<int16_t> map = test_map(size.width, size.height, 4242u + size.height);
        const pyramid p = build_pyramid(map, size.width, size.height);
        for (const look& l : {look{50, 0, 20}, look{90, -5, 40}}) {
            // The expected levels are computed once per look, each on its own. The engine call
            // below gets all of them together and must reach the same bits, so no level may depend
            // on another's remapped detail.
            std::vector<std::vector<int16_t>> expected;
            for (int k = 0; k <= p.n; ++k)
                expected.push_back(expected_level(p, map, k, level_settings(l, k, p.n), 7000.0f));
            const uint64_t minimum = lb1_remap_direct_levels_minimum(size.width, size.height, p.n + 1);
            // A worker's rows only, room for a few, and the whole pyramid's size; then workers
            // that cannot start, whose share the caller takes.
            struct {
                uint64_t values;
                int threads, succeed;
            } cases[] = {{minimum, 8, -1}, {minimum + 20000, 3, -1}, {p.values.size(), 1, -1}, {p.values.size(), 2, -1},
                {p.values.size(), 8, -1}, {p.values.size(), 8, 0}, {p.values.size(), 8, 2}};
            for (const auto& c : cases) {
                // Rebuilt for every case because the call rewrites the details in place. Reusing
                // them would remap detail that is already remapped.
                all_levels a = levels_of(p, l);
                std::vector<int16_t> scratch(c.values, 0x5555);
                {
                    // A count of -1 lets every start succeed, so one call covers both the ordinary
                    // cases and the failing ones.
                    ThreadStartFailure failure(c.succeed, -1);
                    ASSERT_TRUE(lb1_remap_direct_levels(size.width, size.height, p.n + 1, a.levels.data(), c.threads,
                        scratch.data(), c.values, map.data()));
                }
                for (int k = 0; k <= p.n; ++k)
                    ASSERT_EQ(a.details[k], expected[k])
                        << size.width << " x " << size.height << ", strength " << l.strength << ", level " << k << ", "
                        << c.threads << " threads, " << c.values << " scratch values";
            }
            // One value short: nothing is touched.
            all_levels a = levels_of(p, l);
            std::vector<int16_t> scratch(minimum - 1);
            EXPECT_FALSE(lb1_remap_direct_levels(size.width, size.height, p.n + 1, a.levels.data(), 8, scratch.data(),
                minimum - 1, map.data()));
            for (int k = 0; k <= p.n; ++k)
                EXPECT_EQ(a.details[k], detail_of(p, k));
        }
    }
}

TEST_F(Lb1RemapDirect, AValueOnTheBandsEdgeKeepsTheDetailAndOnePastItIsRemapped)
{
    // A flat map V with a 3 x 3 square at V + d: d = +-t leaves every window inside its band,
    // d = +-(t + 1) puts the square just outside the bands around V, so the windows holding it are
    // rebuilt. Level 0 of a 44-wide image is one group of coefficients: column 18 is tested eight at
    // a time, column 41 in the group's last four. Strength 100 compresses onto the band's bounds
    // (b = 32768), a one-unit move, which shows in the details around the square only for some
    // residues of V and t: each side takes the first log scale and V for which it does.
    const int width = 44, height = 40, y = 20;
    const look l{100, 0, 0};
    // Only the division k / n in level_settings uses this count, and at level 0 the weight is zero
    // for any positive n. For the shorter side of 40 it is 5.
    const int levels = static_cast<int>(std::log2(std::min(width, height)));
    const tone_settings s = level_settings(l, 0, levels);
    for (int x : {18, 41})
        for (int side : {1, -1}) {
            // Fills the map with v, puts the square of v + d around column x and row y, and builds
            // the pyramid from it. Both results go into the caller's objects, which are
            // overwritten whole.
            auto case_of = [&](int v, int d, pyramid& p, std::vector<int16_t>& map) {
                map.assign(width * height, static_cast<int16_t>(v));
                for (int yy = y - 1; yy <= y + 1; ++yy)
                    for (int xx = x - 1; xx <= x + 1; ++xx)
                        map[yy * width + xx] = static_cast<int16_t>(v + d);
                p = build_pyramid(map, width, height);
            };
            // Whether rebuilding changes a detail outside the square, whose own bands lie around V + d.
            auto shows = [&](float scale, int v) {
                // The scale has to be set before the threshold is read, as the threshold follows
                // from it. The call leaves this scale in the shared state when it returns.
                lb1_set_log_values(scale, 0.0f);
                const int t = lb1_band_threshold(s);
                pyramid p;
                std::vector<int16_t> map;
                case_of(v, side * (t + 1), p, map);
                const std::vector<int16_t> expected = expected_level(p, map, 0, s, scale);
                // Starts from the untouched detail and takes over the reference's values inside
                // the square. What still differs must then lie outside it, in windows centred on V
                // that see the square only as a neighbour.
                std::vector<int16_t> plain = detail_of(p, 0);
                for (int yy = y - 1; yy <= y + 1; ++yy)
                    for (int xx = x - 1; xx <= x + 1; ++xx)
                        plain[yy * width + xx] = expected[yy * width + xx];
                return plain != expected;
            };
            float scale = 7000.0f;
            int v = 0;
            // Tries v from 0 to 15 at scale 7000, then the same at 7001, and so on. At most 16 *
            // 16 = 256 pairs are tried, and the loop stops at the first that shows a change.
            while (scale < 7016.0f && !shows(scale, v))
                if (++v == 16)
                    v = 0, scale += 1.0f;
            // An exhausted search fails here. Without a pair that shows the difference, the
            // comparisons below could not tell an edge test that is off by one from a correct one.
            ASSERT_LT(scale, 7016.0f) << "column " << x << ", side " << side;
            lb1_set_log_values(scale, 0.0f);
            // Read again for the scale that was found, since a change in the scale can move the
            // threshold by a unit.
            const int t = lb1_band_threshold(s);
            for (int d : {side * t, side * (t + 1)}) {
                pyramid p;
                std::vector<int16_t> map;
                case_of(v, d, p, map);
                const std::vector<int16_t> expected = expected_level(p, map, 0, s, scale);
                // On the edge the reference itself must leave every coefficient alone. This
                // confirms that t is the last value inside the band, so the step to t + 1 really
                // crosses it.
                if (d == side * t) {
                    ASSERT_EQ(expected, detail_of(p, 0)) << "column " << x << ", offset " << d;
                }
                ASSERT_EQ(engine_level(p, map, 0, s, 1), expected) << "column " << x << ", offset " << d;
                // The same map also goes through the route for all levels at once, so both entry
                // points have to agree on the edge.
                all_levels a = levels_of(p, l);
                std::vector<int16_t> scratch(p.values.size());
                ASSERT_TRUE(lb1_remap_direct_levels(width, height, p.n + 1, a.levels.data(), 1, scratch.data(),
                    scratch.size(), map.data()));
                ASSERT_EQ(a.details[0], expected) << "column " << x << ", offset " << d << ", all levels";
            }
        }
}

TEST_F(Lb1RemapDirect, SmallImagesStayOnTheCallingThread)
{
    // That is 16256 pixels against 16384.
    const int width = 127, height = 128;  // one pixel short of 128 x 128
    const std::vector<int16_t> map = test_map(width, height, 8u);
    const pyramid p = build_pyramid(map, width, height);
    lb1_set_log_values(7000.0f, 0.0f);
    const tone_settings s = level_settings({50, 0, 20}, 1, p.n);
    const long before = engine_threads_started();
    EXPECT_EQ(engine_level(p, map, 1, s, 8), expected_level(p, map, 1, s, 7000.0f));
    // Eight threads were allowed and none may have started. The counter is needed because equal
    // output would not show where the work ran. The reference runs in the same interval, so it
    // must not start threads either.
    EXPECT_EQ(engine_threads_started(), before);
}

// ---- Whole runs -------------------------------------------------------------------------------

std::vector<uint8_t> scene_rgb(int width, int height)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    uint32_t noise = 4242;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            // The ramp runs from 5 to just under 235, leaving the brightest and darkest values to
            // the block and the hole.
            int base = 5 + 230 * x / width;
            if (x > width / 2 && y < height / 3)
                base = 252;
            if (x < width / 4 && y > height / 2)
                base = 2;
            for (int c = 0; c < 3; ++c) {
                // The raised channel changes every 6 rows and returns after 18, so the scene has
                // colour in all three channels and not just grey levels.
                const int tint = c == (y / 6) % 3 ? 20 : -8;
                // Shifting by 16 + c gives each channel its own noise from one draw, between -3
                // and 3. The clamp is needed at both ends: 252 + 20 + 3 is 275 and 2 - 8 - 3 is
                // -9.
                rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>(
                    std::clamp(base + tint + static_cast<int>((noise >> (16 + c)) % 7) - 3, 0, 255));
            }
        }
    return rgb;
}

TEST_F(Lb1RemapDirect, LogMapRowsOnWorkersAreTheSame)
{
    // 401 * 330 is 132330 pixels, just above the 131072 that two bands of 65536 need.
    const int width = 401, height = 330;  // two histogram bands of at least 65536 pixels
    const std::vector<uint8_t> rgb = scene_rgb(width, height);
    std::vector<uint16_t> rgb16(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb16[i] = static_cast<uint16_t>(rgb[i] * 257 + i % 200);
    for (int bits : {8, 16}) {
        const image_desc d{width, height, 3, bits, 8, 3 * width, 3 * width, 0, 0, 0};
        const void* input = bits == 8 ? static_cast<const void*>(rgb.data()) : rgb16.data();
        std::vector<int16_t> one(static_cast<size_t>(width) * height);
        // A run leaves its own scale and center behind, as the read below shows. Each run
        // therefore starts from the initial values again, so none can inherit a result from the
        // one before.
        lb1_set_log_values(kLb1InitialLogScale, kLb1InitialLogCenter);
        ASSERT_EQ(lb1_log_luminance(d, input, one.data()), height);
        float scale = 0, center = 0;
        lb1_log_values(&scale, &center);
        for (int threads : {2, 3, 8}) {
            for (int succeed : {-1, 0, 1}) {  // -1: every worker starts
                // Both outputs start at 99, so a row that no worker wrote shows up as a difference
                // from the single-thread map.
                std::vector<int16_t> banded(one.size(), 99), copy(one.size(), 99);
                lb1_set_log_values(kLb1InitialLogScale, kLb1InitialLogCenter);
                const long before = engine_threads_started();
                if (succeed < 0) {
                    ASSERT_EQ(lb1_log_luminance_threads(d, input, banded.data(), threads, copy.data()), height);
                    // Histogram, scale and map in one fan-out of a worker each.
                    EXPECT_EQ(engine_threads_started() - before, threads) << bits << " bits";
                } else {
                    ThreadStartFailure failure(succeed, -1);
                    ASSERT_EQ(lb1_log_luminance_threads(d, input, banded.data(), threads, copy.data()), height);
                }
                EXPECT_EQ(banded, one) << bits << " bits, " << threads << " threads, " << succeed;
                EXPECT_EQ(copy, one) << bits << " bits, " << threads << " threads, " << succeed;
                float s = 0, c = 0;
                lb1_log_values(&s, &c);
                // Compared for exact equality: later steps divide by the scale, so even a last-bit
                // difference from adding up bands in another order could change pixels.
                EXPECT_EQ(s, scale);
                EXPECT_EQ(c, center);
            }
        }
    }
}

TEST_F(Lb1RemapDirect, ExpansionRowsMatchTheWholeExpansion)
{
    struct {
        int width, height, panorama;
    } cases[] = {{9, 7, 0}, {10, 8, 1}, {33, 16, 0}, {1, 5, 0}, {6, 1, 1}};
    for (const auto& c : cases) {
        // The coarse level has half the size rounded up: 9 gives 5, 10 gives 5 and 1 stays 1.
        // lb1_expand_rows refuses other sizes, as the last check of this test shows.
        const int cw = c.width / 2 + c.width % 2, ch = c.height / 2 + c.height % 2;
        const std::vector<int16_t> coarse = test_map(cw, ch, 3u + c.width);
        std::vector<int16_t> whole(static_cast<size_t>(c.width) * c.height), banded(whole.size(), 7);
        ASSERT_EQ(lb1_expand(c.width, c.height, cw, ch, c.panorama, coarse.data(), whole.data()), c.height);
        // Bands of 3 rows and a last short one, in reverse order.
        for (int first = (c.height - 1) / 3 * 3; first >= 0; first -= 3)
            EXPECT_EQ(
                lb1_expand_rows(c.width, c.height, cw, ch, c.panorama, coarse.data(), first, first + 3, banded.data()),
                std::min(3, c.height - first));
        // For a height of 7 the bands started at rows 6, 3 and 0. The first asked for rows 6 to 8
        // and was cut to the single row that exists. Reverse order shows that no band needs the
        // rows above it to be expanded already.
        EXPECT_EQ(banded, whole) << c.width << " x " << c.height;
    }
    std::vector<int16_t> out(20);
    // The row range 0 to 4 and the coarse height of 2 both fit a height of 4, so only the width
    // can cause the refusal.
    EXPECT_EQ(lb1_expand_rows(5, 4, 2, 2, 0, out.data(), 0, 4, out.data()), -1);  // 2 is not ceil(5 / 2)
}

TEST_F(Lb1RemapDirect, ClipStretchInBandsIsTheSame)
{
    // 132000 pixels, again just over twice 65536.
    const int width = 300, height = 440;  // two histogram bands
    std::vector<uint16_t> plane(static_cast<size_t>(width) * height);
    uint32_t noise = 77;
    for (auto& v : plane) {
        noise = noise * 1103515245u + 12345u;
        // Values lie between 3000 and 52999, away from both ends of the range, so a stretch has
        // room to move them.
        v = static_cast<uint16_t>((noise >> 9) % 50000 + 3000);
    }
    const image_desc d{width, height, 3, 8, 8, 3 * width, 3 * width, 0, 0, 0};
    struct {
        float white, black;
    } clips[] = {{0.6f, 0.25f}, {5, 0}, {0, 3}, {60, 50}};  // the last: no range (-5)
    for (const auto& c : clips) {
        tone_settings s{};
        s[3] = c.white, s[4] = c.black;
        // The stretch works in place, so every run gets its own copy of the plane.
        std::vector<uint16_t> one = plane;
        const int32_t code = lb1_map_scaling(d, &s, one.data());
        for (int threads : {2, 3, 8}) {
            std::vector<uint16_t> banded = plane;
            EXPECT_EQ(lb1_map_scaling_threads(d, &s, banded.data(), threads), code);
            // Checked for the failing clips too: a run that returns an error must leave the plane
            // in the same state at every thread count.
            EXPECT_EQ(banded, one) << c.white << ", " << c.black << ", " << threads << " threads";
        }
        if (c.white == 60) {
            // White 60 and black 50 together clip more than everything. Fixing the code here keeps
            // the test from passing when both routes agree on the wrong result.
            EXPECT_EQ(code, -5);
        }
    }
}

TEST_F(Lb1RemapDirect, WholeRunsAreTheSameForEveryThreadCount)
{
    const int width = 181, height = 150;
    const std::vector<uint8_t> rgb = scene_rgb(width, height);
    const image_desc d{width, height, 3, 8, 8, 3 * width, 3 * width, 0, 0, 0};
    auto run = [&](int threads) {
        // The settings go in through a non-const pointer, so each run builds its own instead of
        // sharing one array.
        tone_settings s{};
        s[0] = 50, s[1] = 0, s[2] = 20, s[3] = 0.6f, s[4] = 0.25f, s[10] = -1;
        const optimParam options{threads, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
        std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
        EXPECT_EQ(lb1_tone_map(&d, &options, nullptr, &s, 0, nullptr, rgb.data(), 0, out.data()), height);
        return out;
    };
    const std::vector<uint8_t> one = run(1);
    // The counts go well past the number of bands an image of 181 x 150 is likely to fill, so runs
    // with idle workers are covered too.
    for (int threads : {2, 3, 8, 15, 40})
        EXPECT_EQ(run(threads), one) << threads << " threads";
}

// The whole run composed from its steps on one thread, with the straightforward remapping: log
// map, pyramid, every level's detail remapped, collapse (sums clamped to the full signed range),
// exponentiation, clip stretch and colour output.
std::vector<uint8_t> reference_run(const image_desc& d, const uint8_t* rgb, const tone_settings& look)
{
    const int width = d.width, height = d.height;
    std::vector<int16_t> map(static_cast<size_t>(width) * height);
    EXPECT_EQ(lb1_log_luminance(d, rgb, map.data()), height);
    // The scale and center belong to the map just computed and are used twice below, for the
    // remapping and for undoing the logarithm. They must be read before another run replaces them.
    float scale = 0, center = 0;
    lb1_log_values(&scale, &center);
    pyramid p = build_pyramid(map, width, height);
    // A working copy whose per-level entries are rewritten in the loop. It leaves the loop with
    // the values of the top level, where q is 1, and goes on to the clip stretch and colour output
    // in that state.
    tone_settings s = look;
    std::vector<std::vector<int16_t>> details;
    for (int k = 0; k <= p.n; ++k) {
        const float q = static_cast<float>(std::pow(static_cast<float>(k) / p.n, 5.0));
        s[5] = static_cast<float>(q * s[2] * 0.015);
        s[7] = static_cast<float>(q * (std::pow(2.0, 0.04 * s[2]) - 1));
        details.push_back(detail_of(p, k));
        // Every level is remapped before any is collapsed. This call reads the level's own values
        // from the pyramid, and the collapse below overwrites them.
        reference_remap_level(width, height, p.widths[k], p.heights[k], k, s, scale, 1, map.data(),
            p.values.data() + p.offsets[k], details[k].data());
    }
    // Runs from coarse to fine, because each level adds the expansion of the level above after
    // that one has been rebuilt. The pyramid therefore holds one more level than is remapped:
    // level n + 1 is read as the starting point and never changed.
    for (int k = p.n; k >= 0; --k) {
        std::vector<int16_t> expansion(details[k].size());
        lb1_expand(p.widths[k], p.heights[k], p.widths[k + 1], p.heights[k + 1], 0, p.values.data() + p.offsets[k + 1],
            expansion.data());
        for (size_t i = 0; i < expansion.size(); ++i)
            p.values[p.offsets[k] + i] = static_cast<int16_t>(std::clamp(details[k][i] + expansion[i], -32767, 32767));
    }
    std::vector<uint16_t> plane(map.size());
    for (size_t i = 0; i < plane.size(); ++i) {
        // Undoes the log map: dividing by the scale and adding the center gives the logarithm
        // back. The finest level lies at the start of p.values, so plain pixel indices reach it.
        const float e = static_cast<float>(std::exp(static_cast<double>(p.values[i] / scale + center)));
        // The limit is tested before the cast, since converting a float beyond the range of
        // uint16_t is undefined. A value of 100 becomes 25700, and from 255 upwards the result
        // stays at 65535.
        plane[i] = 257.0f * e >= 65535.0f ? 65535 : static_cast<uint16_t>(257.0f * e);
    }
    // With both clips at zero the stretch is left out altogether, which the "no clips" look in the
    // last test exercises.
    if (s[3] > 0 || s[4] > 0) {
        EXPECT_EQ(lb1_map_scaling(d, &s, plane.data()), height);
    }
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
    EXPECT_EQ(lb1_render_output(d, nullptr, &s, rgb, plane.data(), out.data(), 0.83f), height);
    return out;
}

// Comparing thread counts with each other cannot find an error they all share. This test compares
// with a separately composed run, in which the remapping, collapse and exponentiation do not come
// from the engine's own whole run.
TEST_F(Lb1RemapDirect, WholeRunsMatchTheRunComposedFromItsSteps)
{
    struct {
        int width, height;
    } sizes[] = {{181, 150}, {97, 130}};
    for (auto size : sizes) {
        const std::vector<uint8_t> rgb = scene_rgb(size.width, size.height);
        const image_desc d{size.width, size.height, 3, 8, 8, 3 * size.width, 3 * size.width, 0, 0, 0};
        tone_settings look{};
        look[0] = 50, look[1] = 0, look[2] = 20, look[3] = 0.6f, look[4] = 0.25f, look[8] = 5, look[13] = 10,
        look[10] = -1;
        lb1_set_log_values(kLb1InitialLogScale, kLb1InitialLogCenter);
        const std::vector<uint8_t> expected = reference_run(d, rgb.data(), look);
        for (int threads : {1, 3, 15}) {
            // A fresh copy for each run, because the engine receives a pointer through which it
            // could change the settings.
            tone_settings s = look;
            const optimParam options{threads, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
            std::vector<uint8_t> out(expected.size());
            ASSERT_EQ(lb1_tone_map(&d, &options, nullptr, &s, 0, nullptr, rgb.data(), 0, out.data()), size.height);
            EXPECT_EQ(out, expected) << size.width << " x " << size.height << ", " << threads << " threads";
        }
    }
}

TEST_F(Lb1RemapDirect, WholeRunsOfEverySizeLayoutAndClipMatchTheComposedRun)
{
    // Sizes: the smallest, odd sides, a tall one with many small levels, 301 x 231, whose first
    // reduction (odd rows) has two chunks of rows, and 400 x 330, whose 132000 pixels let two
    // workers (but not three) each count the plane as they write it. Rows may
    // be padded and the first pixel one byte past the buffer's start, as the editor passes them.
    struct {
        int width, height;
        // Counts are chosen per size. For 400 x 330, two shares of 65536 pixels need 131072, which
        // 132000 just covers, while three would need 196608.
        std::vector<int> threadCounts;
    } sizes[] = {{2, 2, {1, 2}}, {5, 3, {1, 3}}, {37, 29, {1, 2, 8}}, {64, 840, {1, 3, 8}}, {301, 231, {1, 4}},
        {400, 330, {1, 2, 3, 15}}};
    struct {
        const char* name;
        // A negative clip keeps the clips that balanced_settings provides. Zero cannot serve as
        // that mark, because it is a real setting that turns the clip off.
        float whiteClip, blackClip;
    } looks[] = {{"Balanced", -1, -1}, {"no clips", 0, 0}, {"white clip only", 2, 0}};
    for (const auto& size : sizes)
        for (const auto& look : looks)
            for (const int padding : {0, 5}) {
                const std::vector<uint8_t> rgb = scene_rgb(size.width, size.height);
                const int stride = 3 * size.width + padding;
                // The extra byte makes room for the shifted start. Padding and the skipped byte
                // hold 0x5A, so a run that ignored the stride would read them as pixels and
                // differ.
                std::vector<uint8_t> buffer(1 + static_cast<size_t>(stride) * size.height, 0x5A);
                uint8_t* input = buffer.data() + 1;
                for (int y = 0; y < size.height; ++y)
                    std::memcpy(input + static_cast<size_t>(y) * stride, &rgb[static_cast<size_t>(y) * 3 * size.width],
                        3 * static_cast<size_t>(size.width));
                // Only the input rows are padded. The output rows stay at 3 * width, so the result
                // can be compared with the expected image as one block.
                const image_desc d{size.width, size.height, 3, 8, 8, stride, 3 * size.width, 0, 0, 0};
                tone_settings s = balanced_settings();
                if (look.whiteClip >= 0)
                    s[3] = look.whiteClip, s[4] = look.blackClip;
                lb1_set_log_values(kLb1InitialLogScale, kLb1InitialLogCenter);
                const std::vector<uint8_t> expected = reference_run(d, input, s);
                for (const int t : size.threadCounts) {
                    // The reference run and each earlier engine run leave their own scale and
                    // center behind, so the initial values are set again before every run.
                    lb1_set_log_values(kLb1InitialLogScale, kLb1InitialLogCenter);
                    tone_settings settings = s;
                    const optimParam options{t, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
                    // Filled with 0xAB so that output bytes the run never writes stand out in the
                    // comparison.
                    std::vector<uint8_t> out(expected.size(), 0xAB);
                    ASSERT_EQ(lb1_tone_map(&d, &options, nullptr, &settings, 0, nullptr, input, 0, out.data()),
                        size.height);
                    EXPECT_EQ(out, expected) << size.width << " x " << size.height << ", " << look.name << ", padding "
                                             << padding << ", " << t << " threads";
                }
            }
    lb1_set_log_values(kLb1InitialLogScale, kLb1InitialLogCenter);
}

}  // namespace
