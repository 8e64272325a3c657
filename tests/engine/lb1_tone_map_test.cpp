// The local-contrast method's run: log luminance, level weights, remapping, collapse, memory modes,
// thread counts, the reuse run and the run lock. Expected numbers come from the method's formulas
// worked out by hand or in a short single-precision python computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/local_contrast/lb1_colour_output.h"
#include "engine/local_contrast/lb1_constants.h"
#include "engine/local_contrast/lb1_log_luminance.h"
#include "engine/local_contrast/lb1_pyramid.h"
#include "engine/local_contrast/lb1_remap_band.h"
#include "engine/local_contrast/lb1_row_bands.h"
#include "engine/local_contrast/lb1_tone_map.h"
#include "engine/support/test_seams.h"
#include "lb1_remap_reference.h"
#include "lb1_test_pyramid.h"
#include "support/looks.h"

namespace {

struct image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    image_desc desc() const { return {width, height, 3, 8, 8, 3 * width, 3 * width, 0, 0, 0}; }
    uint8_t* at(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

image filled(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    image im{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = im.at(x, y);
            p[0] = r, p[1] = g, p[2] = b;
        }
    return im;
}

// A scene with strong local contrast: a dark-to-bright gradient, a bright window, a deep shadow,
// coloured stripes and some noise (a fixed linear congruential sequence).
image scene(int width, int height, bool grey = false)
{
    image im = filled(width, height, 0, 0, 0);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            int base = 10 + 200 * x / width;
            if (x > width / 2 && y < height / 3)
                base = 250;
            if (x < width / 4 && y > height / 2)
                base = 3;
            const int n = static_cast<int>((noise >> 16) % 9) - 4;
            uint8_t* p = im.at(x, y);
            const int stripe = (y / 5) % 3;
            for (int c = 0; c < 3; ++c) {
                const int tint = grey ? 0 : (c == stripe ? 25 : -10);
                p[c] = static_cast<uint8_t>(std::clamp(base + tint + n, 0, 255));
            }
        }
    return im;
}

optimParam threads(int count, int useTempFiles = 0)
{
    return {count, useTempFiles, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
}

uint64_t pixels_of(const image_desc& d) { return static_cast<uint64_t>(d.width) * d.height; }
uint64_t output_area(const image_desc& d)
{
    return std::max(pixels_of(d) * d.channels * (d.outBits / 8), 2 * pixels_of(d));
}
uint64_t work_size(const image_desc& d)
{
    uint64_t size = 0;
    EXPECT_EQ(lb1_work_size(4, &d, &size), 1);
    return size;
}

struct run_result {
    int32_t code;
    std::vector<uint8_t> out;  // the output image only
};

// One run as the tone mapper makes it, with an optional caller work memory and map buffer.
run_result run(const image& im, tone_settings s, int threadCount = 1, uint64_t workLength = 0, int16_t* map = nullptr,
    int reuse = 0, progress_cb progress = nullptr, int useTempFiles = 0)
{
    const image_desc d = im.desc();
    const optimParam options = threads(threadCount, useTempFiles);
    std::vector<uint8_t> buffer(output_area(d) + workLength, 0xAB);
    run_result r;
    r.code = lb1_tone_map(&d, &options, progress, &s, reuse, map, im.rgb.data(), workLength, buffer.data());
    r.out.assign(buffer.begin(), buffer.begin() + 3 * pixels_of(d));
    return r;
}

void reset_log_values() { lb1_set_log_values(kLb1InitialLogScale, kLb1InitialLogCenter); }

// ---- Sizes and rejected input -----------------------------------------------------------------

TEST(Lb1WorkSize, FourPyramidsAndADetailPlane)
{
    // 5 x 5: levels 25 + 9 + 4 + 1 = 39 values, one more than the 1.5 rule gives.
    EXPECT_EQ(lb1_pyramid_values(5, 5), 39u);
    image_desc d{5, 5, 3, 8, 8, 15, 15, 0, 0, 0};
    EXPECT_EQ(work_size(d), 4u * 39 + 2 * 25);
    // 64 x 48: the rule's 4608 exceeds the exact 4097.
    d.width = 64, d.height = 48;
    EXPECT_EQ(work_size(d), 4u * 4608 + 2 * 3072);
}

TEST(Lb1ToneMap, RejectsImagesItCannotMap)
{
    // A side of 1 pixel leaves the only level's weight (k / n)^5 undefined.
    struct {
        int width, height, inBits;
    } cases[] = {{1, 8, 8}, {8, 1, 8}, {0, 8, 8}, {8, -2, 8}, {8, 8, 32}, {8, 8, 12}};
    for (auto c : cases) {
        image im = scene(8, 8);
        image_desc d = im.desc();
        d.width = c.width, d.height = c.height, d.inBits = c.inBits;
        tone_settings s = balanced_settings();
        const optimParam options = threads(1);
        std::vector<uint8_t> out(4096, 7);
        EXPECT_EQ(lb1_tone_map(&d, &options, nullptr, &s, 0, nullptr, im.rgb.data(), 0, out.data()), kLb1BadInput)
            << c.width << " x " << c.height << ", " << c.inBits << " bits";
        EXPECT_EQ(std::count(out.begin(), out.end(), 7), 4096);
        EXPECT_EQ(s[5], 0.0f);
    }
}

// ---- Log luminance ----------------------------------------------------------------------------

TEST(Lb1LogLuminance, ScaleCentreAndMapFromTheHistogram)
{
    // 40 pixels (40, 60, 80), 20 pixels (100, 120, 90), 40 pixels (200, 180, 160): the low, median
    // and high bins are 15360, 27520 and 46080.
    const uint8_t colours[3][3] = {{40, 60, 80}, {100, 120, 90}, {200, 180, 160}};
    auto kind = [](int i) { return i < 40 ? 0 : i < 60 ? 1 : 2; };
    const int16_t expected[] = {-32767, 5600, 32767};

    struct layout {
        const char* name;
        int channels, stride, bgr;
    } layouts[] = {{"rgb", 3, 30, 0}, {"bgr", 3, 30, 1}, {"four samples, padded rows", 4, 43, 0}};
    for (const layout& l : layouts) {
        std::vector<uint8_t> input(static_cast<size_t>(l.stride) * 10, 0);
        for (int i = 0; i < 100; ++i) {
            uint8_t* p = &input[(i / 10) * l.stride + (i % 10) * l.channels];
            const lb1_channel_offsets at = lb1_channels(l.channels, l.bgr);
            p[at.red] = colours[kind(i)][0];
            p[at.green] = colours[kind(i)][1];
            p[at.blue] = colours[kind(i)][2];
        }
        reset_log_values();
        const image_desc d{10, 10, l.channels, 8, 8, l.stride, l.stride, l.bgr, 0, 0};
        std::vector<int16_t> map(100);
        ASSERT_EQ(lb1_log_luminance(d, input.data(), map.data()), 10) << l.name;
        float scale = 0, center = 0;
        lb1_log_values(&scale, &center);
        EXPECT_FLOAT_EQ(scale, 27114.373046875f) << l.name;
        EXPECT_FLOAT_EQ(center, 3.5665152072906494f) << l.name;
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(map[i], expected[kind(i)]) << l.name << " pixel " << i;
    }
}

TEST(Lb1LogLuminance, EmptyRangeKeepsThePreviousValues)
{
    // One white pixel in 20000 black ones stays above the 99.99 % quantile: the high bin is 2.
    image im = filled(200, 100, 0, 0, 0);
    uint8_t* white = im.at(7, 3);
    white[0] = white[1] = white[2] = 255;
    struct {
        float scale, center;
        int16_t white;
    } cases[] = {{5913.0f, 0.0f, 32765}, {4000.0f, 2.5f, 12165}};
    for (auto c : cases) {
        lb1_set_log_values(c.scale, c.center);
        std::vector<int16_t> map(20000);
        ASSERT_EQ(lb1_log_luminance(im.desc(), im.rgb.data(), map.data()), 100);
        float scale = 0, center = 0;
        lb1_log_values(&scale, &center);
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(center, c.center);
        EXPECT_EQ(map[3 * 200 + 7], c.white);
        EXPECT_EQ(map[0], -32767);  // luminance 0
        EXPECT_EQ(std::count(map.begin(), map.end(), -32767), 19999);
    }
    reset_log_values();
}

// Map values written straight from the formula, with the scale and centre the run took from the
// histogram: luminance from the 2.2 linearisation to 0 .. 255, natural log, shift, scale, round.
template <class Sample>
std::vector<int16_t> straight_log_map(const std::vector<Sample>& input, int width, int height, int channels, int stride,
    int bgr, float scale, float center)
{
    const double top = sizeof(Sample) == 1 ? 255.0 : 65535.0;
    auto linear = [&](Sample v) { return v == 0 ? 0.0f : static_cast<float>(255.0 * std::pow(v / top, 2.2)); };
    const int red = bgr ? channels - 1 : 0, green = (channels - 1) / 2, blue = bgr ? 0 : channels - 1;
    std::vector<int16_t> map;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Sample* p = &input[size_t(y) * stride + size_t(x) * channels];
            const float l = 0.2126f * linear(p[red]) + 0.7152f * linear(p[green]) + 0.0722f * linear(p[blue]);
            if (!(l > 0.0f)) {
                map.push_back(-32767);
                continue;
            }
            const double v = std::trunc((std::log(static_cast<double>(l)) - center) * scale + 0.5);
            map.push_back(static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0)));
        }
    return map;
}

TEST(Lb1LogLuminance, EveryLayoutAndThreadCountAgainstTheFormula)
{
    // Noise with repeated patches (luminances met again), black pixels, and every sample layout.
    const int width = 300, height = 120;
    struct {
        int bits, channels, bgr;
    } layouts[] = {{8, 3, 0}, {8, 3, 1}, {8, 4, 0}, {8, 1, 0}, {16, 3, 0}, {16, 4, 1}, {16, 2, 0}};
    for (const auto& l : layouts) {
        const int stride = width * l.channels + 5;
        std::vector<uint16_t> samples(size_t(stride) * height);
        uint32_t noise = 4242 + l.channels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < l.channels; ++c) {
                    noise = noise * 1103515245u + 12345u;
                    const int px = (x / 20) % 3 == 0 ? x % 7 : x, py = (x / 20) % 3 == 0 ? y % 5 : y;
                    const uint32_t v = (px * 131u + py * 71u + c * 29u) * 2654435761u ^ ((x / 20) % 3 == 0 ? 0 : noise);
                    samples[size_t(y) * stride + size_t(x) * l.channels + c] =
                        static_cast<uint16_t>((x + y) % 17 == 0 ? 0
                                : l.bits == 8                   ? (v >> 13) % 256
                                                                : (v >> 9) % 65536);
                }
        const std::vector<uint8_t> bytes(samples.begin(), samples.end());
        const image_desc d{width, height, l.channels, l.bits, 8, stride, stride, l.bgr, 0, 0};
        const void* in = l.bits == 8 ? static_cast<const void*>(bytes.data()) : samples.data();
        for (int threads : {1, 2, 6}) {
            reset_log_values();
            std::vector<int16_t> map(width * height, 1);
            ASSERT_EQ(lb1_log_luminance_threads(d, in, map.data(), threads), height);
            float scale = 0, center = 0;
            lb1_log_values(&scale, &center);
            ASSERT_NE(scale, kLb1InitialLogScale);
            const std::vector<int16_t> expected = l.bits == 8
                ? straight_log_map(bytes, width, height, l.channels, stride, l.bgr, scale, center)
                : straight_log_map(samples, width, height, l.channels, stride, l.bgr, scale, center);
            ASSERT_EQ(map, expected) << l.bits << "-bit, " << l.channels << " channels, bgr " << l.bgr << ", "
                                     << threads << " threads";
        }
    }
    reset_log_values();
}

// ---- Whole runs on black images ---------------------------------------------------------------

TEST(Lb1ToneMap, AllBlackImage)
{
    // Every pixel in bin 0: low, median and high bins 0, 1 and 2, an empty range.
    reset_log_values();
    image black = filled(24, 16, 0, 0, 0);
    const run_result r = run(black, balanced_settings());
    EXPECT_EQ(r.code, 16);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), 0), static_cast<long>(r.out.size()));
    float scale = 0, center = 0;
    lb1_log_values(&scale, &center);
    EXPECT_EQ(scale, kLb1InitialLogScale);
    EXPECT_EQ(center, kLb1InitialLogCenter);
}

TEST(Lb1ToneMap, SecondRunOnANearlyBlackImageUsesTheFirstRunsValues)
{
    reset_log_values();
    ASSERT_EQ(run(scene(48, 32), balanced_settings()).code, 32);
    float scale = 0, center = 0;
    lb1_log_values(&scale, &center);
    ASSERT_NE(scale, kLb1InitialLogScale);

    // One bright pixel in 20000 stays above the 99.99 % quantile: the range is empty.
    image dark = filled(200, 100, 0, 0, 0);
    uint8_t* bright = dark.at(90, 50);
    bright[0] = bright[1] = bright[2] = 200;
    const run_result afterScene = run(dark, balanced_settings());
    float again = 0, againCenter = 0;
    lb1_log_values(&again, &againCenter);
    EXPECT_EQ(again, scale);
    EXPECT_EQ(againCenter, center);
    const run_result black = run(filled(30, 20, 0, 0, 0), balanced_settings());
    EXPECT_EQ(std::count(black.out.begin(), black.out.end(), 0), 30 * 20 * 3);
    lb1_log_values(&again, &againCenter);
    EXPECT_EQ(again, scale);
    EXPECT_EQ(againCenter, center);

    // The same image after other values renders differently: the run really maps with them.
    reset_log_values();
    const run_result afterReset = run(dark, balanced_settings());
    EXPECT_NE(afterScene.out, afterReset.out);
    EXPECT_EQ(afterReset.out[(50 * 200 + 10) * 3], 0);  // black stays black either way
    reset_log_values();
}

// ---- Level weights, factor and threshold ------------------------------------------------------

std::vector<std::pair<float, float>> slotsAtReport;
std::vector<float> fractions;
tone_settings* watched = nullptr;
void watch_slots(int*, float fraction)
{
    fractions.push_back(fraction);
    slotsAtReport.push_back({(*watched)[5], (*watched)[7]});
}

TEST(Lb1ToneMap, LevelWeightsInSlotsFiveAndSevenAndProgress)
{
    // 40 x 36: n = 5, levels 0 .. 5 remapped.
    const image im = scene(40, 36);
    const int n = 5;
    for (float lighting : {0.0f, 10.0f}) {
        tone_settings s = balanced_settings();
        s[2] = lighting;
        s[5] = s[7] = 99;  // overwritten level by level
        watched = &s;
        slotsAtReport.clear();
        fractions.clear();
        const image_desc d = im.desc();
        const optimParam options = threads(1);
        std::vector<uint8_t> out(output_area(d));
        ASSERT_EQ(lb1_tone_map(&d, &options, watch_slots, &s, 0, nullptr, im.rgb.data(), 0, out.data()), 36);
        ASSERT_GE(fractions.size(), static_cast<size_t>(n + 2));
        EXPECT_FLOAT_EQ(fractions[0], 0.03f);
        for (int k = 0; k <= n; ++k) {
            EXPECT_NEAR(fractions[k + 1], 0.03 + 0.8 * (k + 1) / (n + 1), 1e-5) << k;
            const double q = std::pow(k / double(n), 5);
            EXPECT_NEAR(slotsAtReport[k + 1].first, q * lighting * 0.015, 1e-6) << "slot 5, level " << k;
            EXPECT_NEAR(slotsAtReport[k + 1].second, q * (std::pow(2.0, 0.04 * lighting) - 1), 1e-6)
                << "slot 7, level " << k;
        }
        for (float f : fractions)
            EXPECT_LE(f, 1.0f);
        // The colour output reports every 4th of 36 rows, 9 tenths of the remaining 0.17.
        EXPECT_EQ(fractions.size(), static_cast<size_t>(n + 2 + 9));
        EXPECT_NEAR(fractions.back(), 0.83 + 0.9 * 0.17, 1e-5);
        // Level n carries the full weight.
        EXPECT_FLOAT_EQ(s[5], lighting == 0 ? 0.0f : 0.15f);
        EXPECT_FLOAT_EQ(s[7], lighting == 0 ? 0.0f : 0.319507896900177f);
    }
}

TEST(Lb1Remap, FactorAndThresholdFromTheSettings)
{
    lb1_set_log_values(5913.0f, 0.0f);
    struct {
        float strength, tone, slot5, slot7, factor;
        int32_t threshold;
    } cases[] = {
        {50, 0, 0, 0, 0.550000011920929f, 5439},
        {0, 0, 0, 0, 0.8999999761581421f, 5439},  // Strength 0, LightingEffect 0: f = 0.9
        {100, 0, 0, 0, 2.220446e-16f, 5439},      // Strength 100: f = 0 up to the double rounding of 1.1 - 1.1
        {50, 0, 0.15f, 0.319507896900177f, 0.41682207584381104f, 4730},  // LightingEffect 10 at level n
        {50, 5, 0, 0, 0.550000011920929f, 3961},                         // tc = 5 / 20
        {50, -5, 0, 0, 0.550000011920929f, 8396},                        // tc = -5 / 10
        {25, 0, 0, 0, 0.7250000238418579f, 5439},
    };
    for (auto c : cases) {
        tone_settings s{};
        s[0] = c.strength, s[1] = c.tone, s[5] = c.slot5, s[7] = c.slot7;
        EXPECT_FLOAT_EQ(lb1_compression_factor(s), c.factor) << c.strength << " " << c.slot7;
        if (c.strength == 100) {
            EXPECT_EQ(static_cast<int32_t>(lb1_compression_factor(s) * 32768), 0);  // the value's weight
        }
        EXPECT_EQ(lb1_band_threshold(s), c.threshold) << c.tone << " " << c.slot5;
    }
    tone_settings s{};
    s[0] = -50;  // beyond the slider: clamped to 1
    EXPECT_EQ(lb1_compression_factor(s), 1.0f);
    reset_log_values();
}

// ---- Remapping of one level -------------------------------------------------------------------

std::vector<int16_t> remapped(const pyramid& p, const std::vector<int16_t>& map, int k, const tone_settings& s)
{
    std::vector<int16_t> detail = detail_of(p, k), scratch(p.values.size());
    EXPECT_EQ(lb1_remap_level(p.width, p.height, p.widths[k], p.heights[k], k, &s, 0, nullptr, nullptr, nullptr, 1,
                  scratch.data(), map.data(), p.offsets[k], p.values.data() + p.offsets[k], detail.data()),
        p.heights[k]);
    return detail;
}

TEST(Lb1Remap, StrengthHundredWithoutABandFlattensEveryWindowThatLeavesIt)
{
    // Scale 1 makes T = trunc(0.92) = 0, Strength 100 makes f = 0: every value of a window that is
    // not g becomes g. With g a multiple of 12 the flat window reduces exactly, so its detail is 0.
    const int w = 16, h = 16;
    std::vector<int16_t> map(w * h);
    for (int i = 0; i < w * h; ++i)
        map[i] = (i % w) < 7 ? 120 : 1200;
    const pyramid p = build_pyramid(map, w, h);
    const std::vector<int16_t> before = detail_of(p, 0);
    ASSERT_GT(std::count_if(before.begin(), before.end(), [](int16_t v) { return v != 0; }), 0);
    lb1_set_log_values(1.0f, 0.0f);
    tone_settings s{};
    s[0] = 100;
    const std::vector<int16_t> after = remapped(p, map, 0, s);
    EXPECT_EQ(std::count(after.begin(), after.end(), 0), w * h);
    reset_log_values();
}

TEST(Lb1Remap, WindowsInsideTheBandKeepTheirDetail)
{
    // A threshold above the map's whole range: nothing is remapped at any level.
    const image im = scene(24, 20);
    std::vector<int16_t> map(24 * 20);
    lb1_log_luminance(im.desc(), im.rgb.data(), map.data());
    const pyramid p = build_pyramid(map, 24, 20);
    lb1_set_log_values(80000.0f, 0.0f);
    tone_settings s = balanced_settings();
    for (int k = 0; k <= p.n; ++k)
        EXPECT_EQ(remapped(p, map, k, s), detail_of(p, k)) << k;
    reset_log_values();
}

TEST(Lb1Remap, MatchesTheReferenceBitForBit)
{
    struct {
        int width, height;
    } sizes[] = {{37, 29}, {64, 40}};
    struct {
        float strength, tone, lighting;
    } looks[] = {{50, 0, 20}, {0, 0, 0}, {100, 0, 0}, {30, 6, 10}, {80, -5, 40}};
    int rebuilt = 0;
    for (auto size : sizes) {
        const image im = scene(size.width, size.height);
        std::vector<int16_t> map(static_cast<size_t>(size.width) * size.height);
        reset_log_values();
        lb1_log_luminance(im.desc(), im.rgb.data(), map.data());
        float scale = 0, center = 0;
        lb1_log_values(&scale, &center);
        const pyramid p = build_pyramid(map, size.width, size.height);
        for (auto look : looks)
            for (int k = 0; k <= p.n; ++k) {
                tone_settings s{};
                s[0] = look.strength, s[1] = look.tone, s[2] = look.lighting;
                const float q = static_cast<float>(std::pow(static_cast<float>(k) / p.n, 5.0));
                s[5] = static_cast<float>(q * look.lighting * 0.015);
                s[7] = static_cast<float>(q * (std::pow(2.0, 0.04 * look.lighting) - 1));
                std::vector<int16_t> expected = detail_of(p, k);
                reference_remap_level(p.width, p.height, p.widths[k], p.heights[k], k, s, scale, 1, map.data(),
                    p.values.data() + p.offsets[k], expected.data());
                ASSERT_EQ(remapped(p, map, k, s), expected)
                    << size.width << " x " << size.height << ", strength " << look.strength << ", level " << k;
                rebuilt += expected != detail_of(p, k);
            }
    }
    EXPECT_GT(rebuilt, 20);  // most levels really had windows rebuilt
    reset_log_values();
}

// ---- Clip stretch and the reuse run -----------------------------------------------------------

TEST(Lb1ToneMap, NoClipsMeansNoStretchAndNoMessage)
{
    // A stored plane at full white: unstretched it renders grey 128 as 255; a stretch between 0 and
    // 65535 would halve it (171).
    const image grey = filled(8, 6, 128, 128, 128);
    std::vector<int16_t> map(lb1_pyramid_values(8, 6), 32767);
    tone_settings s = balanced_settings();
    s[3] = s[4] = 0;
    testing::internal::CaptureStderr();
    const run_result r = run(grey, s, 1, 0, map.data(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.code, 6);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), 255), 8 * 6 * 3);
}

TEST(Lb1ToneMap, ReuseOfAConstantPlaneReportsMinusFiveAndStillRenders)
{
    // 200 pixels, so that 1 % is 2 pixels: black point 32768, white point 32766.
    const image grey = filled(20, 10, 128, 128, 128);
    std::vector<int16_t> map(lb1_pyramid_values(20, 10), 32767);
    tone_settings s = balanced_settings();
    s[3] = s[4] = 1;
    testing::internal::CaptureStderr();
    const run_result r = run(grey, s, 1, 0, map.data(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "lb1_map_scaling returned error code: -5\n");
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), 255), 20 * 10 * 3);
    EXPECT_EQ(std::count(map.begin(), map.end(), 32767), static_cast<long>(map.size()));
}

TEST(Lb1ToneMap, ReuseReRendersTheStoredPlaneWithNewColourSettings)
{
    const image im = scene(40, 30);
    const image_desc d = im.desc();
    std::vector<int16_t> map(lb1_pyramid_values(40, 30));
    const tone_settings first = balanced_settings();
    const run_result original = run(im, first, 1, 0, map.data(), 0);
    ASSERT_EQ(original.code, 30);

    // The map now holds the plane after the stretch: rendering it again gives the run's output.
    std::vector<uint8_t> rendered(3 * 40 * 30);
    tone_settings copy = first;
    lb1_render_output(d, nullptr, &copy, im.rgb.data(), reinterpret_cast<uint16_t*>(map.data()), rendered.data(), 0.0f);
    EXPECT_EQ(rendered, original.out);

    const std::vector<int16_t> stored = map;
    tone_settings next = balanced_settings();
    next[3] = 2, next[4] = 1, next[8] = 5, next[12] = 3, next[13] = 4;
    next[5] = next[7] = 42;  // a reuse run computes no levels and leaves these alone
    fractions.clear();
    watched = &next;
    lb1_set_log_values(1.0f, -7.0f);  // not read by a reuse run
    const image_desc desc = im.desc();
    const optimParam options = threads(1);
    std::vector<uint8_t> buffer(output_area(desc));
    ASSERT_EQ(lb1_tone_map(&desc, &options, watch_slots, &next, 1, map.data(), im.rgb.data(), 0, buffer.data()), 30);
    EXPECT_EQ(map, stored);
    EXPECT_EQ(next[5], 42.0f);
    EXPECT_EQ(next[7], 42.0f);
    ASSERT_FALSE(fractions.empty());
    EXPECT_NEAR(fractions[0], 0.1, 1e-6);  // straight to the colour output: no 0.03 start

    std::vector<uint16_t> plane(stored.begin(), stored.begin() + 40 * 30);
    ASSERT_EQ(lb1_map_scaling(d, &next, plane.data()), 30);
    std::vector<uint8_t> expected(3 * 40 * 30);
    lb1_render_output(d, nullptr, &next, im.rgb.data(), plane.data(), expected.data(), 0.0f);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 3 * 40 * 30), expected);
    EXPECT_NE(expected, original.out);
    reset_log_values();
}

// ---- Colours of whole runs --------------------------------------------------------------------

TEST(Lb1ToneMap, BlackPixelsStayBlackAndGreyStaysGrey)
{
    image im = scene(48, 40, true);
    for (int x = 10; x < 30; ++x)
        std::memset(im.at(x, 20), 0, 3);
    for (float saturation : {10.0f, 0.0f}) {
        tone_settings s = balanced_settings();
        s[13] = saturation;
        const run_result r = run(im, s, 1);
        ASSERT_EQ(r.code, 40);
        for (int i = 0; i < 48 * 40; ++i) {
            ASSERT_EQ(r.out[3 * i], r.out[3 * i + 1]) << "pixel " << i;
            ASSERT_EQ(r.out[3 * i], r.out[3 * i + 2]) << "pixel " << i;
        }
        for (int x = 10; x < 30; ++x)
            EXPECT_EQ(r.out[(20 * 48 + x) * 3], 0) << x;
    }
}

TEST(Lb1ToneMap, DarkHalfOfARampKeepsItsOrder)
{
    // A smooth 16-bit ramp, even in log luminance from 16 to 250 on the 8-bit scale: its darker half
    // maps below the centre. Through the whole method the order holds, the luminance plane keeps
    // rising across the dark half (a floor at the centre would flatten it into one value), and only
    // the black clip makes pixels black: none without it, one column of 256 with 0.25 %.
    const int width = 256, height = 128;
    std::vector<uint16_t> ramp(3 * width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double v = 16 * 257 * std::pow(250.0 / 16, x / 255.0);
            for (int c = 0; c < 3; ++c)
                ramp[(y * width + x) * 3 + c] = static_cast<uint16_t>(std::lround(v));
        }
    const image_desc d{width, height, 3, 16, 8, 3 * width, 3 * width, 0, 0, 0};
    reset_log_values();
    std::vector<int16_t> logMap(width * height);
    lb1_log_luminance(d, ramp.data(), logMap.data());
    for (int x = 0; x < width / 2 - 4; ++x)
        ASSERT_LT(logMap[x], 0) << x;

    for (float blackClip : {0.0f, 0.25f}) {
        tone_settings s = balanced_settings();
        s[4] = blackClip;
        const optimParam options = threads(1);
        std::vector<int16_t> map(lb1_pyramid_values(width, height));
        std::vector<uint8_t> out(output_area(d));
        ASSERT_EQ(lb1_tone_map(&d, &options, nullptr, &s, 0, map.data(), ramp.data(), 0, out.data()), height);
        const uint16_t* plane = reinterpret_cast<const uint16_t*>(map.data());
        int black = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int i = y * width + x;
                black += out[3 * i + 1] == 0;
                if (x == 0)
                    continue;
                ASSERT_GE(out[3 * i + 1], out[3 * i - 2]) << x << ", " << y;
                if (x < width / 2) {
                    ASSERT_GT(plane[i], plane[i - 1]) << x << ", " << y;
                }
            }
        EXPECT_EQ(black, blackClip == 0 ? 0 : height) << blackClip;
    }
    reset_log_values();
}

TEST(Lb1ToneMap, SixteenBitInputOnTheSameScale)
{
    const image im = scene(40, 32);
    std::vector<uint16_t> wide(im.rgb.begin(), im.rgb.end());
    for (uint16_t& v : wide)
        v = static_cast<uint16_t>(v * 257);
    image_desc d = im.desc();
    d.inBits = 16;
    tone_settings s = balanced_settings();
    const optimParam options = threads(1);
    std::vector<uint8_t> out(output_area(d));
    ASSERT_EQ(lb1_tone_map(&d, &options, nullptr, &s, 0, nullptr, wide.data(), 0, out.data()), 32);
    const run_result narrow = run(im, balanced_settings());
    int largest = 0;
    for (size_t i = 0; i < narrow.out.size(); ++i)
        largest = std::max(largest, std::abs(int(out[i]) - int(narrow.out[i])));
    EXPECT_LE(largest, 3);
}

// ---- Steps of one fan-out -----------------------------------------------------------------------

TEST(Lb1Steps, EveryChunkOnceAndEachStepAfterTheOneBefore)
{
    // Step 0 writes a value per chunk, step 1 (no chunks) is passed over, step 2 adds up all of step
    // 0's values in every chunk, step 3 is taken by worker 0 only. With workers that fail to start,
    // the ones that did (or the calling thread) do every chunk.
    constexpr int kChunks = 40;
    for (const int workers : {1, 2, 8})
        for (const int succeed : {-1, 0, 1, 3}) {
            std::vector<int> values(kChunks, 0), sums(kChunks, 0);
            std::vector<std::atomic<int>> runs(3 * kChunks);
            std::atomic<int> otherWorkers{0};
            lb1_steps steps;
            ASSERT_TRUE(steps.add(kChunks));
            ASSERT_TRUE(steps.add(0));
            ASSERT_TRUE(steps.add(kChunks));
            ASSERT_TRUE(steps.add(kChunks, 1));
            auto body = [&](int32_t step, int32_t chunk, int worker) {
                ++runs[(step == 0 ? 0 : step - 1) * kChunks + chunk];
                if (step == 0)
                    values[chunk] = chunk + 1;
                if (step == 2)
                    for (int v : values)
                        sums[chunk] += v;
                if (step == 3 && worker != 0)
                    ++otherWorkers;
            };
            if (succeed < 0) {
                steps.run(workers, body);
            } else {
                ThreadStartFailure failure(succeed, -1);
                steps.run(workers, body);
            }
            for (int i = 0; i < 3 * kChunks; ++i)
                EXPECT_EQ(runs[i], 1) << workers << " workers, " << succeed << ", chunk " << i;
            EXPECT_EQ(sums, std::vector<int>(kChunks, kChunks * (kChunks + 1) / 2)) << workers << " workers";
            EXPECT_EQ(otherWorkers, 0);
        }
    lb1_steps full;
    for (int i = 0; i < kLb1MaxSteps; ++i)
        ASSERT_TRUE(full.add(1));
    EXPECT_FALSE(full.add(1));
}

// ---- Memory modes, threads, failures ----------------------------------------------------------

TEST(Lb1ToneMap, SameResultForEveryMemoryModeAndThreadCount)
{
    // 64 x 840: the first reduction has 420 output rows, enough for 2 and 4 workers; 16 x 6400 has
    // 3200, enough for 32. 63 x 45 has an odd output area in front of the work memory.
    struct {
        int width, height;
        std::vector<int> threadCounts;
        bool allModes;
    } sizes[] = {{64, 840, {1, 2, 4}, true}, {16, 6400, {1, 32}, false}, {63, 45, {1}, true}};
    for (const auto& size : sizes) {
        const image im = scene(size.width, size.height);
        const image_desc d = im.desc();
        const uint64_t pixels = pixels_of(d), P = lb1_pyramid_values(size.width, size.height);
        const uint64_t full = work_size(d);
        const run_result reference = run(im, balanced_settings(), 1);
        ASSERT_EQ(reference.code, size.height);
        for (int t : size.threadCounts) {
            const long started = engine_threads_started();
            EXPECT_EQ(run(im, balanced_settings(), t).out, reference.out)
                << size.height << " rows, " << t << " threads";
            EXPECT_EQ(engine_threads_started() > started, t > 1) << size.height << " rows, " << t << " threads";
        }
        if (!size.allModes)
            continue;
        struct mode {
            const char* name;
            uint64_t workLength;
            bool map;
            int threads;
        } modes[] = {
            {"all from work memory", full, false, 1},
            {"detail plane only", 4 * pixels, false, 1},
            {"detail plane and pyramid", 2 * pixels + 2 * P + 2, false, 1},
            {"work memory too short to use", 4 * pixels - 1, false, 1},
            {"map buffer", 0, true, 1},
            {"map buffer and work memory, 4 threads", full, true, 4},
        };
        for (const mode& m : modes) {
            std::vector<int16_t> map(m.map ? P : 0);
            const run_result r = run(im, balanced_settings(), m.threads, m.workLength, m.map ? map.data() : nullptr);
            EXPECT_EQ(r.code, size.height) << m.name;
            EXPECT_EQ(r.out, reference.out) << m.name << ", " << size.height << " rows";
        }
    }
}

TEST(Lb1ToneMap, WorkMemoryReplacesThePieces)
{
    const image im = scene(40, 30);
    const long before = engine_allocations_made();
    run(im, balanced_settings(), 1, 0);
    const long allocatedRun = engine_allocations_made() - before;
    run(im, balanced_settings(), 1, work_size(im.desc()));
    const long workRun = engine_allocations_made() - before - allocatedRun;
    EXPECT_EQ(allocatedRun - workRun, 3);  // detail plane, pyramid and scratch
}

TEST(Lb1ToneMap, NoWorkersWithTemporaryFiles)
{
    const image im = scene(64, 840);
    const run_result reference = run(im, balanced_settings(), 1);
    const long started = engine_threads_started();
    EXPECT_EQ(run(im, balanced_settings(), 4, 0, nullptr, 0, nullptr, 1).out, reference.out);
    EXPECT_EQ(engine_threads_started(), started);
}

// Rendered over its own input, a run gives what it gives into a separate output, on both routes:
// all levels at once (the map is level 0) and level by level (the fast path's, whose map copy may
// not go to the output that is still being read).
TEST(Lb1ToneMap, OutputOverItsOwnInput)
{
    const image im = scene(64, 840);
    struct {
        const char* name;
        float fastPath;
        int threads;
    } cases[] = {{"direct, 1 thread", -1.0f, 1}, {"direct, 4 threads", -1.0f, 4}, {"fast path, 1 thread", 0.0f, 1},
        {"fast path, 4 threads", 0.0f, 4}};
    for (const auto& c : cases) {
        const run_result reference = run(im, balanced_settings(c.fastPath), c.threads);
        ASSERT_EQ(reference.code, 840) << c.name;
        image over = im;
        const image_desc d = over.desc();
        const optimParam options = threads(c.threads);
        tone_settings s = balanced_settings(c.fastPath);
        EXPECT_EQ(lb1_tone_map(&d, &options, nullptr, &s, 0, nullptr, over.rgb.data(), 0, over.rgb.data()), 840)
            << c.name;
        EXPECT_EQ(over.rgb, reference.out) << c.name;
    }
    // Level by level the map copy is a fourth piece; without it the input is left as it was.
    image over = scene(24, 20);
    const image_desc d = over.desc();
    const optimParam options = threads(1);
    tone_settings s = balanced_settings(0.0f);
    AllocationFailure failure(3);
    EXPECT_EQ(lb1_tone_map(&d, &options, nullptr, &s, 0, nullptr, over.rgb.data(), 0, over.rgb.data()), -4);
    EXPECT_EQ(over.rgb, scene(24, 20).rgb);
}

TEST(Lb1ToneMap, OutOfMemory)
{
    // Allocations in order: detail plane, pyramid, scratch, the log map's table and histogram, the
    // stretch's histogram, the colour output's table. A failed stretch is reported and skipped.
    const image im = scene(24, 20);
    const run_result reference = run(im, balanced_settings());
    for (int succeed = 0; succeed < 8; ++succeed) {
        testing::internal::CaptureStderr();
        run_result r;
        {
            AllocationFailure failure(succeed);
            r = run(im, balanced_settings());
        }
        const std::string message = testing::internal::GetCapturedStderr();
        if (succeed == 5) {
            EXPECT_EQ(r.code, 20);
            EXPECT_EQ(message, "lb1_map_scaling returned error code: -4\n");
            EXPECT_NE(r.out, reference.out);
        } else if (succeed < 7) {
            EXPECT_EQ(r.code, -4) << succeed;
        } else {
            EXPECT_EQ(r.code, 20);
            EXPECT_EQ(r.out, reference.out);
        }
    }
    // The copy of a reuse run.
    std::vector<int16_t> map(lb1_pyramid_values(24, 20), 1000);
    AllocationFailure failure(0);
    EXPECT_EQ(run(im, balanced_settings(), 1, 0, map.data(), 1).code, -4);
}

// ---- The run lock -----------------------------------------------------------------------------

std::atomic<bool> firstHolding{false}, releaseFirst{false}, secondReported{false};
void hold_first(int*, float)
{
    firstHolding = true;
    while (!releaseFirst)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
void note_second(int*, float) { secondReported = true; }

TEST(Lb1ToneMap, RunsStartedTogetherNeverOverlap)
{
    const image a = scene(48, 40), b = scene(40, 48, true);
    reset_log_values();
    const run_result aAlone = run(a, balanced_settings());
    const run_result bAfterA = run(b, balanced_settings());
    reset_log_values();

    run_result aTogether, bTogether;
    std::atomic<bool> secondDone{false};
    firstHolding = releaseFirst = secondReported = false;
    std::thread first([&] { aTogether = run(a, balanced_settings(), 1, 0, nullptr, 0, hold_first); });
    while (!firstHolding)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread second([&] {
        bTogether = run(b, balanced_settings(), 2, 0, nullptr, 0, note_second);
        secondDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(secondReported);  // the second run waits for the first to return
    EXPECT_FALSE(secondDone);
    releaseFirst = true;
    first.join();
    second.join();
    EXPECT_TRUE(secondReported);
    EXPECT_EQ(aTogether.out, aAlone.out);
    EXPECT_EQ(bTogether.out, bAfterA.out);
    reset_log_values();
}

}  // namespace
