#include "engine/gradient/tm_gradient.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "engine/api/records.h"
#include "engine/gradient/tm_codes.h"
#include "engine/gradient/tm_pyramid_sizes.h"
#include "engine/support/test_seams.h"
#include "support/testdata.h"

namespace {

struct tables {
    std::vector<float> lin = std::vector<float>(256), exponents = std::vector<float>(256);
    tables()
    {
        lin_table_build(0, 256, lin.data());
        exponent_table_build(exponents.data(), -8);
    }
};

image_desc rgb8(int w, int h) { return {w, h, 3, 8, 8, 3 * w, 3 * w, 0, 0, 0}; }

// An 8-bit image with smooth structure and a few hard edges, the same for a given seed.
std::vector<uint8_t> scene(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> pixels(size_t(3) * w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                int v = 40 + int(60 * std::sin(x * 0.07 + c) * std::cos(y * 0.05)) + (x > w / 2 ? 90 : 0) +
                    int(random() % 20);
                pixels[(size_t(y) * w + x) * 3 + c] = uint8_t(std::clamp(v, 0, 255));
            }
    return pixels;
}

// Room for both areas as the entry sizes them: the whole gradient pyramid.
size_t pyramid_floats(int w, int h, int reductions)
{
    return tm_pyramid_samples(kGradientPyramidMinSide, reductions, w, h);
}

struct run_result {
    int code;
    std::vector<float> output;
    std::vector<float> keptPyramid;
    tm_stats stats;
};

run_result run_fixed(const image_desc& desc, std::vector<uint8_t> pixels, int threads, tone_settings settings = {},
    int mode = kGradient8Bit)
{
    static tables t;
    size_t floats = pyramid_floats(desc.width, desc.height, kFixedDepthReductions);
    pixels.resize(std::max(pixels.size(), floats * 4));
    run_result r{0, std::vector<float>(floats), {}, {}};
    optimParam options{};
    options.threadCount = threads;
    r.code = tm_gradient_attenuation(mode, &desc, &settings, &r.stats, t.exponents.data(), t.lin.data(), &options,
        nullptr, pixels.data(), r.output.data());
    r.keptPyramid.assign(reinterpret_cast<float*>(pixels.data()), reinterpret_cast<float*>(pixels.data()) + floats);
    return r;
}

std::vector<float> fractions;
void record_progress(int* reserved, float fraction)
{
    EXPECT_EQ(*reserved, 0);
    fractions.push_back(fraction);
}

}  // namespace

TEST(GradientStage, AttenuationParametersFromTheSettings)
{
    tone_settings s{};
    tm_attenuation_params p = tm_attenuation_params_from(&s);
    EXPECT_NEAR(p.exponent, -0.07, 1e-9);
    EXPECT_FLOAT_EQ(p.lcFactor, 0.0f);
    EXPECT_NEAR(p.aScale, 0.1, 1e-12);
    s[6] = 2, s[7] = 11;
    p = tm_attenuation_params_from(&s);
    EXPECT_FLOAT_EQ(p.lcFactor, 11.0f / 15);
    EXPECT_NEAR(p.aScale, 0.17411011265922482, 1e-12);  // 0.1 * 2^0.8
    s[6] = 6, s[7] = 21, s[0] = 10;
    p = tm_attenuation_params_from(&s);
    EXPECT_FLOAT_EQ(p.lcFactor, 1.7333f);
    EXPECT_NEAR(p.aScale, 0.1 * std::pow(2.0, 1.3), 1e-12);
    EXPECT_NEAR(p.exponent, -0.13, 1e-7);
}

TEST(GradientStage, TooSmallImagesWriteNothing)
{
    for (auto size : {std::pair{9, 100}, std::pair{100, 9}}) {
        image_desc desc = rgb8(size.first, size.second);
        std::vector<uint8_t> pixels(size_t(3) * size.first * size.second, 100);
        std::vector<float> output(2000, 7.0f);
        tm_stats stats{};
        tables t;
        optimParam options{};
        tone_settings settings{};
        EXPECT_EQ(tm_gradient_attenuation(kGradient8Bit, &desc, &settings, &stats, t.exponents.data(), t.lin.data(),
                      &options, nullptr, pixels.data(), output.data()),
            -1);
        for (float v : output)
            ASSERT_EQ(v, 7.0f);
        EXPECT_EQ(stats.meanLuminance, 0.0f);
        EXPECT_EQ(tm_log_luminance(kGradient8Bit, 3, size.first, 3 * size.first, size.first, size.second, size.first,
                      size.second, &stats, t.exponents.data(), t.lin.data(), pixels.data(), output.data()),
            -1);
    }
}

TEST(GradientStage, SingleLuminanceImagePutsEveryQuantileAtItsLuminance)
{
    image_desc desc = rgb8(20, 12);
    run_result r = run_fixed(desc, std::vector<uint8_t>(3 * 20 * 12, 128), 1);
    ASSERT_GT(r.code, 0);
    const double H = 4.024950326433046;  // ln(255 * (128/255)^2.2)
    EXPECT_NEAR(r.stats.meanLuminance, std::exp(H), 1e-3);
    EXPECT_NEAR(r.stats.maxOverMean, 1.0, 1e-6);
    EXPECT_NEAR(r.stats.minLuminance, std::exp(H), 1e-3);
    for (float q : {r.stats.logKey, r.stats.logKeyLow, r.stats.logKeyHigh, r.stats.logWhite})
        EXPECT_NEAR(q, H, 1e-5);
    // No gradients anywhere: every factor and so the divergence is 0.
    for (int p = 0; p < 20 * 12; ++p)
        ASSERT_EQ(r.output[p], 0.0f);
}

TEST(GradientStage, KeyStatisticsOfATwoValueImage)
{
    // 1000 pixels: 300 at 0, 700 at 10 (log values); lo = 0, hi = 10.
    std::vector<float> H(1000, 10.0f);
    std::fill(H.begin(), H.begin() + 300, 0.0f);
    tm_stats stats{};
    stats.minLuminance = 1.0f, stats.meanLuminance = 1.0f, stats.maxOverMean = float(std::exp(10.0));
    tm_key_statistics(H.data(), H.size(), 5.0f, &stats);
    // Key 0.5: count 500 is first exceeded at the last bin, 65535 >= 58983, so A shrinks by 0.99
    // until 1000 A < 300: 0.5 * 0.99^k < 0.3 first at k = 51, but only 40 adjustments are made.
    // A = 0.5 * 0.99^40 = 0.3345..., still in the upper bin: value (10 / 65536) * 65535.
    float step = float(10.0 / 65536);
    EXPECT_NEAR(stats.logKey, double(step) * 65535, 1e-4);
    EXPECT_NEAR(stats.logKeyLow, 0.0, 1e-6);  // quantile 0.167: bin 0
    EXPECT_NEAR(stats.logKeyHigh, double(step) * 65535, 1e-4);
    EXPECT_NEAR(stats.logWhite, double(step) * 65535, 1e-4);
}

TEST(GradientStage, DifferencesBeyond100CountAsZero)
{
    // Columns 0..4 hold 0, columns 5..9 hold the step; the central differences at columns 4 and 5
    // span the step.
    for (float step : {100.0f, 100.5f}) {
        std::vector<float> plane(10 * 10), rows(20);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                plane[y * 10 + x] = x >= 5 ? step : 0.0f;
        tm_gradient_magnitudes(plane.data(), 10, 10, 0.5f, 0, rows.data());
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                float expected = (x == 4 || x == 5) && step == 100.0f ? 50.0f : 0.0f;
                ASSERT_EQ(plane[y * 10 + x], expected) << step << " at " << x << "," << y;
            }
    }
}

TEST(GradientStage, MagnitudesAtTheBorderAndWithPanorama)
{
    // H = x: one-sided differences at the edges (1), central inside (2), times s.
    std::vector<float> plane(12 * 10), rows(24);
    auto fill = [&] {
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                plane[y * 12 + x] = float(x);
    };
    fill();
    tm_gradient_magnitudes(plane.data(), 12, 10, 0.25f, 0, rows.data());
    EXPECT_EQ(plane[3 * 12 + 0], 0.25f);
    EXPECT_EQ(plane[3 * 12 + 5], 0.5f);
    EXPECT_EQ(plane[3 * 12 + 11], 0.25f);
    fill();
    tm_gradient_magnitudes(plane.data(), 12, 10, 0.25f, 1, rows.data());
    // Inner rows wrap: column 0 sees 1 - 11 = -10, column 11 sees 0 - 10 = -10.
    EXPECT_EQ(plane[3 * 12 + 0], 2.5f);
    EXPECT_EQ(plane[3 * 12 + 11], 2.5f);
    // First row: the upper neighbour of column 3 is column 6 of that row: gx = 2, gy = 3 - 6.
    EXPECT_FLOAT_EQ(plane[3], 0.25f * std::sqrt(13.0f));
    EXPECT_EQ(plane[0], 0.25f);  // corners neither wrap nor take the middle
}

TEST(GradientStage, AttenuationBandsOfTwoWorkersOnFiveRows)
{
    struct {
        int rows, workers, worker, first, count;
    } cases[] = {{5, 2, 0, 0, 2}, {5, 2, 1, 2, 3}, {3, 5, 0, 0, 0}, {3, 5, 3, 0, 0}, {3, 5, 4, 0, 3},
        {100, 3, 2, 66, 34}};
    for (auto c : cases) {
        int first = -1, count = -1;
        tm_attenuation_band(c.rows, c.workers, c.worker, &first, &count);
        EXPECT_EQ(first, c.first) << c.rows << " " << c.workers << " " << c.worker;
        EXPECT_EQ(count, c.count) << c.rows << " " << c.workers << " " << c.worker;
    }
}

TEST(GradientStage, GaussianLevelOfOddHeightStaysInsideThePlane)
{
    // 7 x 7: the last row and column of the next level come from row and column 6, border weights.
    std::vector<float> fine(7 * 7 + 20, 1.0e6f), coarse(16);
    std::fill(fine.begin(), fine.begin() + 49, 2.0f);
    tm_gaussian_reduce(fine.data(), 7, 7, 0, coarse.data());
    for (float v : coarse)
        EXPECT_NEAR(v, 2.0f, 1e-5f);

    // A 1 at (2, 6) of zeros: the coarse pixel (1, 3) from (2, 6) gets the edge centre weight,
    // (0, 3) and (2, 3) from (0, 6) and (4, 6) see it as an edge neighbour or not at all.
    std::fill(fine.begin(), fine.begin() + 49, 0.0f);
    fine[6 * 7 + 2] = 1.0f;
    tm_gaussian_reduce(fine.data(), 7, 7, 0, coarse.data());
    EXPECT_NEAR(coarse[3 * 4 + 1], 0.33333, 1e-7);
    EXPECT_EQ(coarse[3 * 4 + 0], 0.0f);
    EXPECT_EQ(coarse[2 * 4 + 1], 0.0f);  // (2, 4) reaches rows 3 to 5 only
    // Inside: a 1 at (3, 5) is the lower-right diagonal of (2, 4) and the upper-right one of (2, 6).
    std::fill(fine.begin(), fine.begin() + 49, 0.0f);
    fine[5 * 7 + 3] = 1.0f;
    tm_gaussian_reduce(fine.data(), 7, 7, 0, coarse.data());
    EXPECT_EQ(coarse[2 * 4 + 1], 0.0625f);
    EXPECT_NEAR(coarse[3 * 4 + 1], 1.0 / 12, 1e-7);  // renormalised diagonal weight of the last row
}

TEST(GradientStage, DivergenceClampOnlyWhenAsked)
{
    // Phi = 1 and H = 60 in column 5: the divergence is 60, -120, 60 around it.
    std::vector<float> H(10 * 10, 0.0f), rows(20);
    for (int y = 0; y < 10; ++y)
        H[y * 10 + 5] = 60.0f;
    for (int clamp : {0, 1}) {
        std::vector<float> phi(100, 1.0f);
        tm_divergence(phi.data(), 10, 10, H.data(), clamp, rows.data());
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                float expected = x == 4 || x == 6 ? 60.0f : x == 5 ? (clamp ? 0.0f : -120.0f) : 0.0f;
                ASSERT_EQ(phi[y * 10 + x], expected) << clamp << " at " << x << "," << y;
            }
    }
    // Vertical flux uses Phi of the pixel above: Phi = y + 1, H = y.
    std::vector<float> phi(100), ramp(100);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            phi[y * 10 + x] = float(y + 1), ramp[y * 10 + x] = float(y);
    tm_divergence(phi.data(), 10, 10, ramp.data(), 1, rows.data());
    EXPECT_EQ(phi[0 * 10 + 3], 1.0f);   // only the flux downward: 1 * 1
    EXPECT_EQ(phi[4 * 10 + 3], 1.0f);   // 5 * 1 - 4 * 1
    EXPECT_EQ(phi[9 * 10 + 3], -9.0f);  // only the flux from above: -(9 * 1)
}

TEST(GradientStage, FixedDepthLeavesTheClampedDivergenceAndThePyramidCopy)
{
    image_desc desc = rgb8(64, 40);
    std::vector<uint8_t> pixels = scene(64, 40, 1);
    run_result r = run_fixed(desc, pixels, 1);
    ASSERT_EQ(r.code, 40);
    bool nonzero = false;
    for (int p = 0; p < 64 * 40; ++p) {
        ASSERT_TRUE(std::isfinite(r.output[p]));
        ASSERT_LE(std::fabs(r.output[p]), 100.0f);
        nonzero = nonzero || r.output[p] != 0;
    }
    EXPECT_TRUE(nonzero);
    // The kept copy starts with the log luminance of level 0.
    static tables t;
    std::vector<float> H(64 * 40);
    tm_stats stats{};
    tm_log_luminance(kGradient8Bit, 3, 64, 192, 64, 40, 64, 40, &stats, t.exponents.data(), t.lin.data(), pixels.data(),
        H.data());
    for (int p = 0; p < 64 * 40; ++p)
        ASSERT_EQ(r.keptPyramid[p], H[p]);
    EXPECT_EQ(stats.meanLuminance, r.stats.meanLuminance);
    // Its next level is the Gaussian reduction of level 0.
    std::vector<float> next(32 * 20);
    tm_gaussian_reduce(H.data(), 64, 40, 0, next.data());
    for (int p = 0; p < 32 * 20; ++p)
        ASSERT_EQ(r.keptPyramid[64 * 40 + p], next[p]);
}

TEST(GradientStage, BlueFirstInputSwapsTheRedAndBlueWeights)
{
    image_desc desc = rgb8(30, 20);
    std::vector<uint8_t> pixels = scene(30, 20, 2), swapped = pixels;
    for (size_t p = 0; p < swapped.size(); p += 3)
        std::swap(swapped[p], swapped[p + 2]);
    run_result red = run_fixed(desc, pixels, 1);
    desc.bgr = 1;
    run_result blue = run_fixed(desc, swapped, 1);
    EXPECT_EQ(red.output, blue.output);
    EXPECT_EQ(red.stats.logKey, blue.stats.logKey);
}

TEST(GradientStage, ThreadCountDoesNotChangeTheResult)
{
    // 120 x 90: levels 0 and 1 have at least 1201 pixels and fan out.
    image_desc desc = rgb8(121, 90);
    std::vector<uint8_t> pixels = scene(121, 90, 3);
    for (float panorama : {0.0f, 1.0f}) {
        tone_settings settings{};
        settings[15] = panorama;
        settings[7] = 4;
        run_result one = run_fixed(desc, pixels, 1, settings);
        for (int threads : {2, 3, 33}) {
            long before = engine_threads_started();
            run_result many = run_fixed(desc, pixels, threads, settings);
            EXPECT_GT(engine_threads_started(), before);
            EXPECT_EQ(one.output, many.output) << threads;
            EXPECT_EQ(one.keptPyramid, many.keptPyramid) << threads;
        }
        // Workers that cannot start leave their bands to the caller, each transformed once.
        for (int succeed : {0, 1, 2}) {
            ThreadStartFailure failure(succeed, -1);
            run_result partial = run_fixed(desc, pixels, 3, settings);
            EXPECT_EQ(one.output, partial.output) << succeed;
        }
    }
}

// From two bands of log luminance on (at least 65536 pixels and 16 rows), the stage takes the two
// in-order sums on workers of their own beside the rest; every result must stay the one-thread
// one, also when workers cannot start and their lanes fall back to the caller. At 2048 x 512 the
// magnitudes of levels 1 and 2 (8 and 2 bands) go out in one fan-out.
TEST(GradientStage, SumsBesideTheOtherWorkGiveTheOneThreadResult)
{
    struct {
        int w, h;
        float panorama;
    } cases[] = {{256, 256, 0.0f}, {600, 120, 1.0f}, {190, 700, 0.0f}, {2048, 512, 0.0f}};
    tables t;
    for (auto c : cases) {
        image_desc desc = rgb8(c.w, c.h);
        std::vector<uint8_t> pixels = scene(c.w, c.h, 7);
        tone_settings settings{};
        settings[15] = c.panorama;
        settings[7] = 4;
        run_result one = run_fixed(desc, pixels, 1, settings);
        auto same = [&](const run_result& many, const char* what, int n) {
            EXPECT_EQ(many.code, one.code) << what << n;
            EXPECT_EQ(many.output, one.output) << what << n;
            EXPECT_EQ(many.keptPyramid, one.keptPyramid) << what << n;
            EXPECT_EQ(std::memcmp(&many.stats, &one.stats, sizeof(tm_stats)), 0) << what << n;
        };
        for (int threads : {2, 3, 15})
            same(run_fixed(desc, pixels, threads, settings), "threads ", threads);
        for (int succeed : {0, 1, 2, 5}) {
            ThreadStartFailure failure(succeed, -1);
            same(run_fixed(desc, pixels, 4, settings), "threads started ", succeed);
        }

        // The variable depth shares the steps.
        size_t floats = pyramid_floats(c.w, c.h, 7);
        std::vector<float> outputs[2];
        tm_stats stats[2]{};
        for (int k = 0; k < 2; ++k) {
            std::vector<uint8_t> room = pixels;
            room.resize(floats * 4);
            outputs[k].resize(floats);
            optimParam options{};
            options.threadCount = k == 0 ? 1 : 15;
            ASSERT_GT(tm_gradient_attenuation_levels(kGradient8Bit, &desc, &settings, 4, &stats[k], t.exponents.data(),
                          t.lin.data(), &options, nullptr, room.data(), outputs[k].data()),
                0);
        }
        EXPECT_EQ(outputs[0], outputs[1]) << c.w << " x " << c.h;
        EXPECT_EQ(std::memcmp(&stats[0], &stats[1], sizeof(tm_stats)), 0) << c.w << " x " << c.h;
    }
}

TEST(GradientStage, ProgressFractions)
{
    // On 256 x 256 with three threads the middle two come from workers, in the same order.
    struct {
        int w, h, threads;
    } cases[] = {{40, 30, 1}, {256, 256, 3}};
    tables t;
    for (auto c : cases) {
        image_desc desc = rgb8(c.w, c.h);
        std::vector<uint8_t> pixels = scene(c.w, c.h, 4);
        pixels.resize(pyramid_floats(c.w, c.h, 8) * 4);
        std::vector<float> output(pyramid_floats(c.w, c.h, 8));
        optimParam options{};
        options.threadCount = c.threads;
        tone_settings settings{};
        tm_stats stats{};
        fractions.clear();
        ASSERT_GT(tm_gradient_attenuation(kGradient8Bit, &desc, &settings, &stats, t.exponents.data(), t.lin.data(),
                      &options, record_progress, pixels.data(), output.data()),
            0);
        EXPECT_EQ(fractions, (std::vector<float>{0.06f, 0.18f, 0.30f, 0.36f})) << c.threads;
        fractions.clear();
        pixels = scene(c.w, c.h, 4);
        pixels.resize(pyramid_floats(c.w, c.h, 8) * 4);
        ASSERT_GT(tm_gradient_attenuation_levels(kGradient8Bit, &desc, &settings, 4, &stats, t.exponents.data(),
                      t.lin.data(), &options, record_progress, pixels.data(), output.data()),
            0);
        EXPECT_EQ(fractions, (std::vector<float>{0.06f, 0.18f, 0.30f})) << c.threads;
    }
}

TEST(GradientStage, AllocationFailuresGiveMinusFour)
{
    image_desc desc = rgb8(30, 20);
    std::vector<uint8_t> pixels = scene(30, 20, 5);
    run_result good = run_fixed(desc, pixels, 1);
    // Allocations: row copy of the log luminance, histogram, magnitude rows, divergence rows.
    for (int succeed : {0, 2, 3}) {
        AllocationFailure failure(succeed);
        EXPECT_EQ(run_fixed(desc, pixels, 1).code, kTmNoMemory) << succeed;
    }
    {
        AllocationFailure failure(1);  // the histogram: quantiles stay as they were
        run_result r = run_fixed(desc, pixels, 1);
        EXPECT_GT(r.code, 0);
        EXPECT_EQ(r.stats.logKey, 0.0f);
        EXPECT_EQ(r.stats.meanLuminance, good.stats.meanLuminance);
    }
}

namespace {

// Row-planar RGBE image with some pixels that have no value.
std::vector<uint8_t> rgbe_scene(int w, int h)
{
    std::vector<uint8_t> out(size_t(4) * w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* row = &out[size_t(4) * w * y];
            row[x] = uint8_t(100 + (x * 7) % 150);
            row[w + x] = uint8_t(90 + (y * 5) % 160);
            row[2 * w + x] = uint8_t(128 + (x + y) % 100);
            row[3 * w + x] = uint8_t((x * y) % 37 == 5 ? 0 : 126 + (x / 8) % 8);
        }
    return out;
}

}  // namespace

TEST(GradientStage, RgbeInputMarksPixelsWithoutValue)
{
    const int w = 12, h = 10;
    std::vector<uint8_t> image(4 * w * h, 0);
    for (int p = 0; p < w * h; ++p) {
        int y = p / w, x = p % w;
        uint8_t* row = &image[4 * w * y];
        row[x] = row[w + x] = row[2 * w + x] = 128;
        row[3 * w + x] = p == 0 ? 0 : 136;  // pixel 0 has no value; others Y = 128
    }
    tables t;
    tm_stats stats{};
    std::vector<float> H(w * h);
    EXPECT_EQ(tm_log_luminance(kGradientRgbe, 3, w, 0, w, h, w, h, &stats, t.exponents.data(), t.lin.data(),
                  image.data(), H.data()),
        h);
    float expected = std::log(128.0f * (0.2126f + 0.7152f + 0.0722f));
    for (float v : H)
        EXPECT_NEAR(v, expected, 1e-5f);  // pixel 0 takes the mean of the others
    EXPECT_NEAR(stats.minLuminance, std::exp(expected), 1e-3);
}

TEST(GradientStage, TemporaryFilesGiveTheInMemoryResult)
{
    const int w = 50, h = 36;
    std::string folder = make_temp_folder();
    std::string kept = folder + "/kept.bin";
    tables t;
    image_desc desc{w, h, 3, 32, 8, 3 * w, 3 * w, 0, 0, 0};
    for (bool variable : {false, true})
        for (float panorama : {0.0f, 1.0f}) {
            tone_settings settings{};
            settings[15] = panorama;
            size_t floats = pyramid_floats(w, h, variable ? 7 : kFixedDepthReductions);
            auto run = [&](bool tempFiles, std::vector<float>* output, tm_stats* stats) {
                std::vector<uint8_t> image = rgbe_scene(w, h);
                optimParam options{};
                options.threadCount = 4;
                options.useTempFiles = tempFiles;
                options.tempPath2 = kept.c_str();
                // Temporary-file mode hands the same area as input and output.
                std::vector<uint8_t> area = image;
                area.resize(floats * 4);
                float* out = tempFiles ? reinterpret_cast<float*>(area.data()) : output->data();
                int code = variable ? tm_gradient_attenuation_levels(kGradientRgbe, &desc, &settings, 4, stats,
                                          t.exponents.data(), t.lin.data(), &options, nullptr, area.data(), out)
                                    : tm_gradient_attenuation(kGradientRgbe, &desc, &settings, stats,
                                          t.exponents.data(), t.lin.data(), &options, nullptr, area.data(), out);
                if (tempFiles)
                    output->assign(out, out + floats);
                return code;
            };
            std::vector<float> memory(floats), files;
            tm_stats a{}, b{};
            ASSERT_EQ(run(false, &memory, &a), h);
            ASSERT_EQ(run(true, &files, &b), h);
            for (size_t p = 0; p < floats; ++p)
                ASSERT_EQ(memory[p], files[p]) << variable << " " << p;
            EXPECT_EQ(a.logKey, b.logKey);
        }
    // Temporary-file mode takes only RGBE input and needs its file.
    std::vector<uint8_t> pixels = scene(w, h, 6);
    pixels.resize(pyramid_floats(w, h, 4) * 4);
    std::vector<float> out(pyramid_floats(w, h, 4));
    optimParam options{};
    options.useTempFiles = 1;
    options.tempPath2 = kept.c_str();
    tone_settings settings{};
    tm_stats stats{};
    image_desc d8 = rgb8(w, h);
    EXPECT_EQ(tm_gradient_attenuation(kGradient8Bit, &d8, &settings, &stats, t.exponents.data(), t.lin.data(), &options,
                  nullptr, pixels.data(), out.data()),
        kTmBadImage);
    options.tempPath2 = nullptr;
    std::vector<uint8_t> image = rgbe_scene(w, h);
    image.resize(out.size() * 4);
    EXPECT_EQ(tm_gradient_attenuation(kGradientRgbe, &desc, &settings, &stats, t.exponents.data(), t.lin.data(),
                  &options, nullptr, image.data(), out.data()),
        kTmFileOpen);
    std::string missing = folder + "/no/such/folder.bin";
    options.tempPath2 = missing.c_str();
    EXPECT_EQ(tm_gradient_attenuation(kGradientRgbe, &desc, &settings, &stats, t.exponents.data(), t.lin.data(),
                  &options, nullptr, image.data(), out.data()),
        kTmFileOpen);
    remove_temp_folder(folder);
}

TEST(GradientStage, VariableDepthWritesTheDivergenceOfEachTargetLevel)
{
    const int w = 96, h = 64;
    image_desc desc = rgb8(w, h);
    std::vector<uint8_t> pixels = scene(w, h, 7);
    tables t;
    size_t floats = pyramid_floats(w, h, 3 + 3);
    pixels.resize(floats * 4);
    std::vector<float> output(floats, 123.0f);
    optimParam options{};
    tone_settings settings{};
    settings[16] = 1;
    tm_stats stats{};
    ASSERT_EQ(tm_gradient_attenuation_levels(kGradient8Bit, &desc, &settings, 3, &stats, t.exponents.data(),
                  t.lin.data(), &options, nullptr, pixels.data(), output.data()),
        h);
    // Targets 0 and 1 (levels - 2 = 1): the divergence of a field sums to 0 over a level (no flux
    // across the border).
    uint64_t offset = 0;
    int lw = w, lh = h;
    for (int F = 0; F <= 1; ++F) {
        double sum = 0, magnitude = 0;
        for (uint64_t p = 0; p < uint64_t(lw) * lh; ++p)
            sum += output[offset + p], magnitude += std::fabs(output[offset + p]);
        EXPECT_GT(magnitude, 0) << F;
        EXPECT_NEAR(sum, 0, 1e-3 * magnitude) << F;
        offset += uint64_t(lw) * lh;
        tm_halve_while_at_least(kGradientPyramidMinSide, &lw, &lh);
    }
}

#include "engine/gradient/radiance_io.h"

TEST(GradientStage, MemorialRadianceMapFromFileToDivergence)
{
    REQUIRE_TESTDATA("hdr/memorial.hdr");
    const int w = 484, h = 714;
    size_t floats = pyramid_floats(w, h, kFixedDepthReductions);
    std::vector<uint8_t> input(floats * 4);
    ASSERT_EQ(lx_io_read_rgbe(w, h, testdata_path("hdr/memorial.hdr").c_str(), input.data()), h);
    image_desc desc{w, h, 3, 32, 8, 3 * w, 3 * w, 0, 0, 0};
    tables t;
    tone_settings settings{};
    settings[3] = 1;  // one percent clipped to white
    optimParam options{};
    options.threadCount = 4;
    tm_stats stats{};
    std::vector<float> output(floats);
    ASSERT_EQ(tm_gradient_attenuation(kGradientRgbe, &desc, &settings, &stats, t.exponents.data(), t.lin.data(),
                  &options, nullptr, input.data(), output.data()),
        h);
    // A radiance map of a church interior: many stops between the darkest and the brightest pixel,
    // and the quantiles in order between them.
    EXPECT_GT(stats.minLuminance, 0.0f);
    EXPECT_GT(stats.maxOverMean * stats.meanLuminance / stats.minLuminance, 1000.0f);
    float lo = std::log(stats.minLuminance), hi = std::log(stats.maxOverMean * stats.meanLuminance);
    EXPECT_LE(lo, stats.logKeyLow);
    EXPECT_LE(stats.logKeyLow, stats.logKey);
    EXPECT_LE(stats.logKey, stats.logKeyHigh);
    EXPECT_LE(stats.logKeyHigh, stats.logWhite);
    EXPECT_LE(stats.logWhite, hi + 1e-3f);
    for (int p = 0; p < w * h; ++p)
        ASSERT_TRUE(std::isfinite(output[p]) && std::fabs(output[p]) <= 100.0f) << p;
}
