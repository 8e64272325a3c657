// The gradient-domain method's fast stages against the plain reference of tm_reference.cpp, stage
// by stage and whole, at several thread counts, on synthetic scenes of odd sizes, a real photo made
// small and the Radiance map of the test data.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "engine/api/preset_reader.h"
#include "engine/gradient/radiance_io.h"
#include "engine/gradient/tm20_solve.h"
#include "engine/gradient/tm3_colour.h"
#include "engine/gradient/tm_gradient.h"
#include "engine/gradient/tm_multigrid.h"
#include "engine/gradient/tm_resample.h"
#include "engine/gradient/tm_tone_map.h"
#include "shipped_gradient_look.h"
#include "support/looks.h"
#include "support/photo_io.h"
#include "support/testdata.h"
#include "tm_reference.h"

namespace {

// The 1 has to stay first. The tests below save the single-threaded result in a variable named one
// during the first pass and compare later thread counts with it, so with another order the early
// passes would be compared with an empty result.
constexpr int32_t kThreadCounts[] = {1, 2, 3, 15};

// One pair of lookup tables is handed to the engine and to the reference alike, so a mismatch in a
// test comes from the stage under test and not from two differently built tables. The 256 entries
// suit 8-bit samples; the 16-bit test builds its own larger table.
struct tables {
    float lin[256];
    float exponent[256];
    tables()
    {
        lin_table_build(0, 256, lin);
        exponent_table_build(exponent, -8);
    }
};
const tables& shared_tables()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference
    // for as long as they like.
    static const tables t;
    return t;
}

// The two 3 * w values are the input and output row strides, counted in samples and not in bytes,
// so they stay the same when a test raises outBits to 16.
image_desc rgb8(int32_t w, int32_t h) { return image_desc{w, h, 3, 8, 8, 3 * w, 3 * w, 0, 0, 0}; }
// The stride is 3 * w here too although RGBE takes 4 bytes a pixel, so a buffer for this input
// must be sized as 4 * w * h bytes and not from the stride. The output stays 8-bit, at three bytes
// a pixel.
image_desc rgbe(int32_t w, int32_t h) { return image_desc{w, h, 3, 32, 8, 3 * w, 3 * w, 0, 0, 0}; }

// A bright window in a dark room with texture and colour gradients; `seed` varies the texture.
std::vector<uint8_t> scene(int32_t w, int32_t h, uint32_t seed)
{
    std::vector<uint8_t> px(3 * size_t(w) * h);
    uint32_t state = seed;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // A linear congruential generator modulo 2^32. Unsigned arithmetic wraps by
            // definition, so a seed gives the same picture on every platform. The texture is taken
            // from high bits of the state because the low bits of such a generator repeat after
            // short periods.
            state = state * 1664525u + 1013904223u;
            // The bounds on x are strict. For 37 x 23 the window covers columns 13 to 23 and rows
            // 0 to 10, so it touches the top border but neither side.
            const bool window = x > w / 3 && x < 2 * w / 3 && y < h / 2;
            const int base = window ? 215 : 18;
            // The noise gives 0 to 15 and the 5 x 3 pixel blocks add 0, 6, 12 or 18, so texture
            // runs from 0 to 33.
            const int texture = int((state >> 27) & 15) + ((x / 5 + y / 3) % 4) * 6;
            uint8_t* p = &px[3 * (size_t(y) * w + x)];
            // The clamp matters inside the window. At width 37 the largest red value is 215 + 33 +
            // 35 * 23 / 37 = 269, which the cast alone would wrap to 13, putting black specks into
            // the brightest area.
            p[0] = uint8_t(std::min(255, base + texture + 35 * x / w));
            p[1] = uint8_t(std::min(255, base + texture / 2 + 25 * y / h));
            p[2] = uint8_t(std::min(255, base + (window ? 30 : 4) + texture / 3));
        }
    return px;
}

// An empty px with zero sizes says that the photo could not be read. Callers test px before they
// use w and h.
struct image8 {
    int32_t w, h;
    std::vector<uint8_t> px;
};

// A test photo made small.
image8 photo(const char* relative, int32_t w, int32_t h)
{
    const rgb_image full = read_jpeg(testdata_path(relative));
    if (full.empty())
        return {0, 0, {}};
    // This three-argument resample works on the decoded photo and only prepares the test input. It
    // is not tm_ref::resample, which the resampling tests compare with the engine.
    const rgb_image small = resample(full, w, h);
    return {w, h, small.pixels};
}

// The Radiance map as row-planar RGBE.
std::vector<uint8_t> memorial()
{
    std::vector<uint8_t> bytes(size_t(4) * 484 * 714);
    // The reader's result is compared with the full row count, so a map that was read only in part
    // also gives an empty vector. Callers assert that the vector is not empty before they pass its
    // data on.
    if (lx_io_read_rgbe(484, 714, testdata_path("hdr/memorial.hdr").c_str(), bytes.data()) != 714)
        return {};
    return bytes;
}

// A look that switches on every colour-stage branch the shipped looks leave off.
tone_settings busy_look()
{
    // Slots that are not set below keep the values of the test look, so a change to that look also
    // reaches the tests that use this one.
    tone_settings s = gradient_test_look(0);
    s[0] = 4;    // Luminosity
    s[7] = 14;   // Microsmoothing above 11
    s[8] = 12;   // Gamma code
    s[9] = 30;   // HighlightsSmoothing
    s[10] = 40;  // ShadowsSmoothing
    s[11] = 40;  // ShadowsClipping
    s[12] = -3;  // ColorTemperature
    s[13] = 5;   // SaturationHighlights
    s[14] = -4;  // SaturationShadows
    s[2] = 35;   // ColorSaturation below 40: HSL saturation change
    return s;
}

// First differing float, and how many differ, as a failure message ("" when equal bit for bit).
std::string compare_floats(const float* engine, const float* reference, size_t n)
{
    size_t first = n, count = 0;
    // Comparing the bytes is stricter than == in one way and looser in another: +0 and -0 count as
    // different, while two NaNs with the same bits count as equal. With == a NaN would differ even
    // from its own copy.
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp(&engine[i], &reference[i], sizeof(float)) != 0) {
            if (first == n)
                first = i;
            ++count;
        }
    if (count == 0)
        return "";
    std::ostringstream m;
    // Nine significant digits are enough to tell any two single-precision values apart, so floats
    // that differ in the last bit never print alike.
    m.precision(9);
    m << count << " of " << n << " differ, first at " << first << ": engine " << engine[first] << ", reference "
      << reference[first];
    return m.str();
}

std::string compare_bytes(const uint8_t* engine, const uint8_t* reference, size_t n)
{
    size_t first = n, count = 0, worst = 0;
    for (size_t i = 0; i < n; ++i)
        if (engine[i] != reference[i]) {
            if (first == n)
                first = i;
            ++count;
            // The worst difference is per byte, also for 16-bit samples. A sample of 255 against
            // 256 differs by one, but its low bytes are 255 and 0 and its high bytes 0 and 1, so
            // the message would say 255.
            worst = std::max<size_t>(worst, size_t(std::abs(int(engine[i]) - int(reference[i]))));
        }
    if (count == 0)
        return "";
    std::ostringstream m;
    m << count << " of " << n << " bytes differ (at most by " << worst << "), first at " << first << ": engine "
      << int(engine[first]) << ", reference " << int(reference[first]);
    return m.str();
}

// The engine's gradient stage on a copy of the input (which it overwrites with the pyramid copy).
struct engine_gradient {
    int32_t code;
    std::vector<float> input;  // the pyramid copy it leaves there
    // The divergence: level 0 at the start, followed by the coarser levels when the variable-depth
    // stage ran.
    std::vector<float> output;
    tm_stats stats{};
};

engine_gradient run_engine_gradient(int32_t mode, const image_desc& d, const tone_settings& s, int32_t levels,
    int32_t threads, const void* input, size_t inputBytes, size_t pyramidFloats)
{
    const tables& t = shared_tables();
    engine_gradient r;
    // The buffer first holds the image and then the log-luminance pyramid, so it takes the larger
    // of the two, with the byte count rounded up to whole floats. The 37 x 23 scene has 2553
    // bytes, which is 639 floats, while level 0 of its pyramid alone needs 851.
    r.input.assign(std::max(pyramidFloats, (inputBytes + 3) / 4), 0.0f);
    std::memcpy(r.input.data(), input, inputBytes);
    r.output.assign(pyramidFloats, 0.0f);
    optimParam options{};
    options.threadCount = threads;
    image_desc dd = d;
    // A level count of 0 selects the fixed-depth stage and a positive one the variable-depth
    // stage. This is the rule of variableLevels in tm_ref::gradient_stage, so a test passes one
    // number to both sides.
    r.code = levels > 0 ? tm_gradient_attenuation_levels(mode, &dd, &s, levels, &r.stats, t.exponent, t.lin, &options,
                              nullptr, r.input.data(), r.output.data())
                        : tm_gradient_attenuation(mode, &dd, &s, &r.stats, t.exponent, t.lin, &options, nullptr,
                              r.input.data(), r.output.data());
    return r;
}

void expect_stats_equal(const tm_stats& engine, const tm_stats& reference, const std::string& what)
{
    // Bit for bit across thread counts is checked by the callers; here against the reference.
    const float* e = &engine.meanLuminance;
    // The seven statistics are read as consecutive floats starting at meanLuminance. The names
    // below have to follow the order of the fields in tm_stats; a field put between them would
    // shift the labels and leave the last one unchecked.
    const float* r = &reference.meanLuminance;
    const char* names[] = {"meanLuminance", "maxOverMean", "minLuminance", "logKey", "logKeyLow", "logKeyHigh",
        "logWhite"};
    // Expectations rather than assertions, so one run reports each statistic that differs and not
    // just the first.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(std::memcmp(&e[i], &r[i], sizeof(float)), 0)
            << what << ": " << names[i] << " engine " << e[i] << ", reference " << r[i];
}

// One 8-bit input of the stage tests.
struct case8 {
    const char* name;
    int32_t w, h;
    std::vector<uint8_t> px;
};

const std::vector<case8>& inputs8()
{
    // The scenes and the photo are made once, on the first call, and shared by the tests. A test
    // that needs more cases, such as MultigridSolve, copies the vector first.
    static const std::vector<case8> shared = [] {
        // Later tests pick cases by position (the first and the second), by width (128, 201 and
        // 317) and by the name prefix storm. New cases therefore belong at the end, and changing a
        // size or a name here can silently change what those tests cover.
        std::vector<case8> cases;
        cases.push_back({"scene 37 x 23", 37, 23, scene(37, 23, 1)});
        cases.push_back({"scene 201 x 147", 201, 147, scene(201, 147, 2)});
        cases.push_back({"scene 317 x 263", 317, 263, scene(317, 263, 3)});
        cases.push_back({"scene 128 x 96", 128, 96, scene(128, 96, 4)});
        const image8 p = photo("photos/storm.jpg", 301, 201);
        // Without the photo the list ends after the four synthetic scenes. The tests still run,
        // but in WholeMethodMultigrid the looks Enhanced and Painterly then have no input at all.
        if (!p.px.empty())
            cases.push_back({"storm 301 x 201", p.w, p.h, p.px});
        return cases;
    }();
    return shared;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TEST(TmReference, GradientSteps)
{
    const tables& t = shared_tables();
    for (const case8& c : inputs8())
        for (int32_t panorama : {0, 1}) {
            std::vector<float> H;
            tm_stats st{};
            tm_ref::log_luminance(2, rgb8(c.w, c.h), t.exponent, t.lin, c.px.data(), H, st);
            const std::vector<float> ref = tm_ref::magnitudes(H.data(), c.w, c.h, 0.25f, panorama);
            // The engine overwrites its input with the magnitudes, so it gets a copy of H. H
            // itself is needed again for the divergence below. The two rows of floats are working
            // room shared by both engine calls.
            std::vector<float> engine = H, rows(2 * size_t(c.w));
            tm_gradient_magnitudes(engine.data(), c.w, c.h, 0.25f, panorama, rows.data());
            EXPECT_EQ(compare_floats(engine.data(), ref.data(), ref.size()), "") << c.name << ": magnitudes";
            std::vector<float> phi(H.size());
            // The factors run from 0.5 to 0.6 and repeat every 101 samples. None of the test
            // widths is a multiple of 101, so vertical neighbours differ as well as most
            // horizontal ones, and a factor taken from the wrong row or column changes the result.
            // A constant phi would hide that.
            for (size_t i = 0; i < phi.size(); ++i)
                phi[i] = 0.5f + 0.001f * float(i % 101);
            // The reference has to run first, because the engine call that follows writes the
            // divergence over phi.
            const std::vector<float> div = tm_ref::divergence(phi.data(), H.data(), c.w, c.h);
            tm_divergence(phi.data(), c.w, c.h, H.data(), 0, rows.data());
            EXPECT_EQ(compare_floats(phi.data(), div.data(), div.size()), "") << c.name << ": divergence";
        }
}

TEST(TmReference, GradientStageFixedDepth)
{
    const tables& t = shared_tables();
    for (const case8& c : inputs8())
        for (const tone_settings& s : {gradient_test_look(0), busy_look(), shipped_gradient_look("Enhanced")}) {
            const image_desc d = rgb8(c.w, c.h);
            // The reference takes no thread count here, so one run per image and look serves the
            // whole loop over the thread counts.
            const tm_ref::gradient_result ref = tm_ref::gradient_stage(2, d, s, 0, t.exponent, t.lin, c.px.data());
            const size_t n = size_t(c.w) * c.h;
            engine_gradient one{};
            for (int32_t threads : kThreadCounts) {
                const engine_gradient e =
                    run_engine_gradient(2, d, s, 0, threads, c.px.data(), c.px.size(), ref.levels.total);
                const std::string what = std::string(c.name) + ", " + std::to_string(threads) + " threads";
                ASSERT_GT(e.code, 0) << what;
                expect_stats_equal(e.stats, ref.stats, what);
                EXPECT_EQ(compare_floats(e.input.data(), ref.logPyramid.data(), ref.levels.total), "")
                    << what << ": log-luminance pyramid";
                // The log-luminance pyramid above is compared on all its levels, but the
                // divergence only on the first n floats. With the fixed depth the rest of that
                // buffer has no defined contents to compare.
                EXPECT_EQ(compare_floats(e.output.data(), ref.divergence.data(), n), "") << what << ": divergence";
                if (threads == 1)
                    one = e;
                else
                    EXPECT_EQ(compare_floats(e.output.data(), one.output.data(), n), "") << what << " against 1 thread";
            }
        }
}

// Large enough that the key statistics' histogram is counted in bands on several threads.
TEST(TmReference, GradientStageStatisticsInBands)
{
    const tables& t = shared_tables();
    // 420 x 330 is 138600 pixels, against 83371 for 317 x 263, the largest of the shared inputs.
    // Making this image smaller could take away the case the test is here for without any failure
    // to show it.
    const int32_t w = 420, h = 330;
    const std::vector<uint8_t> px = scene(w, h, 6);
    const image_desc d = rgb8(w, h);
    const tone_settings s = shipped_gradient_look("Enhanced");
    const tm_ref::gradient_result ref = tm_ref::gradient_stage(2, d, s, 0, t.exponent, t.lin, px.data());
    for (int32_t threads : kThreadCounts) {
        const engine_gradient e = run_engine_gradient(2, d, s, 0, threads, px.data(), px.size(), ref.levels.total);
        ASSERT_GT(e.code, 0) << threads << " threads";
        expect_stats_equal(e.stats, ref.stats, std::to_string(threads) + " threads");
    }
}

TEST(TmReference, GradientStageVariableDepth)
{
    const tables& t = shared_tables();
    for (const case8& c : inputs8()) {
        tone_settings s = gradient_test_look(1);
        for (float slot18 : {0.0f, 1.0f}) {
            s[18] = slot18;
            const image_desc d = rgb8(c.w, c.h);
            // The level count comes from the reference's own sizing and goes to both sides, so the
            // two pyramids have the same depth and the offsets in ref.levels also fit the engine's
            // output.
            const int32_t L = tm_ref::level_count(d, s);
            const tm_ref::gradient_result ref = tm_ref::gradient_stage(2, d, s, L, t.exponent, t.lin, c.px.data());
            engine_gradient one{};
            for (int32_t threads : kThreadCounts) {
                const engine_gradient e =
                    run_engine_gradient(2, d, s, L, threads, c.px.data(), c.px.size(), ref.levels.total);
                // Stored before the comparisons, so on the first pass the engine's result is
                // compared with itself and the same code serves all passes.
                if (threads == 1)
                    one = e;
                const std::string what = std::string(c.name) + ", slot 18 " + std::to_string(int(slot18)) + ", " +
                    std::to_string(threads) + " threads";
                ASSERT_GT(e.code, 0) << what;
                expect_stats_equal(e.stats, ref.stats, what);
                // With L = 5 this visits levels 0 to 3, and with L = 1 or 2 only level 0. The
                // coarsest level is left out when there is more than one, since no divergence is
                // defined for it.
                for (int32_t F = 0; F <= std::max(0, L - 2); ++F) {
                    const size_t at = ref.levels.offsets[size_t(F)];
                    const size_t n = size_t(ref.levels.widths[size_t(F)]) * ref.levels.heights[size_t(F)];
                    EXPECT_EQ(compare_floats(e.output.data() + at, ref.divergence.data() + at, n), "")
                        << what << ": divergence of level " << F;
                    EXPECT_EQ(compare_floats(e.output.data() + at, one.output.data() + at, n), "")
                        << what << ": level " << F << " against 1 thread";
                }
            }
        }
    }
}

TEST(TmReference, GradientStagePanorama)
{
    const tables& t = shared_tables();
    tone_settings s = gradient_test_look(0);
    s[15] = 1;
    for (const case8& c : inputs8()) {
        const image_desc d = rgb8(c.w, c.h);
        const tm_ref::gradient_result ref = tm_ref::gradient_stage(2, d, s, 0, t.exponent, t.lin, c.px.data());
        for (int32_t threads : {1, 3}) {
            const engine_gradient e =
                run_engine_gradient(2, d, s, 0, threads, c.px.data(), c.px.size(), ref.levels.total);
            ASSERT_GT(e.code, 0);
            EXPECT_EQ(compare_floats(e.input.data(), ref.logPyramid.data(), ref.levels.total), "")
                << c.name << ": log-luminance pyramid";
            EXPECT_EQ(compare_floats(e.output.data(), ref.divergence.data(), size_t(c.w) * c.h), "")
                << c.name << ", " << threads << " threads: divergence";
        }
    }
}

TEST(TmReference, GradientStageRadiance)
{
    REQUIRE_TESTDATA("hdr/memorial.hdr");
    const std::vector<uint8_t> bytes = memorial();
    ASSERT_FALSE(bytes.empty());
    const tables& t = shared_tables();
    const image_desc d = rgbe(484, 714);
    const tone_settings s = gradient_test_look(0);
    const tm_ref::gradient_result ref = tm_ref::gradient_stage(0, d, s, 0, t.exponent, t.lin, bytes.data());
    for (int32_t threads : kThreadCounts) {
        const engine_gradient e =
            run_engine_gradient(0, d, s, 0, threads, bytes.data(), bytes.size(), ref.levels.total);
        ASSERT_GT(e.code, 0);
        expect_stats_equal(e.stats, ref.stats, "memorial");
        EXPECT_EQ(compare_floats(e.input.data(), ref.logPyramid.data(), ref.levels.total), "") << "log pyramid";
        EXPECT_EQ(compare_floats(e.output.data(), ref.divergence.data(), size_t(484) * 714), "")
            << threads << " threads: divergence";
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// A smooth right-hand side with some structure (the divergence of a real scene where there is one).
std::vector<float> divergence_of(const case8& c, const tone_settings& s, int32_t variableLevels)
{
    // The solver tests start from the reference's divergence and not from the engine's, so an
    // error in the engine's gradient stage cannot show up as a failure of a solver. The result is
    // the whole packed buffer; callers that solve one level cut off its first w * h floats.
    const tables& t = shared_tables();
    return tm_ref::gradient_stage(2, rgb8(c.w, c.h), s, variableLevels, t.exponent, t.lin, c.px.data()).divergence;
}

// Room for the multigrid solver's right-hand-side pyramid, whatever way it lays out its levels.
size_t multigrid_room(int32_t w, int32_t h) { return 2 * size_t(w) * h + 4096; }

// Turns the full size in w and h into the size of the coarsest level. Each halving rounds up, and
// it stops as soon as either side is under 10. For 37 x 23 and L = 3 the steps are 19 x 12 and 10
// x 6, and the third leaves the size alone because 6 is below 10.
void coarse_size(int32_t L, int32_t* w, int32_t* h)
{
    for (int32_t k = 0; k < L; ++k)
        if (*w >= 10 && *h >= 10) {
            *w = *w % 2 + *w / 2;
            *h = *h % 2 + *h / 2;
        }
}

// Adds up the samples of level 0 and of L coarser levels. A level that no longer shrinks still
// counts in full: 37 x 23 with L = 3 gives 851 + 228 + 60 + 60 = 1199. The halving must stay the
// same as in coarse_size, because both results describe one pyramid to the solver.
uint64_t multigrid_samples(int32_t L, int32_t w, int32_t h)
{
    uint64_t total = uint64_t(w) * h;
    for (int32_t k = 0; k < L; ++k) {
        if (w >= 10 && h >= 10) {
            w = w % 2 + w / 2;
            h = h % 2 + h / 2;
        }
        total += uint64_t(w) * h;
    }
    return total;
}

}  // namespace

TEST(TmReference, MultigridSolve)
{
    // Odd and unaligned sizes take the area resampling; 128 x 96 with L = 3 or 5 is aligned. The two
    // larger scenes (one unaligned, one aligned) give the first coarse level two bands or more, so
    // that the banded residual and prolongation chunks meet at band edges. The two tall ones (L = 4
    // unaligned, L = 5 aligned) give 15 threads 30 bands of about 40 rows on level 0 and 15 or 16
    // on level 1, where the restriction's coarse rows are shared out between bands and edges.
    std::vector<case8> cases = inputs8();
    cases.push_back({"scene 1001 x 381", 1001, 381, scene(1001, 381, 5)});
    cases.push_back({"scene 1024 x 384", 1024, 384, scene(1024, 384, 6)});
    cases.push_back({"scene 48 x 1210", 48, 1210, scene(48, 1210, 7)});
    cases.push_back({"scene 64 x 1280", 64, 1280, scene(64, 1280, 8)});
    for (const case8& c : cases)
        for (int32_t panorama : {0, 1}) {
            tone_settings s = gradient_test_look(0);
            s[15] = float(panorama);
            const std::vector<float> f = divergence_of(c, s, 0);
            const int32_t L = tm_ref::level_count(rgb8(c.w, c.h), s);
            // Level 0 alone goes on. The solver makes its own coarser right-hand sides, and the
            // rest of the fixed-depth divergence buffer carries nothing useful.
            const std::vector<float> f0(f.begin(), f.begin() + size_t(c.w) * c.h);
            const std::vector<float> ref = tm_ref::multigrid_solve(c.w, c.h, L, panorama, f0, {});
            int32_t cw = c.w, ch = c.h;
            coarse_size(L, &cw, &ch);
            // About twice level 0, where repeated halving in both directions needs about 4/3 of
            // it. The added 4096 floats cover small images, whose levels round up and stop
            // shrinking: 37 x 23 gets 5798 floats.
            const size_t room = multigrid_room(c.w, c.h);
            for (int32_t threads : kThreadCounts)
                // The solution pyramid in memory of its own, or built in front of the right-hand side
                // over whatever that room held.
                for (bool inFront : {false, true}) {
                    // Counted in floats here and turned into bytes for the solver's offset
                    // argument. An offset of 0 selects the solution pyramid in memory of its own.
                    const size_t front = inFront ? room : 0;
                    // The area in front is filled with NaN, which spreads through arithmetic. If
                    // the solver used a sample there before writing it, the NaN would reach the
                    // solution and the comparison would fail. The right-hand side's own area is
                    // cleared on the next line.
                    std::vector<float> plane(front + room, inFront ? std::nanf("") : 0.0f);
                    std::fill(plane.begin() + ptrdiff_t(front), plane.end(), 0.0f);
                    std::copy(f0.begin(), f0.end(), plane.begin() + ptrdiff_t(front));
                    optimParam options{};
                    options.threadCount = threads;
                    const image_desc d = rgb8(c.w, c.h);
                    ASSERT_EQ(tm_multigrid_solve(&d, cw, ch, multigrid_samples(L, c.w, c.h), front * sizeof(float), L,
                                  &s, &options, nullptr, nullptr, plane.data()),
                        c.h);
                    // In both arrangements the solution is read where the right-hand side was, at
                    // front, and not from the start of the area before it.
                    EXPECT_EQ(compare_floats(plane.data() + front, ref.data(), f0.size()), "")
                        << c.name << ", L " << L << ", panorama " << panorama << ", " << threads << " threads"
                        << (inFront ? ", in front" : "");
                }
        }
}

TEST(TmReference, MultigridSolveFromAGuess)
{
    // Resize modes 1 and 100: one V-cycle from the guess in plane, right-hand side rhsOffset bytes on.
    for (const case8& c : inputs8()) {
        const tone_settings s = gradient_test_look(0);
        const std::vector<float> f = divergence_of(c, s, 0);
        const size_t n = size_t(c.w) * c.h;
        std::vector<float> guess(n);
        // The guess runs from -0.48 to 0.48 in log luminance. The cast to int has to come before
        // the subtraction: i % 97 is unsigned, so taking 48 from a smaller remainder would wrap to
        // a huge number.
        for (size_t i = 0; i < n; ++i)
            guess[i] = 0.01f * float(int(i % 97) - 48);
        // A fixed depth instead of the one from level_count. It takes 37 x 23 down to 10 x 6, and
        // the same L goes to the reference, the coarse size and the sample count, which have to
        // agree.
        const int32_t L = 2;
        const std::vector<float> ref =
            tm_ref::multigrid_solve(c.w, c.h, L, 0, std::vector<float>(f.begin(), f.begin() + n), guess);
        int32_t cw = c.w, ch = c.h;
        coarse_size(L, &cw, &ch);
        const size_t room = multigrid_room(c.w, c.h);
        for (int32_t resizeMode : {1, 100})
            for (int32_t threads : kThreadCounts) {
                // Two areas of equal size: the guess at the start of the first, the right-hand
                // side at the start of the second. Both are filled again on every pass because the
                // solver writes into this memory.
                std::vector<float> plane(2 * room, 0.0f);
                std::copy(guess.begin(), guess.end(), plane.begin());
                std::copy(f.begin(), f.begin() + ptrdiff_t(n), plane.begin() + ptrdiff_t(room));
                optimParam options{};
                options.threadCount = threads;
                options.resizeMode = resizeMode;
                const image_desc d = rgb8(c.w, c.h);
                ASSERT_EQ(tm_multigrid_solve(&d, cw, ch, multigrid_samples(L, c.w, c.h), room * sizeof(float), L, &s,
                              &options, nullptr, nullptr, plane.data()),
                    c.h);
                // The result replaces the right-hand side in the second area; it is not written
                // over the guess. Both resize modes are held to the one reference, so they have to
                // give the same bits.
                EXPECT_EQ(compare_floats(plane.data() + room, ref.data(), n), "")
                    << c.name << ", resize mode " << resizeMode << ", " << threads << " threads";
            }
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// Whether the engine's per-level thread decision makes any level of this solve sum its dot products
// in worker chunks.
bool any_level_threaded(int32_t w, int32_t h, int32_t levels, int32_t threads)
{
    if (threads < 2)
        return false;
    const tm_ref::level_sizes lv = tm_ref::cg_levels(w, h, levels);
    // The division drops the remainder, so a level needs at least 81 rows per worker: 162 rows for
    // two threads, 243 for three and 1215 for fifteen. Of the shared inputs only the ones with 263
    // and 201 rows reach that with two threads, and only the first with three. The limit has to
    // follow the engine's, or the reference would add its sums in another order.
    for (int32_t l = 0; l < levels; ++l)
        if (lv.heights[size_t(l)] / threads > 80)
            return true;
    return false;
}

}  // namespace

TEST(TmReference, ConjugateGradientSolve)
{
    // With one thread the dot products are plain sums in index order: the reference gives the same
    // bits. With workers they are per-worker chunk sums added in worker order, which the reference
    // also follows; against the plain sums the solution then agrees within the solver's tolerance.
    for (const case8& c : inputs8())
        for (int32_t panorama : {0, 1}) {
            tone_settings s = gradient_test_look(1);
            s[15] = float(panorama);
            s[17] = -10;  // a short cap (16 iterations) keeps the test fast
            const int32_t L = tm_ref::level_count(rgb8(c.w, c.h), s);
            std::vector<float> pyramid = divergence_of(c, s, L);
            // One less than the level count, which matches the divergence levels 0 to L - 2 that
            // the gradient stage leaves. With L = 1 it becomes 0, and the solver still handles
            // level 0.
            const int32_t levels = std::max(0, L - 1);
            // The conjugate-gradient pyramid halves by its own rule and can need more floats than
            // the gradient stage's buffer. The missing tail is filled with zeros, and the maximum
            // keeps a longer buffer from being cut.
            pyramid.resize(std::max(pyramid.size(), tm_ref::cg_levels(c.w, c.h, levels).total), 0.0f);
            const std::vector<float> plain = tm_ref::cg_pyramid_solve(c.w, c.h, levels, s, 0, 1, pyramid);
            for (int32_t threads : kThreadCounts) {
                const bool chunked = any_level_threaded(c.w, c.h, levels, threads);
                const std::vector<float> ref =
                    chunked ? tm_ref::cg_pyramid_solve(c.w, c.h, levels, s, 0, threads, pyramid) : plain;
                // The solver writes over its right-hand sides, so every thread count starts from a
                // fresh copy.
                std::vector<float> engine = pyramid;
                optimParam options{};
                options.threadCount = threads;
                const image_desc d = rgb8(c.w, c.h);
                ASSERT_EQ(tm20_pyramid_solve(&d, levels, &s, &options, nullptr, engine.data()), 1);
                const size_t n = size_t(c.w) * c.h;
                const std::string what = std::string(c.name) + ", panorama " + std::to_string(panorama) + ", " +
                    std::to_string(threads) + " threads";
                EXPECT_EQ(compare_floats(engine.data(), ref.data(), n), "") << what;
                if (!chunked) {
                    EXPECT_EQ(compare_floats(engine.data(), plain.data(), n), "") << what;
                }
                // Both planes hold exp(u), so the logarithm brings back the solved values. A limit
                // of 0.01 there allows about one per cent of difference in luminance, which leaves
                // room for sums rounded in another order but not for a wrong solution.
                double worst = 0;
                for (size_t i = 0; i < n; ++i)
                    worst = std::max(worst, std::fabs(std::log(double(engine[i])) - std::log(double(plain[i]))));
                EXPECT_LT(worst, 1e-2) << what << ": log luminance against the plain sums";
            }
        }
}

// ---------------------------------------------------------------------------------------------

namespace {

// A luminance plane as a solver leaves it: exp of a smooth field with a few values above 5.
std::vector<float> luminance_plane(int32_t w, int32_t h, uint32_t seed)
{
    std::vector<float> plane(size_t(w) * h);
    uint32_t state = seed;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            // Between -2 and 2 before the noise is added. With the noise the luminance stays
            // between about 0.14 and 10.
            const float smooth = std::sin(x * 0.05f) + std::cos(y * 0.07f);
            // The shift leaves 24 bits, which a float holds exactly, so the quotient is at least 0
            // and below 1 and the noise at least 0 and below 0.3. Keeping all 32 bits would round
            // the largest states up to 1.
            plane[size_t(y) * w + x] = std::exp(smooth + float(state >> 8) / float(1 << 24) * 0.3f);
        }
    // Ensures one value above 5 even in a plane too small for the sine and cosine to peak
    // together.
    plane[size_t(w) * h / 3] = 9.0f;
    return plane;
}

}  // namespace

TEST(TmReference, LuminanceNormalisation)
{
    struct clip {
        float white, black;
    };
    // The pairs cover equal settings, no clipping at either end, fractions, large values, and one
    // end clipped much more than the other.
    for (const clip k : {clip{1, 1}, clip{0, 0}, clip{0.3f, 1.5f}, clip{12, 20}, clip{5, 0.1f}})
        for (int32_t threads : kThreadCounts) {
            const int32_t w = 233, h = 171;
            tone_settings s = gradient_test_look(0);
            s[3] = k.white;
            s[4] = k.black;
            // Both sides normalise in place, so each gets its own copy of the same plane.
            std::vector<float> ref = luminance_plane(w, h, 7);
            std::vector<float> engine = ref;
            const image_desc d = rgb8(w, h);
            // The row count also rules out the -5 of an empty range, so a pair of settings that
            // left nothing to stretch would stop the test here.
            ASSERT_EQ(tm_ref::normalize_luminance(w, h, s, ref), h);
            ASSERT_EQ(tm_normalize_luminance(&d, &s, engine.data(), threads), h);
            EXPECT_EQ(compare_floats(engine.data(), ref.data(), ref.size()), "")
                << "white " << k.white << ", black " << k.black << ", " << threads << " threads";
        }
}

TEST(TmReference, ColourStage)
{
    const tables& t = shared_tables();
    struct variant {
        const char* name;
        tone_settings s;
        int32_t outBits, bgr, layout;
    };
    tone_settings linear = busy_look();
    linear[8] = -25;
    tone_settings plain = gradient_test_look(0);
    const std::vector<variant> variants = {
        {"plain", plain, 8, 0, 0},
        {"busy", busy_look(), 8, 0, 0},
        {"busy, blue first", busy_look(), 8, 1, 0},
        {"busy, planar", busy_look(), 8, 0, 3},
        {"busy, 16-bit", busy_look(), 16, 0, 0},
        {"linear", linear, 8, 0, 0},
        {"Enhanced", shipped_gradient_look("Enhanced"), 8, 0, 0},
        {"Surreal", shipped_gradient_look("Surreal"), 8, 0, 0},
    };
    for (const case8& c : inputs8()) {
        if (c.w == 128 || c.w == 317)
            continue;  // the odd sizes and the photo suffice here
        // Only the statistics of this result are used. They come from the plain look for all
        // variants, which does no harm because the reference and the engine get the same ones.
        const tm_ref::gradient_result g =
            tm_ref::gradient_stage(2, rgb8(c.w, c.h), plain, 0, t.exponent, t.lin, c.px.data());
        const std::vector<float> raw = luminance_plane(c.w, c.h, 11);
        for (const variant& v : variants) {
            image_desc d = rgb8(c.w, c.h);
            d.outBits = v.outBits;
            d.bgr = v.bgr;
            d.layout = v.layout;
            std::vector<float> normalised = raw;
            // The reference's colour stage expects a luminance that is already clipped and
            // stretched, while calc_tm3 is given the raw plane and normalises it itself. Passing
            // it the normalised plane would apply the stretch twice. Slots 3 and 4 of each variant
            // come into play here, so this is done per variant.
            ASSERT_EQ(tm_ref::normalize_luminance(c.w, c.h, v.s, normalised), c.h);
            const size_t bytes = size_t(3) * c.w * c.h * (v.outBits / 8);
            std::vector<uint8_t> ref(bytes, 0);
            tm_ref::colour(2, d, v.s, g.stats, t.exponent, t.lin, c.px.data(), normalised, ref.data());
            std::vector<uint8_t> one;
            for (int32_t threads : kThreadCounts) {
                // Copied on each pass because the engine changes the luminance plane while it
                // works.
                std::vector<float> luminance = raw;
                std::vector<uint8_t> out(bytes, 0);
                std::vector<uint8_t> input = c.px;  // the planar rearrangement uses it as scratch
                // Planar 8-bit output is as large as the input, but 16-bit output needs twice the
                // bytes. The buffer grows to the larger size, so it has room for a whole output
                // image.
                input.resize(std::max(input.size(), bytes));
                optimParam options{};
                options.threadCount = threads;
                ASSERT_GT(calc_tm3(2, &d, &v.s, &g.stats, t.exponent, t.lin, &options, nullptr, input.data(),
                              luminance.data(), out.data()),
                    0);
                EXPECT_EQ(compare_bytes(out.data(), ref.data(), bytes), "")
                    << c.name << ", " << v.name << ", " << threads << " threads";
                if (threads == 1)
                    one = out;
                else
                    EXPECT_EQ(compare_bytes(out.data(), one.data(), bytes), "")
                        << c.name << ", " << v.name << ", " << threads << " threads against 1";
            }
        }
    }
}

// 16-bit input whose colours come in families alike in their low bytes (or with two channels
// swapped), repeated along the rows: pixels of one colour may share their colour terms, and pixels
// of different colours never may.
TEST(TmReference, ColourStageSixteenBitRepeatedColours)
{
    const tables& t = shared_tables();
    // Static because 65536 floats are 256 KiB, a lot for a stack frame. The table needs an entry
    // for every 16-bit sample; the shared one with 256 entries would be read past its end.
    static float lin16[65536];
    lin_table_build(0, 65536, lin16);
    const int32_t w = 97, h = 41;
    const case8& scene8 = inputs8().front();
    // Just a source of plausible statistics. The 8-bit scene has nothing else to do with the
    // 16-bit pixels below, and both sides receive the same values.
    const tm_ref::gradient_result g = tm_ref::gradient_stage(2, rgb8(scene8.w, scene8.h), gradient_test_look(0), 0,
        t.exponent, t.lin, scene8.px.data());
    // The added amounts are multiples of 256 and leave the low byte alone: 1000 is 0x03E8 and 1256
    // is 0x04E8. An engine that recognised repeated colours by their low bytes, or without regard
    // to channel order, would give one family the colour of another. Black, white and a grey are
    // included as colours without saturation.
    const uint16_t family[][3] = {{1000, 20000, 3000}, {1000 + 256, 20000, 3000}, {1000, 20000 + 512, 3000},
        {1000, 20000, 3000 + 768}, {20000, 1000, 3000}, {3000, 20000, 1000}, {40000, 40000, 40000},
        {40000 + 256, 40000, 40000}, {0, 0, 0}, {65535, 65535, 65535}, {7, 60000, 123}, {7 + 4096, 60000, 123}};
    const int32_t families = int32_t(std::size(family));
    std::vector<uint16_t> px(size_t(3) * w * h);
    // Each colour covers two neighbouring pixels and then gives way to the next family, so both
    // repeated and changed colours occur all along a row. Row 0 runs 0, 0, 1, 1, 2, 2 and starts
    // again at column 24; each row starts one family later than the row above.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                px[(size_t(y) * w + x) * 3 + k] = family[(x / 2 + y) % families][k];
    const std::vector<float> raw = luminance_plane(w, h, 5);
    for (const tone_settings& look : {busy_look(), shipped_gradient_look("Enhanced")}) {
        image_desc d{w, h, 3, 16, 8, 3 * w, 3 * w, 0, 0, 0};
        std::vector<float> normalised = raw;
        ASSERT_EQ(tm_ref::normalize_luminance(w, h, look, normalised), h);
        const size_t bytes = size_t(3) * w * h;
        std::vector<uint8_t> ref(bytes, 0);
        tm_ref::colour(1, d, look, g.stats, t.exponent, lin16, px.data(), normalised, ref.data());
        for (int32_t threads : kThreadCounts) {
            std::vector<float> luminance = raw;
            std::vector<uint8_t> out(bytes, 0);
            optimParam options{};
            options.threadCount = threads;
            ASSERT_GT(calc_tm3(1, &d, &look, &g.stats, t.exponent, lin16, &options, nullptr, px.data(),
                          luminance.data(), out.data()),
                0);
            EXPECT_EQ(compare_bytes(out.data(), ref.data(), bytes), "") << threads << " threads";
        }
    }
}

TEST(TmReference, ColourStageRadiance)
{
    REQUIRE_TESTDATA("hdr/memorial.hdr");
    const std::vector<uint8_t> bytes = memorial();
    ASSERT_FALSE(bytes.empty());
    const tables& t = shared_tables();
    const image_desc d = rgbe(484, 714);
    {
        // The plain look's colours are covered by the whole method on the same file.
        const tone_settings s = busy_look();
        const tm_ref::gradient_result g = tm_ref::gradient_stage(0, d, s, 0, t.exponent, t.lin, bytes.data());
        // A synthetic plane instead of a solved one, which keeps the solvers out of this test. Its
        // size has to match the map, since each output pixel takes its luminance from the same
        // position.
        const std::vector<float> raw = luminance_plane(484, 714, 5);
        std::vector<float> normalised = raw;
        ASSERT_EQ(tm_ref::normalize_luminance(484, 714, s, normalised), 714);
        std::vector<uint8_t> ref(size_t(3) * 484 * 714, 0);
        tm_ref::colour(0, d, s, g.stats, t.exponent, t.lin, bytes.data(), normalised, ref.data());
        for (int32_t threads : kThreadCounts) {
            std::vector<float> luminance = raw;
            std::vector<uint8_t> out(ref.size(), 0);
            optimParam options{};
            options.threadCount = threads;
            ASSERT_GT(calc_tm3(0, &d, &s, &g.stats, t.exponent, t.lin, &options, nullptr, bytes.data(),
                          luminance.data(), out.data()),
                0);
            EXPECT_EQ(compare_bytes(out.data(), ref.data(), ref.size()), "") << threads << " threads";
        }
    }
}

// ---------------------------------------------------------------------------------------------

TEST(TmReference, Expand)
{
    for (const case8& c : inputs8())
        for (int32_t panorama : {0, 1}) {
            // Odd sizes round up, so 37 x 23 comes from 19 x 12. The last fine column and row of
            // an odd image then still have a coarse sample of their own.
            const int32_t e = c.w % 2 + c.w / 2, d = c.h % 2 + c.h / 2;
            const std::vector<float> coarse = luminance_plane(e, d, 3);
            const std::vector<float> fine = tm_ref::expand2(c.w, c.h, e, d, panorama, coarse);
            std::vector<float> out(size_t(c.w) * c.h, 0.0f);
            ASSERT_EQ(tm_expand2(c.w, c.h, e, d, panorama, coarse.data(), out.data()), c.h);
            EXPECT_EQ(compare_floats(out.data(), fine.data(), out.size()), "") << c.name << ", panorama " << panorama;
        }
}

namespace {

// Strides are passed in samples and the sizes round up: 37 x 23 becomes 19 x 12, or 684 bytes. The
// reference function below must use the same sizes and strides, because the test compares the two
// buffers byte by byte over their full length.
std::vector<uint8_t> engine_half_size(const case8& c)
{
    const int32_t e = c.w % 2 + c.w / 2, d = c.h % 2 + c.h / 2;
    std::vector<uint8_t> out(size_t(3) * e * d, 0);
    tm_resample(c.w, c.h, 3 * c.w, e, d, 3 * e, 3, kSample8, c.px.data(), out.data());
    return out;
}

std::vector<uint8_t> reference_half_size(const case8& c)
{
    const int32_t e = c.w % 2 + c.w / 2, d = c.h % 2 + c.h / 2;
    std::vector<uint8_t> out(size_t(3) * e * d, 0);
    tm_ref::resample(c.w, c.h, 3 * c.w, e, d, 3 * e, 3, 8, c.px.data(), out.data(), shared_tables().exponent);
    return out;
}

}  // namespace

TEST(TmReference, ResampleEightBit)
{
    for (const case8& c : inputs8()) {
        const std::vector<uint8_t> engine = engine_half_size(c), ref = reference_half_size(c);
        EXPECT_EQ(compare_bytes(engine.data(), ref.data(), ref.size()), "") << c.name;
    }
}

TEST(TmReference, ResampleRadiance)
{
    REQUIRE_TESTDATA("hdr/memorial.hdr");
    const std::vector<uint8_t> bytes = memorial();
    ASSERT_FALSE(bytes.empty());
    const tables& t = shared_tables();
    // Exactly half of 484 x 714. Both sides are even, so no rounding is involved here, unlike in
    // the 8-bit cases.
    const int32_t e = 242, d = 357;
    // Four bytes a pixel, as RGBE stores them, although the strides below are still given as three
    // samples a pixel.
    std::vector<uint8_t> ref(size_t(4) * e * d, 0), engine(ref.size(), 0);
    tm_ref::resample(484, 714, 3 * 484, e, d, 3 * e, 3, 32, bytes.data(), ref.data(), t.exponent);
    tm_resample(484, 714, 3 * 484, e, d, 3 * e, 3, kSampleRgbe, bytes.data(), engine.data());
    EXPECT_EQ(compare_bytes(engine.data(), ref.data(), ref.size()), "");
}

// ---------------------------------------------------------------------------------------------

namespace {

std::vector<uint8_t> engine_tone_map(int32_t mode, const image_desc& d, const tone_settings& s, int32_t resizeMode,
    int32_t threads, const void* input, int32_t* code, tm_stats* stats)
{
    const tables& t = shared_tables();
    image_desc dd = d;
    uint64_t total = 0;
    // The engine reports how many bytes the run needs, and that one buffer serves as working
    // memory and as output.
    tm_work_size(mode, &dd, &s, nullptr, &total);
    std::vector<uint8_t> work(total, 0);
    optimParam options{};
    options.threadCount = threads;
    options.resizeMode = resizeMode;
    *code = tm_tone_map(mode, &dd, &options, &s, stats, t.exponent, t.lin, nullptr, input, work.data());
    // The finished image lies at the start of the work buffer, so cutting off the rest leaves the
    // output. The length counts one byte a sample and is right for 8-bit output only; the test
    // with 16-bit output therefore calls tm_tone_map directly.
    work.resize(size_t(d.outStride) * d.height);
    return work;
}

void expect_whole_method(int32_t mode, const image_desc& d, const tone_settings& s, int32_t resizeMode,
    const void* input, const std::string& what)
{
    const tables& t = shared_tables();
    // These live outside the loop so that one reference result can serve all thread counts when
    // slot 16 is 0. With any other value it is computed again on each pass, with that pass's
    // thread count.
    std::vector<uint8_t> one, ref;
    int32_t refCode = 0;
    tm_stats refStats{};
    for (int32_t threads : kThreadCounts) {
        // Only the conjugate-gradient solver's sums depend on the thread count.
        if (ref.empty() || s[16] != 0.0f)
            ref = tm_ref::tone_map(mode, d, s, resizeMode, threads, t.exponent, t.lin, input, &refCode, &refStats);
        int32_t code = 0;
        tm_stats stats{};
        const std::vector<uint8_t> out = engine_tone_map(mode, d, s, resizeMode, threads, input, &code, &stats);
        const std::string at = what + ", " + std::to_string(threads) + " threads";
        // A banded colour stage reports its last band's rows.
        ASSERT_GT(code, 0) << at;
        ASSERT_GT(refCode, 0) << at;
        // The statistics are compared before the pixels, so when both differ the log shows first
        // that the cause lies before the solver.
        expect_stats_equal(stats, refStats, at);
        EXPECT_EQ(compare_bytes(out.data(), ref.data(), ref.size()), "") << at;
        if (threads == 1)
            one = out;
        else
            EXPECT_EQ(compare_bytes(out.data(), one.data(), out.size()), "") << at << " against 1 thread";
    }
}

}  // namespace

TEST(TmReference, WholeMethodMultigrid)
{
    for (const case8& c : inputs8())
        for (const char* look : {"test", "Enhanced", "Painterly", "busy"}) {
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the name begins with storm.
            const bool photo = std::string(c.name).rfind("storm", 0) == 0;
            if (std::string(look) != "test" && !photo && !(std::string(look) == "busy" && c.w == 201))
                continue;  // the other looks on the photo (and the busy one on a scene) only
            const tone_settings s = std::string(look) == "test" ? gradient_test_look(0)
                : std::string(look) == "busy"                   ? busy_look()
                                                                : shipped_gradient_look(look);
            expect_whole_method(2, rgb8(c.w, c.h), s, 0, c.px.data(), std::string(c.name) + ", " + look);
        }
}

TEST(TmReference, WholeMethodOutputLayouts)
{
    // 8-bit output goes straight to the start of the work buffer, in front of the luminance; 16-bit
    // output does not fit there and is written over the luminance's area and moved. Padded rows
    // (input and output rows 3 W + 7 samples apart) shift where every row starts. Only the pixels
    // are compared: the padding holds whatever the work buffer held.
    const tables& t = shared_tables();
    // The second shared input, 201 x 147. Its width is odd and it is large enough for several
    // bands.
    const case8& c = inputs8()[1];
    const tone_settings s = busy_look();
    for (int32_t outBits : {8, 16})
        for (int32_t pad : {0, 7}) {
            image_desc d = rgb8(c.w, c.h);
            d.outBits = outBits;
            // With padding a row is 610 samples long instead of 603. The input is copied row by
            // row below to match, and its padding stays zero.
            d.inStride = d.outStride = 3 * c.w + pad;
            std::vector<uint8_t> input(size_t(d.inStride) * c.h, 0);
            for (int32_t y = 0; y < c.h; ++y)
                std::memcpy(&input[size_t(y) * d.inStride], &c.px[size_t(y) * 3 * c.w], size_t(3) * c.w);
            const size_t sample = size_t(outBits / 8);
            // Gathers the 3 * W samples of every row into one packed vector and drops the padding.
            // The stride is in samples, so it is multiplied by the sample size to get bytes:
            // 16-bit rows with padding start 1220 bytes apart.
            auto pixels = [&](const uint8_t* out) {
                std::vector<uint8_t> packed;
                for (int32_t y = 0; y < c.h; ++y) {
                    const uint8_t* row = out + size_t(y) * d.outStride * sample;
                    packed.insert(packed.end(), row, row + size_t(3) * c.w * sample);
                }
                return packed;
            };
            int32_t refCode = 0;
            const std::vector<uint8_t> ref = tm_ref::tone_map(2, d, s, 0, 1, t.exponent, t.lin, input.data(), &refCode);
            ASSERT_GT(refCode, 0);
            const std::string what = std::to_string(outBits) + "-bit output, padding " + std::to_string(pad);
            for (int32_t threads : kThreadCounts) {
                image_desc dd = d;
                uint64_t total = 0;
                // Asked for again on each pass, because the size depends on the descriptor, whose
                // output depth and strides change from case to case.
                tm_work_size(2, &dd, &s, nullptr, &total);
                std::vector<uint8_t> work(total, 0);
                optimParam options{};
                options.threadCount = threads;
                tm_stats stats{};
                ASSERT_GT(
                    tm_tone_map(2, &dd, &options, &s, &stats, t.exponent, t.lin, nullptr, input.data(), work.data()), 0)
                    << what;
                EXPECT_EQ(pixels(work.data()), pixels(ref.data())) << what << ", " << threads << " threads";
            }
        }
}

TEST(TmReference, WholeMethodConjugateGradient)
{
    for (const case8& c : inputs8()) {
        tone_settings s = gradient_test_look(1);
        s[17] = -10;
        const tables& t = shared_tables();
        const image_desc d = rgb8(c.w, c.h);
        // One level fewer than the level count, the number the solver is given. It is used only to
        // predict whether some level adds its dot products in chunks.
        const int32_t levels = tm_ref::level_count(d, s) - 1;
        int32_t refCode = 0;
        // The single-threaded reference is computed once per image and used again wherever no
        // level is threaded, which saves a full solve for most thread counts.
        const std::vector<uint8_t> plain = tm_ref::tone_map(2, d, s, 0, 1, t.exponent, t.lin, c.px.data(), &refCode);
        for (int32_t threads : kThreadCounts) {
            // Threaded levels sum their dot products in worker chunks, which the reference follows.
            const std::vector<uint8_t> ref = any_level_threaded(c.w, c.h, levels, threads)
                ? tm_ref::tone_map(2, d, s, 0, threads, t.exponent, t.lin, c.px.data(), &refCode)
                : plain;
            int32_t code = 0;
            tm_stats stats{};
            const std::vector<uint8_t> out = engine_tone_map(2, d, s, 0, threads, c.px.data(), &code, &stats);
            ASSERT_GT(code, 0) << c.name;
            ASSERT_GT(refCode, 0) << c.name;
            EXPECT_EQ(compare_bytes(out.data(), ref.data(), ref.size()), "") << c.name << ", " << threads << " threads";
        }
    }
}

namespace {

std::vector<case8> reduced_inputs()
{
    // A size measure above 512 with resize mode 1 solves a half-size copy first.
    const image8 p = photo("photos/dune.jpg", 641, 401);
    if (!p.px.empty())
        return {{"dune 641 x 401", p.w, p.h, p.px}};
    // A scene of similar size stands in when the photo cannot be read, so the reduced-resolution
    // path is tested either way. Its sides are odd too, so the halving still has to round up.
    return {{"scene 613 x 389", 613, 389, scene(613, 389, 9)}};
}

}  // namespace

TEST(TmReference, WholeMethodReducedResolution)
{
    for (const case8& c : reduced_inputs())
        expect_whole_method(2, rgb8(c.w, c.h), gradient_test_look(0), 1, c.px.data(), c.name);
}

TEST(TmReference, WholeMethodRadiance)
{
    REQUIRE_TESTDATA("hdr/memorial.hdr");
    const std::vector<uint8_t> bytes = memorial();
    ASSERT_FALSE(bytes.empty());
    // Resize mode 1: the reduced RGBE copy, its solve and expansion, then one full-size V-cycle; the
    // full-size stages on their own are the stage tests' matter.
    expect_whole_method(0, rgbe(484, 714), gradient_test_look(0), 1, bytes.data(), "memorial, resize mode 1");
}

// The conjugate-gradient solver asked for no level (an image whose level count is 1) still
// solves level 0.
TEST(TmReference, ConjugateGradientWithoutLevels)
{
    const case8 c{"scene 37 x 23", 37, 23, scene(37, 23, 1)};
    tone_settings s = gradient_test_look(1);
    // With a level count of 1 the gradient stage leaves the divergence of level 0 alone, which is
    // all that this solve reads.
    std::vector<float> pyramid = divergence_of(c, s, 1);
    // Computed before the engine runs, because the engine then writes its solution over the same
    // buffer. One thread on both sides keeps the dot products plain sums in index order, so the
    // results can be compared bit for bit.
    const std::vector<float> ref = tm_ref::cg_pyramid_solve(c.w, c.h, 0, s, 0, 1, pyramid);
    optimParam options{};
    options.threadCount = 1;
    const image_desc d = rgb8(c.w, c.h);
    ASSERT_EQ(tm20_pyramid_solve(&d, 0, &s, &options, nullptr, pyramid.data()), 1);
    EXPECT_EQ(compare_floats(pyramid.data(), ref.data(), ref.size()), "");
}
