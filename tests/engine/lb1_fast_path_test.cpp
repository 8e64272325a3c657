// The local-contrast method's fast path: key levels and coverage, key-level pyramids, the
// interpolation of a coefficient between them, the switch and coverage test of a run, its progress
// shares, its workers and thread counts, and its failures. Expected numbers are worked out by hand
// or in a short single-precision python computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/local_contrast/lb1_fast_path.h"
#include "engine/local_contrast/lb1_pyramid.h"
#include "engine/local_contrast/lb1_tone_map.h"
#include "engine/support/test_seams.h"

namespace {

using plane = std::vector<int16_t>;

int32_t half_of(int32_t size) { return size / 2 + size % 2; }

// Restores the module-level values after a test that sets them by hand.
struct log_values_guard {
    float scale, center;
    log_values_guard() { lb1_log_values(&scale, &center); }
    ~log_values_guard() { lb1_set_log_values(scale, center); }
};

struct level_size {
    int32_t width, height;
    int64_t offset;
    int64_t size() const { return int64_t(width) * height; }
};

std::vector<level_size> levels_of(int32_t width, int32_t height, int32_t count)
{
    std::vector<level_size> levels;
    int64_t offset = 0;
    for (int32_t k = 0; k < count; ++k) {
        levels.push_back({width, height, offset});
        offset += int64_t(width) * height;
        width = half_of(width), height = half_of(height);
    }
    return levels;
}

// ---- Images for whole runs ----------------------------------------------------------------------

struct image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;

    image_desc desc() const { return {width, height, 3, 8, 8, 3 * width, 3 * width, 0, 0, 0}; }
};

// Grey image whose grey value at column x is value(x).
template <class Value>
image columns(int32_t width, int32_t height, Value value)
{
    image im{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                im.rgb[(size_t(y) * width + x) * 3 + c] = static_cast<uint8_t>(value(x));
    return im;
}

// Grey values 1 .. 255 rising linearly: most of the image's log luminance lies in its bright third,
// so a window of 4 * 0.92 natural-log units holds about 80 % of every level.
image linear_ramp(int32_t width, int32_t height)
{
    return columns(width, height, [width](int32_t x) { return 1 + 254 * x / (width - 1); });
}

// Grey values 255^(x / (width - 1)): log luminance spread evenly over about 12.2 natural-log units,
// so the same window holds about a third of a fine level and well under half on average.
image exponential_ramp(int32_t width, int32_t height)
{
    return columns(width, height,
        [width](int32_t x) { return static_cast<int>(std::lround(std::pow(255.0, double(x) / (width - 1)))); });
}

// A scene with strong local contrast: a dark-to-bright gradient, a bright window, a deep shadow,
// coloured stripes and some noise.
image scene(int32_t width, int32_t height)
{
    image im{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    uint32_t noise = 777;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            int base = 10 + 200 * x / width;
            if (x > width / 2 && y < height / 3)
                base = 250;
            if (x < width / 4 && y > height / 2)
                base = 3;
            const int n = static_cast<int>((noise >> 16) % 9) - 4;
            for (int c = 0; c < 3; ++c) {
                const int tint = c == (y / 5) % 3 ? 25 : -10;
                im.rgb[(size_t(y) * width + x) * 3 + c] = static_cast<uint8_t>(std::clamp(base + tint + n, 0, 255));
            }
        }
    return im;
}

tone_settings look(float fastPath, float lighting = 20)
{
    tone_settings s{};
    s[0] = 50, s[1] = 0, s[2] = lighting, s[8] = 5, s[13] = 10;
    s[10] = fastPath;
    return s;
}

std::vector<float> g_progress;
void record_progress(int* reserved, float fraction)
{
    EXPECT_EQ(*reserved, 0);
    g_progress.push_back(fraction);
}

struct run_result {
    int32_t code = 0;
    float slot10 = 0;
    long threads = 0;  // worker threads started by the run
    std::vector<uint8_t> out;
    std::vector<float> progress;
};

// One run with the work memory that lb1_work_size asks for, so that the run allocates no pieces.
run_result run(const image& im, tone_settings s, int32_t threadCount, int32_t useTempFiles = 0)
{
    const image_desc d = im.desc();
    uint64_t work = 0;
    lb1_work_size(threadCount, &d, &work);
    const size_t area = size_t(3) * im.width * im.height;
    std::vector<uint8_t> buffer(area + work);
    const optimParam options{threadCount, useTempFiles, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        0};
    g_progress.clear();
    const long before = engine_threads_started();
    run_result r;
    r.code = lb1_tone_map(&d, &options, record_progress, &s, 0, nullptr, im.rgb.data(), work, buffer.data());
    r.threads = engine_threads_started() - before;
    r.slot10 = s[10];
    r.progress = g_progress;
    buffer.resize(area);
    r.out = std::move(buffer);
    return r;
}

int32_t remapped_levels(int32_t width, int32_t height)
{
    return static_cast<int32_t>(static_cast<float>(std::log(double(std::min(width, height))) / 0.6931471805599453));
}

double mean_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

}  // namespace

// ---- Key levels ---------------------------------------------------------------------------------

namespace {

// An 8 x 8 pyramid (levels of 64, 16, 4 and 1 values, then the residual) whose level 0 spans
// 0 .. 13107, so that s = 65535 / 13107 = 5 exactly and bin(v) = 5 v.
plane hand_built_pyramid(int16_t shift)
{
    plane p(64 + 16 + 4 + 1 + 1, 0);
    // Level 0: 32 values in bin 0, 16 in bin 2500, 16 in bin 65535.
    for (int i = 0; i < 64; ++i)
        p[i] = static_cast<int16_t>(i < 32 ? 0 : i < 48 ? 500 : 13107);
    // Level 1: 4 below m0 (bin 0), 9 in bin 10000, 3 in bin 25000.
    for (int i = 0; i < 16; ++i)
        p[64 + i] = static_cast<int16_t>(i < 4 ? -50 : i < 13 ? 2000 : 5000);
    // Level 2: bins 10000, 10500, 15000 and 0; level 3: bin 20000.
    const int16_t level2[] = {2000, 2100, 3000, -50};
    std::copy(level2, level2 + 4, p.begin() + 80);
    p[84] = 4000;
    p[85] = 9999;  // the residual is not read
    for (auto& v : p)
        v = static_cast<int16_t>(v + shift);
    return p;
}

}  // namespace

TEST(Lb1KeyLevels, WindowsCoverageAndKeysOfAHandBuiltPyramid)
{
    log_values_guard restore;
    // Scale 250: w = trunc(0.92 * 250 * 5) = 1150 bins, r = 4600, K = 4.
    // Window starts and coverages: level 0 b = 0 (bins 1 .. 4600 hold 16; with bin 0, 75 %),
    // level 1 b = 5400 (9 values; 81.25 %), level 2 b = 5900 (bins 10000 and 10500; 75 %), level 3
    // b = 15400 (100 %). Coverage: trunc(75 + 81.25) = 156, + 75 + 100 = 331, / 4 = 82.75.
    // Key start: the second smallest start, 5400; key i = trunc(m0 + (5400 + 1150 i) / 5).
    lb1_set_log_values(250.0f, 0.0f);
    const tone_settings s = look(0);
    for (const int16_t shift : {int16_t(0), int16_t(-13107)}) {
        const plane p = hand_built_pyramid(shift);
        int16_t keys[4] = {};
        float coverage = -1;
        ASSERT_EQ(lb1_key_levels(4, 8, 8, &s, p.data(), keys, &coverage), 4);
        EXPECT_EQ(coverage, 82.75f);
        EXPECT_EQ(keys[0], 1080 + shift);
        EXPECT_EQ(keys[1], 1310 + shift);
        EXPECT_EQ(keys[2], 1540 + shift);
        EXPECT_EQ(keys[3], 1770 + shift);
    }
}

TEST(Lb1KeyLevels, WideWindowsGiveFewerKeysAndHugeScalesNone)
{
    log_values_guard restore;
    const tone_settings s = look(0);
    const plane p = hand_built_pyramid(0);
    int16_t keys[4] = {-1, -1, -1, -1};
    float coverage = 0;

    // Scale 4000: w = 18400, 4 w >= 65536, so r = 65535 and K = trunc(65535 / 18400) = 3; the only
    // window start is 0 and it holds every value.
    lb1_set_log_values(4000.0f, 0.0f);
    ASSERT_EQ(lb1_key_levels(4, 8, 8, &s, p.data(), keys, &coverage), 3);
    EXPECT_EQ(coverage, 100.0f);
    EXPECT_EQ(keys[0], 0);
    EXPECT_EQ(keys[1], 3680);
    EXPECT_EQ(keys[2], 7360);
    EXPECT_EQ(keys[3], -1);

    // A window wider than every bin: no key level, and no overflow on the way.
    for (const float scale : {20000.0f, 1.0e30f, 3.0e38f}) {
        lb1_set_log_values(scale, 0.0f);
        EXPECT_EQ(lb1_key_levels(4, 8, 8, &s, p.data(), keys, &coverage), 0) << scale;
    }
    // A uniform level 0 (s = 1) with a huge scale, as a nearly uniform image gives.
    const plane flat(86, 7);
    lb1_set_log_values(3.0e38f, 0.0f);
    EXPECT_EQ(lb1_key_levels(4, 8, 8, &s, flat.data(), keys, &coverage), 0);
}

TEST(Lb1KeyLevels, HistogramWithoutMemory)
{
    const plane p = hand_built_pyramid(0);
    const tone_settings s = look(0);
    int16_t keys[4];
    float coverage;
    AllocationFailure failure(0);
    EXPECT_EQ(lb1_key_levels(4, 8, 8, &s, p.data(), keys, &coverage), -4);
}

// ---- Key-level pyramids -------------------------------------------------------------------------

namespace {

struct remap_parameters {
    int32_t threshold, a, b;
};

// The detail level q of a map remapped around `key` with the given parameters, reduced through the
// pyramid primitives: the reference for one level of a key-level pyramid.
plane reference_detail(const plane& map, int32_t width, int32_t height, int32_t q, int16_t key, remap_parameters m,
    int32_t panorama = 0)
{
    const auto levels = levels_of(width, height, q + 2);
    plane p(size_t(levels.back().offset + levels.back().size()));
    const int32_t low = std::max(key - m.threshold, -32767), high = std::min(key + m.threshold, 32767);
    for (size_t i = 0; i < map.size(); ++i) {
        const int32_t v = map[i];
        const int32_t bound = v > high ? high : low;
        p[i] = (v >= low && v <= high) ? int16_t(v) : int16_t(std::clamp((m.a * v + m.b * bound) >> 15, -32767, 32767));
    }
    for (int32_t l = 0; l <= q; ++l)
        lb1_reduce(levels[l].width, levels[l].height, levels[l + 1].width, levels[l + 1].height, panorama,
            int32_t(levels[l].offset), int32_t(levels[l + 1].offset), 1, p.data());
    plane detail(size_t(levels[q].size()));
    lb1_detail(levels[q].width, levels[q].height, levels[q + 1].width, levels[q + 1].height, panorama, 0, 0,
        p.data() + levels[q + 1].offset, p.data() + levels[q].offset, detail.data());
    return detail;
}

plane noise_map(int32_t width, int32_t height, uint32_t seed)
{
    plane map(size_t(width) * height);
    for (auto& v : map) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<int16_t>(int32_t(seed >> 16) % 8001 - 4000);
    }
    map[0] = -32767;
    map[1] = 32767;
    return map;
}

plane level_of(const plane& pyramid, const level_size& l)
{
    return plane(pyramid.begin() + l.offset, pyramid.begin() + l.offset + l.size());
}

}  // namespace

TEST(Lb1KeyLevelPyramid, LightingZeroRemapsOnceWithTheRecordAsItStands)
{
    log_values_guard restore;
    lb1_set_log_values(1000.0f, 0.0f);
    constexpr int32_t width = 32, height = 24, n = 4;
    const plane map = noise_map(width, height, 5);
    const auto levels = levels_of(width, height, n + 2);
    const size_t P = lb1_pyramid_values(width, height);

    struct parameters_case {
        float slot5, slot7, panorama;
        remap_parameters expected;
    };
    // Strength 50 (f0 = 0.55), ToneCompression 0: T = trunc(1000 * 0.92 / (slot 5 + 1)),
    // a = trunc(f * 32768), b = trunc((1 - f) * 32768) with f = 0.55 / (slot 7 + 1). The reductions
    // and details follow the run's panorama flag.
    const parameters_case cases[] = {
        {0.0f, 0.0f, 0, {920, 18022, 14745}},
        {0.15f, 0.3195079f, 0, {800, 13658, 19109}},
        {0.0f, 0.0f, 1, {920, 18022, 14745}},
    };
    for (const auto& c : cases) {
        tone_settings s = look(0, 0);
        s[5] = c.slot5, s[7] = c.slot7, s[15] = c.panorama;
        plane scratch(P, 0x5555), destination(P, 0x1111);
        EXPECT_EQ(
            lb1_key_level_pyramid(width, height, n + 1, &s, 1, scratch.data(), map.data(), 700, destination.data()),
            n + 1);
        for (int32_t q = 0; q <= n; ++q)
            EXPECT_EQ(level_of(destination, levels[q]),
                reference_detail(map, width, height, q, 700, c.expected, int32_t(c.panorama)))
                << "slot 5 " << c.slot5 << ", level " << q;
        EXPECT_EQ(s[5], c.slot5);
    }
}

TEST(Lb1KeyLevelPyramid, LightingTenWeightsEachLevel)
{
    log_values_guard restore;
    lb1_set_log_values(1000.0f, 0.0f);
    constexpr int32_t width = 32, height = 24, n = 4;
    const plane map = noise_map(width, height, 9);
    const auto levels = levels_of(width, height, n + 2);
    const size_t P = lb1_pyramid_values(width, height);
    // Level q of n = 4 takes w = (q / 4)^5, slot 5 = w * 10 * 0.015 and slot 7 = w * (2^0.4 - 1):
    // level 4 has the threshold divided by 1.15 and the factor by 2^0.4.
    const remap_parameters expected[] = {
        {920, 18022, 14745},
        {919, 18016, 14751},
        {915, 17844, 14923},
        {888, 16752, 16015},
        {800, 13658, 19109},
    };
    tone_settings s = look(0, 10);
    plane scratch(P), destination(P);
    lb1_key_level_pyramid(width, height, n + 1, &s, 1, scratch.data(), map.data(), -300, destination.data());
    for (int32_t q = 0; q <= n; ++q)
        EXPECT_EQ(level_of(destination, levels[q]), reference_detail(map, width, height, q, -300, expected[q]))
            << "level " << q;
    EXPECT_EQ(s[5], 0.0f);
    EXPECT_EQ(s[7], 0.0f);
}

// ---- Interpolation ------------------------------------------------------------------------------

TEST(Lb1KeyInterpolation, BetweenTheTwoNeighbouringKeyPyramids)
{
    log_values_guard restore;
    lb1_set_log_values(1000.0f, 0.0f);  // T = 920: the flat map below never leaves a band
    constexpr int32_t side = 4, size = side * side;
    const int16_t keys[4] = {-100, 0, 100, 200};
    const int64_t offsets[4] = {0, size, 2 * size, 3 * size};
    const int16_t values[4] = {-11, 1000, -7, 32767};
    plane pyramids(4 * size);
    for (int i = 0; i < 4; ++i)
        std::fill(pyramids.begin() + i * size, pyramids.begin() + (i + 1) * size, values[i]);

    struct coefficient {
        int16_t g, expected;
    };
    // a = (key hi - g) / (key hi - key lo) in single precision; the sum is truncated toward zero.
    const coefficient cases[] = {
        {-100, -11},   // key level 0: pyramid 0 only
        {-99, 0},      // 0.99 * -11 + 0.01 * 1000 = -0.89
        {-50, 494},    // halfway: 494.5
        {0, 1000},     // key level 1: lo = 1, hi = 2, a = 1
        {33, 667},     // a = 0.67: 667.69
        {99, 3},       // a = 0.01: 3.07
        {100, -7},     // key level 2
        {150, 16380},  // halfway between -7 and 32767
        {200, 32767},  // key level 3: pyramid 3 only
        {-101, 1234},  // outside the keys: the direct route, whose window stays in the band
        {201, 1234},
    };
    const plane map(size, 0);
    plane gaussian(size, 0), detail(size, 1234);
    for (size_t i = 0; i < std::size(cases); ++i)
        gaussian[i] = cases[i].g;

    tone_settings s = look(0, 0);
    lb1_remap_level(side, side, side, side, 0, &s, 4, keys, offsets, pyramids.data(), 1, plane(64).data(), map.data(),
        0, gaussian.data(), detail.data());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(detail[i], cases[i].expected) << "g = " << cases[i].g;

    // Slot 10 negative: every coefficient takes the direct route.
    s[10] = -1;
    plane direct(size, 1234);
    lb1_remap_level(side, side, side, side, 0, &s, 4, keys, offsets, pyramids.data(), 1, plane(64).data(), map.data(),
        0, gaussian.data(), direct.data());
    EXPECT_EQ(direct, plane(size, 1234));
}

TEST(Lb1KeyInterpolation, PlaceInTheKeyPyramidIsTheLevelOffsetPlusTheIndex)
{
    const int16_t keys[2] = {0, 10};
    const int64_t offsets[2] = {0, 100};
    plane pyramids(200, 0);
    pyramids[37] = 400, pyramids[137] = 800;
    int16_t value = 0;
    ASSERT_TRUE(lb1_key_interpolation(5, 2, keys, offsets, pyramids.data(), 37, &value));
    EXPECT_EQ(value, 600);
    EXPECT_FALSE(lb1_key_interpolation(11, 2, keys, offsets, pyramids.data(), 37, &value));
    EXPECT_FALSE(lb1_key_interpolation(5, 0, keys, offsets, pyramids.data(), 37, &value));
    EXPECT_EQ(value, 600);
}

// ---- Whole runs ---------------------------------------------------------------------------------

TEST(Lb1FastPath, SwitchedOffTakesTheDirectRoute)
{
    const image im = scene(48, 40);
    const int32_t levels = remapped_levels(48, 40) + 1;
    const run_result r = run(im, look(-1), 4);
    ASSERT_EQ(r.code, 40);
    EXPECT_EQ(r.slot10, -1.0f);
    EXPECT_EQ(r.threads, 0);  // no key-level workers; the image is too small for banded reductions
    ASSERT_GE(r.progress.size(), size_t(levels + 1));
    EXPECT_EQ(r.progress[0], 0.03f);
    float fraction = 0.03f;
    for (int32_t k = 1; k <= levels; ++k) {
        fraction += 0.8f / float(levels);
        EXPECT_EQ(r.progress[k], fraction) << k;
    }
}

TEST(Lb1FastPath, SlotZeroIsTakenWhateverTheCoverage)
{
    // Well under half of this ramp's log luminance fits the key window.
    const image im = exponential_ramp(256, 16);
    const run_result fast = run(im, look(0), 4);
    ASSERT_EQ(fast.code, 16);
    EXPECT_EQ(fast.slot10, 0.0f);
    EXPECT_EQ(fast.threads, 4);  // one batch of four key-level jobs
    const run_result direct = run(im, look(-1), 4);
    EXPECT_NE(fast.out, direct.out);
    EXPECT_LT(mean_difference(fast.out, direct.out), 3.0);
}

TEST(Lb1FastPath, CoverageBelowTheThresholdGivesItUp)
{
    struct coverage_case {
        const char* name;
        image im;
        float slot10;
        bool kept;
    };
    // The linear ramp covers about 80 %, the exponential one well under half; a slot of 50 or less
    // is no threshold.
    const coverage_case cases[] = {
        {"linear, 90", linear_ramp(256, 16), 90, false},
        {"linear, 60", linear_ramp(256, 16), 60, true},
        {"exponential, 51", exponential_ramp(256, 16), 51, false},
        {"exponential, 50", exponential_ramp(256, 16), 50, true},
    };
    for (const auto& c : cases) {
        const run_result r = run(c.im, look(c.slot10), 4);
        ASSERT_EQ(r.code, 16) << c.name;
        EXPECT_EQ(r.slot10, c.kept ? c.slot10 : -1.0f) << c.name;
        EXPECT_EQ(r.threads, c.kept ? 4 : 0) << c.name;
        // The shares follow slot 10 as the run found it, also when the coverage test gives it up.
        ASSERT_FALSE(r.progress.empty());
        EXPECT_EQ(r.progress[0], 0.05f) << c.name;
        if (!c.kept) {
            EXPECT_EQ(r.out, run(c.im, look(-1), 4).out) << c.name;
        }
    }
}

TEST(Lb1FastPath, ProgressShares)
{
    const image im = scene(48, 40);
    const int32_t levels = remapped_levels(48, 40) + 1;
    struct share_case {
        float lighting;
        int32_t threads, useTempFiles;
        float keyShare, levelShare;
        int32_t keySteps;  // batches, or jobs in turn
    };
    const share_case cases[] = {
        {20, 4, 0, 0.5f, 0.3f, 1},                            // one batch of four
        {0, 4, 0, 0.2f, 0.4f, 1}, {20, 1, 0, 0.5f, 0.3f, 4},  // one job after the other
        {20, 3, 0, 0.5f, 0.3f, 2},                            // batches of three and one
        {-5, 2, 0, 0.2f, 0.4f, 2},  // batches of two; negative lighting takes the smaller shares
        {20, 4, 1, 0.5f, 0.3f, 4},  // temporary-file mode: no workers
    };
    for (const auto& c : cases) {
        const run_result r = run(im, look(0, c.lighting), c.threads, c.useTempFiles);
        ASSERT_EQ(r.code, 40);
        ASSERT_EQ(r.slot10, 0.0f);
        ASSERT_GE(r.progress.size(), size_t(1 + c.keySteps + levels));
        EXPECT_EQ(r.threads, c.threads >= 2 && c.useTempFiles == 0 ? 4 : 0);
        float fraction = 0.05f;
        EXPECT_EQ(r.progress[0], fraction);
        for (int32_t i = 1; i <= c.keySteps; ++i) {
            fraction += c.keyShare / float(c.keySteps);
            EXPECT_EQ(r.progress[i], fraction) << "lighting " << c.lighting << ", threads " << c.threads;
        }
        for (int32_t k = 1; k <= levels; ++k) {
            fraction += c.levelShare / float(levels);
            EXPECT_EQ(r.progress[c.keySteps + k], fraction) << "lighting " << c.lighting << ", level " << k;
        }
    }
}

TEST(Lb1FastPath, ThreadCountsGiveTheSameImage)
{
    // 400 rows: with a thread count of 3 the lone job of the second batch reduces level 0 on two
    // workers (200 output rows, 100 each).
    const image im = scene(64, 400);
    for (const float lighting : {0.0f, 20.0f}) {
        const run_result one = run(im, look(0, lighting), 1);
        ASSERT_EQ(one.code, 400);
        ASSERT_EQ(one.slot10, 0.0f);
        for (const int32_t t : {2, 3, 4, 8}) {
            const run_result r = run(im, look(0, lighting), t);
            EXPECT_EQ(r.slot10, 0.0f);
            EXPECT_EQ(r.out, one.out) << "lighting " << lighting << ", threads " << t;
            if (t == 3) {
                EXPECT_GT(r.threads, 4);
            }
        }
    }
}

TEST(Lb1FastPath, WorkerThatCannotStartFallsBackToTheDirectRoute)
{
    const image im = scene(48, 40);
    const run_result direct = run(im, look(-1), 2);
    // Two batches of two: the first start fails, the second, or the first of the second batch.
    for (const int succeed : {0, 1, 2}) {
        run_result r;
        {
            ThreadStartFailure failure(succeed);
            r = run(im, look(0), 2);
        }
        ASSERT_EQ(r.code, 40) << succeed;
        EXPECT_EQ(r.slot10, -1.0f) << succeed;
        EXPECT_EQ(r.threads, succeed) << succeed;
        EXPECT_EQ(r.out, direct.out) << succeed;
    }
}

TEST(Lb1FastPath, OutOfMemory)
{
    // With the work memory given, a run allocates the log map's tables, the key levels' histogram,
    // the key-level pyramids, the workers' extra scratch (thread counts of 2 or more) and the
    // colour output's table. Only the extra scratch may fail: the jobs then run in turn.
    const image im = scene(24, 20);
    for (const int32_t t : {1, 2}) {
        const run_result reference = run(im, look(0), t);
        ASSERT_EQ(reference.code, 20);
        const long before = engine_allocations_made();
        run(im, look(0), t);
        const long allocations = engine_allocations_made() - before;
        int survived = 0;
        for (long succeed = 0; succeed < allocations; ++succeed) {
            run_result r;
            {
                AllocationFailure failure{static_cast<int>(succeed)};
                r = run(im, look(0), t);
            }
            if (r.code == -4)
                continue;
            ++survived;
            EXPECT_EQ(r.code, 20) << succeed;
            EXPECT_EQ(r.slot10, 0.0f) << succeed;
            EXPECT_EQ(r.threads, 0) << succeed;
            EXPECT_EQ(r.out, reference.out) << succeed;
        }
        EXPECT_EQ(survived, t == 1 ? 0 : 1) << "threads " << t;
    }
}
