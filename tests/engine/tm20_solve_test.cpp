/*
 * Exercises the gradient-domain solver from its small parts up to whole pyramid solves. The
 * accuracy tests run backwards: they pick a known plane, apply the Laplacian to get the right-hand
 * side, and expect the solver to recover the plane. A constant offset leaves a Laplacian
 * unchanged, so these comparisons remove the means first. The pyramid solve works in place and
 * leaves exponentials in level 0, so its results are read through logarithms or compared as
 * relative errors. The failure objects act while they are in scope, so inputs are prepared before
 * they are created.
 */
#include "engine/gradient/tm20_solve.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/gradient/tm_codes.h"
#include "engine/support/test_seams.h"
#include "support/testdata.h"

namespace {

// Independent Laplacian: neighbours listed one by one, summed in double.
std::vector<double> reference_laplacian(int w, int h, bool wrap, const std::vector<float>& u)
{
    std::vector<double> out(u.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::vector<int> n;
            if (x > 0)
                n.push_back(y * w + x - 1);
            else if (wrap)
                n.push_back(y * w + w - 1);
            if (x < w - 1)
                n.push_back(y * w + x + 1);
            else if (wrap)
                n.push_back(y * w);
            // With wrapping, each pixel of the top row takes the pixel at column w / 2 of that
            // same row as its upper neighbour, while the bottom row has no lower neighbour either
            // way. For w = 6 that is index 3; pixel 3 then lists itself, which cancels against its
            // own count in the centre term.
            if (y > 0)
                n.push_back((y - 1) * w + x);
            else if (wrap)
                n.push_back(w / 2);
            if (y < h - 1)
                n.push_back((y + 1) * w + x);
            double sum = 0;
            for (int i : n)
                sum += u[i];
            // The centre weight is the number of neighbours found, so a constant plane gives 0
            // everywhere: a corner without wrapping has 2 neighbours and computes u + u - 2u.
            out[y * w + x] = sum - static_cast<double>(n.size()) * u[y * w + x];
        }
    return out;
}

std::vector<float> pattern(int w, int h, float phase = 0.0f)
{
    std::vector<float> u(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            u[y * w + x] = std::sin(x / 7.0f + phase) + std::cos(y / 5.0f) + 0.01f * ((x * 31 + y * 17) % 13);
    return u;
}

std::vector<float> apply(int w, int h, bool wrap, const std::vector<float>& u, int threads = 0)
{
    std::vector<float> out(u.size());
    tm20_apply_laplacian(threads, w, h, wrap, u.data(), out.data());
    return out;
}

double max_centred_difference(const std::vector<float>& a, const std::vector<float>& b)
{
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= a.size();
    mb /= b.size();
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::fabs((a[i] - ma) - (b[i] - mb)));
    return worst;
}

std::vector<float> g_reports;
void record(int* reserved, float fraction)
{
    EXPECT_EQ(*reserved, 0);
    g_reports.push_back(fraction);
}

// Slot 15 switches horizontal wrapping on, slot 17 drives the iteration cap and slot 18 is the
// tolerance index. With the defaults the cap is 50 and the base tolerance 1e-5.
tone_settings slider_settings(float s17 = 0.0f, float s18 = 0.0f, float pano = 0.0f)
{
    tone_settings s{};
    s[15] = pano;
    s[16] = 1.0f;
    s[17] = s17;
    s[18] = s18;
    return s;
}

// A pyramid of `levels` levels (sizes halving upward) whose level 0 is rhs and whose coarser
// levels are zero.
std::vector<float> pyramid_of(int w, int h, int levels, const std::vector<float>& rhs)
{
    size_t total = 0;
    int lw = w, lh = h;
    for (int l = 0; l < levels; ++l) {
        total += static_cast<size_t>(lw) * lh;
        // Halving rounds up and stops once either side is below 4, after which further levels keep
        // the same size. For 60 x 44 and four levels the sizes are 60 x 44, 30 x 22, 15 x 11 and 8
        // x 6.
        if (lw >= 4 && lh >= 4) {
            lw = (lw + 1) / 2;
            lh = (lh + 1) / 2;
        }
    }
    std::vector<float> p(total + 1, 0.0f);
    std::copy(rhs.begin(), rhs.end(), p.begin());
    return p;
}

std::vector<float> logs(const std::vector<float>& p, size_t n)
{
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = std::log(p[i]);
    return out;
}

}  // namespace

TEST(Tm20Tables, IterationCapFollowsTheSlider)
{
    // These caps fit 50 * 3^(slider / 10) truncated to an integer: -10 gives 16.67 and so 16, and
    // -30 gives 1.85 and so 1.
    struct {
        float slider;
        int cap;
    } cases[] = {{0, 50}, {10, 150}, {-10, 16}, {-30, 1}};
    for (auto c : cases)
        EXPECT_EQ(tm20_iteration_cap(c.slider), c.cap) << c.slider;
}

TEST(Tm20Tables, ToleranceTableByTruncatedIndex)
{
    // The index is cut toward zero before the lookup, so 0.9 selects the entry for 0. An index
    // outside -2 to 2 falls back to 1e-6, the same value as index 1.
    struct {
        float index, tolerance;
    } cases[] = {{-2, 3e-4f}, {-1, 1e-4f}, {0, 1e-5f}, {0.9f, 1e-5f}, {1, 1e-6f}, {2, 1e-7f}, {3, 1e-6f}, {-3, 1e-6f}};
    for (auto c : cases)
        EXPECT_EQ(tm20_tolerance_base(c.index), c.tolerance) << c.index;
}

// Sliders beyond any cap and NaN give a cap instead of an undefined conversion; NaN takes no step.
TEST(Tm20Tables, CapAndToleranceOfValuesBeyondTheirRanges)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(tm20_iteration_cap(200), INT32_MAX);
    EXPECT_EQ(tm20_iteration_cap(inf), INT32_MAX);
    EXPECT_EQ(tm20_iteration_cap(-inf), 0);
    EXPECT_EQ(tm20_iteration_cap(nan), 0);
    // 2147483647.0f rounds up to 2^31 in float, one past the largest int32_t, so the range test
    // has to come before any conversion to an integer.
    for (float index : {nan, inf, -inf, 1e20f, -1e20f, 2147483647.0f})
        EXPECT_EQ(tm20_tolerance_base(index), 1e-6f) << index;
}

TEST(Tm20Tables, SizeFactorStartsAt3202)
{
    // The factor depends on width plus height: 1601 + 1600 = 3201 still gives 1, while 3202 gives
    // 20 * ln(3202 / 2000) = 9.4126, a jump rather than a gradual rise.
    EXPECT_EQ(tm20_size_factor(1601, 1600), 1.0f);
    EXPECT_NEAR(tm20_size_factor(1601, 1601), 20.0 * std::log(1.601), 1e-5);
    EXPECT_NEAR(tm20_size_factor(1601, 1601), 9.4126, 1e-3);
    EXPECT_NEAR(tm20_size_factor(4000, 3000), 20.0 * std::log(3.5), 1e-4);
}

TEST(Tm20Chunks, MultiplesOfFourAndTheLastRunsToTheEnd)
{
    // The bounds list begin and end for one worker after another. For 100 elements and 3 workers
    // the share of about 33.3 rounds up to 36, so the last worker gets only 72 to 100. Starts are
    // clamped to the length, which leaves late workers an empty range.
    struct {
        size_t length;
        int n;
        std::vector<size_t> bounds;
    } cases[] = {
        {100, 3, {0, 36, 36, 72, 72, 100}},
        {10, 4, {0, 4, 4, 8, 8, 10, 10, 10}},  // chunk 2 rounds up to 4; worker 3 starts past the end
        {16, 2, {0, 8, 8, 16}},
    };
    for (auto& c : cases)
        for (int k = 0; k < c.n; ++k) {
            size_t begin, end;
            tm20_chunk(c.length, k, c.n, &begin, &end);
            EXPECT_EQ(begin, c.bounds[2 * k]) << c.length << " chunk " << k;
            EXPECT_EQ(end, c.bounds[2 * k + 1]) << c.length << " chunk " << k;
        }
}

TEST(Tm20Laplacian, MatchesTheNeighbourRulesThreadedAndInPlace)
{
    struct {
        int w, h;
        bool wrap;
        int threads;
    } cases[] = {
        {5, 4, false, 0}, {5, 4, true, 0}, {6, 1, true, 0}, {7, 2, false, 0}, {9, 200, false, 4}, {9, 200, true, 3},
        {8, 5, false, 8},  // fewer rows than workers
    };
    for (auto c : cases) {
        auto u = pattern(c.w, c.h);
        auto expected = reference_laplacian(c.w, c.h, c.wrap, u);
        auto out = apply(c.w, c.h, c.wrap, u, c.threads);
        // The in-place form must match the two-buffer form bit for bit, so it has to keep old
        // neighbour values before overwriting them. The reference is summed in double and needs
        // the 1e-5 margin.
        std::vector<float> inPlace = u;
        ASSERT_EQ(tm20_laplacian(c.w, c.h, c.wrap, inPlace.data()), 1);
        for (size_t i = 0; i < u.size(); ++i) {
            ASSERT_NEAR(out[i], expected[i], 1e-5) << c.w << "x" << c.h << " wrap " << c.wrap << " at " << i;
            ASSERT_EQ(inPlace[i], out[i]) << c.w << "x" << c.h << " at " << i;
        }
    }
}

TEST(Tm20Laplacian, WorkersThatCannotStartLeaveTheRowsToTheCaller)
{
    const int w = 11, h = 300;
    auto u = pattern(w, h);
    auto expected = apply(w, h, false, u);
    // The fill of -7 exposes a row that no thread computed. One worker may start and the later
    // starts fail, so the calling thread has to take over the remaining rows.
    std::vector<float> out(u.size(), -7.0f);
    {
        ThreadStartFailure failure(1);
        tm20_apply_laplacian(4, w, h, false, u.data(), out.data());
    }
    EXPECT_EQ(out, expected);
}

TEST(Tm20Laplacian, InPlaceWithoutMemoryFails)
{
    std::vector<float> u(20, 1.0f);
    AllocationFailure failure(0);
    EXPECT_EQ(tm20_laplacian(5, 4, 0, u.data()), kTmNoMemory);
}

TEST(Tm20Vectors, UpdateAppliesEveryChunkOnceWhenAWorkerFails)
{
    const size_t n = 1001;
    std::vector<float> x(n), y(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = static_cast<float>(i);
        y[i] = 1.0f;
    }
    for (int succeed : {0, 1, 3}) {
        std::vector<float> out = x;
        {
            // The output is also the input here, so a chunk applied twice would give i + 1 and a
            // skipped chunk would stay at i. A fallback may therefore run just the chunks whose
            // worker did not start.
            ThreadStartFailure failure(succeed);
            tm20a_threaded(4, n, out.data(), y.data(), out.data(), 0.5f);
        }
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(out[i], static_cast<float>(i) + 0.5f) << "started " << succeed << " at " << i;
    }
}

TEST(Tm20Vectors, DotProductFallsBackToTheWholeSum)
{
    const size_t n = 999;
    std::vector<float> x(n, 0.5f), y(n, 2.0f);
    // Each product is 0.5 * 2 = 1 and integers up to 999 are exact in float, so the sum is the
    // same however the chunks are split and can be compared exactly.
    float sum = 0.0f;
    tm20_dot_threaded(0, n, x.data(), y.data(), &sum);
    EXPECT_EQ(sum, 999.0f);
    tm20_dot_threaded(5, n, x.data(), y.data(), &sum);
    EXPECT_EQ(sum, 999.0f);
    {
        ThreadStartFailure failure(2);
        tm20_dot_threaded(5, n, x.data(), y.data(), &sum);
    }
    EXPECT_EQ(sum, 999.0f);
    {
        AllocationFailure failure(0);
        sum = 0.0f;
        tm20_dot_threaded(5, n, x.data(), y.data(), &sum);
    }
    EXPECT_EQ(sum, 999.0f);
}

TEST(Tm20Enlarge, EdgesRepeatOrWrapAndTheLastCornerNeverWraps)
{
    const float coarse[] = {1, 2, 3, 4};
    std::vector<float> fine(16);
    // Even fine positions copy a coarse pixel and odd ones average their neighbours, so fine pixel
    // (1, 1) is (1 + 2 + 3 + 4) / 4 = 2.5. At the right edge the first row repeats 2 without
    // wrapping, and averages 2 and 1 to 1.5 with it. The bottom row repeats in both modes, and its
    // last corner stays 4 where a wrap would give 3.5.
    tm20_enlarge(coarse, 2, 2, fine.data(), 4, 4, 0);
    EXPECT_EQ(fine, (std::vector<float>{1, 1.5f, 2, 2, 2, 2.5f, 3, 3, 3, 3.5f, 4, 4, 3, 3.5f, 4, 4}));
    tm20_enlarge(coarse, 2, 2, fine.data(), 4, 4, 1);
    EXPECT_EQ(fine, (std::vector<float>{1, 1.5f, 2, 1.5f, 2, 2.5f, 3, 2.5f, 3, 3.5f, 4, 3.5f, 3, 3.5f, 4, 4}));
    std::vector<float> odd(9);
    tm20_enlarge(coarse, 2, 2, odd.data(), 3, 3, 0);
    EXPECT_EQ(odd, (std::vector<float>{1, 1.5f, 2, 2, 2.5f, 3, 3, 3.5f, 4}));
}

TEST(Tm20, ZeroResidualCompletesNoIteration)
{
    const int w = 12, h = 9;
    auto x = pattern(w, h);
    auto b = apply(w, h, false, x);
    // The guess already solves the system with the same arithmetic that made b, so the solver must
    // return a count of 0 and leave the guess unchanged.
    auto guess = x;
    EXPECT_EQ(
        tm20(w, h, 50, 0, 0, 0, nullptr, nullptr, 1e-6f, nullptr, nullptr, nullptr, nullptr, 0, b.data(), guess.data()),
        0);
    EXPECT_EQ(guess, x);
}

// A NaN or infinite right-hand side (as a negative Microsmoothing gives) ends the solve as a
// failure at once, in memory and in files, instead of running to the cap.
TEST(Tm20, ANonFiniteResidualEndsTheSolveAsAFailure)
{
    const int w = 12, h = 9;
    std::string folder = make_temp_folder();
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        auto b = apply(w, h, false, pattern(w, h));
        // One bad value at row 3, column 4 is enough, because the residual is summed over the
        // whole plane. With a cap of INT32_MAX, a solver that missed it would run practically
        // without end.
        b[40] = bad;
        std::vector<float> x(b.size(), 0.0f);
        EXPECT_EQ(tm20(w, h, INT32_MAX, 0, 0, 0, nullptr, nullptr, 1e-6f, nullptr, nullptr, nullptr, nullptr, 0,
                      b.data(), x.data()),
            kTmCgNotFinite)
            << bad;

        std::string in = folder + "/in", xp = folder + "/x", pp = folder + "/p", rp = folder + "/r", tp = folder + "/t";
        FILE* f = std::fopen(in.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(b.data(), sizeof(float), b.size(), f);
        std::fclose(f);
        std::vector<float> pieces(2 * b.size(), 0.0f);  // file mode 2: two whole vectors
        EXPECT_EQ(tm20(w, h, INT32_MAX, 0, 0, 2, nullptr, in.c_str(), 1e-6f, xp.c_str(), pp.c_str(), rp.c_str(),
                      tp.c_str(), 0, nullptr, pieces.data()),
            kTmCgNotFinite)
            << bad;
    }
    remove_temp_folder(folder);
}

TEST(Tm20, ConvergesTowardAManufacturedSolution)
{
    for (bool wrap : {false, true}) {
        const int w = 48, h = 40;
        auto truth = pattern(w, h);
        auto b = apply(w, h, wrap, truth);
        std::vector<float> x(truth.size(), 0.0f);
        int32_t iterations = tm20(w, h, 2000, wrap, 0, 0, nullptr, nullptr, 1e-10f, nullptr, nullptr, nullptr, nullptr,
            0, b.data(), x.data());
        EXPECT_GT(iterations, 10);
        EXPECT_LT(max_centred_difference(x, truth), 2e-3) << "wrap " << wrap;
    }
}

TEST(Tm20PyramidSolve, SolvesLevelZeroToAManufacturedSolution)
{
    const int w = 64, h = 48;
    auto truth = pattern(w, h);
    auto pyramid = pyramid_of(w, h, 3, apply(w, h, false, truth));
    image_desc desc{w, h, 3, 8, 8, 3 * w, 3 * w, 0, 0, 0};
    tone_settings s = slider_settings(30.0f, 2.0f);
    optimParam options{};
    options.threadCount = 1;
    ASSERT_EQ(tm20_pyramid_solve(&desc, 3, &s, &options, nullptr, pyramid.data()), 1);
    // The pattern spans about 4; a relative residual of 1e-7 (squared) leaves errors near 1e-2.
    EXPECT_LT(max_centred_difference(logs(pyramid, truth.size()), truth), 1e-2);
}

TEST(Tm20PyramidSolve, NoLevelsStillSolvesLevelZero)
{
    const int w = 32, h = 24;
    auto truth = pattern(w, h);
    auto rhs = apply(w, h, false, truth);
    auto pyramid = pyramid_of(w, h, 1, rhs);
    image_desc desc{w, h, 3, 8, 8, 3 * w, 3 * w, 0, 0, 0};
    tone_settings s = slider_settings(30.0f, 2.0f);
    optimParam options{};
    ASSERT_EQ(tm20_pyramid_solve(&desc, 0, &s, &options, nullptr, pyramid.data()), 1);
    EXPECT_LT(max_centred_difference(logs(pyramid, truth.size()), truth), 3e-3);
}

TEST(Tm20PyramidSolve, ThreadsOnlyWithMoreThan80RowsPerThread)
{
    // With 4 threads, 320 rows are exactly 80 each and stay on the caller, while 324 rows are 81
    // each and start workers. The slider of -30 limits the solve to 1 iteration, as only the
    // thread counter matters here. That counter keeps running, so it is compared with its value
    // before the solve.
    for (int rows : {320, 324}) {
        const int w = 8;
        auto pyramid = pyramid_of(w, rows, 1, apply(w, rows, false, pattern(w, rows)));
        image_desc desc{w, rows, 3, 8, 8, 3 * w, 3 * w, 0, 0, 0};
        tone_settings s = slider_settings(-30.0f);
        optimParam options{};
        options.threadCount = 4;
        long before = engine_threads_started();
        ASSERT_EQ(tm20_pyramid_solve(&desc, 1, &s, &options, nullptr, pyramid.data()), 1);
        if (rows == 320)
            EXPECT_EQ(engine_threads_started(), before);
        else
            EXPECT_GT(engine_threads_started(), before);
    }
}

TEST(Tm20PyramidSolve, ThreadCountsAgreeClosely)
{
    const int w = 40, h = 1300;  // 86 rows per thread with 15 threads
    // The right-hand side is made with wrapping, so slot 15 must be 1 below for the solver to
    // apply the same operator.
    auto rhs = apply(w, h, true, pattern(w, h));
    image_desc desc{w, h, 3, 8, 8, 3 * w, 3 * w, 0, 0, 0};
    tone_settings s = slider_settings(0.0f, 0.0f, 1.0f);
    std::vector<float> one;
    for (int threads : {1, 2, 15}) {
        auto pyramid = pyramid_of(w, h, 2, rhs);
        optimParam options{};
        options.threadCount = threads;
        ASSERT_EQ(tm20_pyramid_solve(&desc, 2, &s, &options, nullptr, pyramid.data()), 1);
        pyramid.resize(static_cast<size_t>(w) * h);
        if (one.empty()) {
            one = pyramid;
            continue;
        }
        // Level 0 holds exponentials, so the check is on ratios. Float sums split into different
        // chunks may round differently, hence a margin instead of equality.
        double worst = 0;
        for (size_t i = 0; i < one.size(); ++i)
            worst = std::max(worst, std::fabs(pyramid[i] / one[i] - 1.0));
        EXPECT_LT(worst, 1e-3) << threads << " threads";
    }
}

TEST(Tm20PyramidSolve, ProgressCoversTheFirstThirtyPercentOfTheCap)
{
    const int w = 64, h = 64;
    for (bool files : {false, true}) {
        std::string folder = make_temp_folder();
        std::string paths[5];
        for (int i = 0; i < 5; ++i)
            paths[i] = folder + "/t" + std::to_string(i + 1);
        auto pyramid = pyramid_of(w, h, 3, apply(w, h, false, pattern(w, h)));
        image_desc desc{w, h, 3, 8, 8, 3 * w, 3 * w, 0, 0, 0};
        tone_settings s = slider_settings(0.0f, 2.0f);
        optimParam options{};
        options.useTempFiles = files;
        options.tempPath1 = paths[0].c_str();
        options.tempPath2 = paths[1].c_str();
        options.tempPath3 = paths[2].c_str();
        options.tempPath4 = paths[3].c_str();
        options.tempPath5 = paths[4].c_str();
        g_reports.clear();
        ASSERT_EQ(tm20_pyramid_solve(&desc, 3, &s, &options, record, pyramid.data()), 1);
        // A slider of 0 gives a cap of 50, and 30 percent of it is 15 iterations; with the
        // starting report that makes 16. Steps of 0.35 / 15 carry the progress from 0.45 to 0.80.
        ASSERT_EQ(g_reports.size(), 16u) << "files " << files;
        EXPECT_EQ(g_reports[0], 0.45f);
        for (int k = 1; k <= 15; ++k)
            EXPECT_NEAR(g_reports[k], 0.45 + k * 0.35 / 15, 1e-6) << k;
        remove_temp_folder(folder);
    }
}

TEST(Tm20PyramidSolve, TemporaryFilesGiveTheInMemoryResult)
{
    const int w = 60, h = 44;
    auto rhs = apply(w, h, false, pattern(w, h));
    image_desc desc{w, h, 3, 8, 8, 3 * w, 3 * w, 0, 0, 0};
    tone_settings s = slider_settings(10.0f, 1.0f);
    optimParam memory{};
    memory.threadCount = 1;
    auto expected = pyramid_of(w, h, 4, rhs);
    ASSERT_EQ(tm20_pyramid_solve(&desc, 4, &s, &memory, nullptr, expected.data()), 1);

    std::string folder = make_temp_folder();
    std::string paths[5];
    for (int i = 0; i < 5; ++i)
        paths[i] = folder + "/t" + std::to_string(i + 1);
    optimParam files = memory;
    files.useTempFiles = 1;
    files.threadCount = 3;
    files.tempPath1 = paths[0].c_str();
    files.tempPath2 = paths[1].c_str();
    files.tempPath3 = paths[2].c_str();
    files.tempPath4 = paths[3].c_str();
    files.tempPath5 = paths[4].c_str();
    auto pyramid = pyramid_of(w, h, 4, rhs);
    ASSERT_EQ(tm20_pyramid_solve(&desc, 4, &s, &files, nullptr, pyramid.data()), 1);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
        ASSERT_NEAR(pyramid[i], expected[i], 1e-3 * expected[i]) << i;

    // The result file then holds exactly the result.
    FILE* f = std::fopen(paths[0].c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // One extra element is offered to fread, so a file longer than w * h floats would show in the
    // count.
    std::vector<float> saved(static_cast<size_t>(w) * h + 1);
    EXPECT_EQ(std::fread(saved.data(), sizeof(float), saved.size(), f), saved.size() - 1);
    std::fclose(f);
    EXPECT_EQ(0, std::memcmp(saved.data(), pyramid.data(), (saved.size() - 1) * sizeof(float)));

    // Each file that cannot be opened has its code.
    std::string missing = folder + "/no/such/file";
    struct {
        const char* optimParam::*path;
        int32_t code;
    } failures[] = {{&optimParam::tempPath1, kTmFileOpen}, {&optimParam::tempPath2, kTmCgFileOpen},
        {&optimParam::tempPath3, kTmCgFileOpen}, {&optimParam::tempPath4, kTmCgFileOpen},
        {&optimParam::tempPath5, kTmCgFileOpen}};
    for (auto& failure : failures) {
        optimParam broken = files;
        // One path at a time is broken, so the code can be tied to the file: the first path has
        // its own code and the other four share one. The pyramid is rebuilt each time because a
        // solve overwrites its input.
        broken.*failure.path = missing.c_str();
        auto again = pyramid_of(w, h, 4, rhs);
        EXPECT_EQ(tm20_pyramid_solve(&desc, 4, &s, &broken, nullptr, again.data()), failure.code);
    }
    // Two levels stay in memory whatever the switch says.
    optimParam twoLevels = files;
    twoLevels.tempPath1 = missing.c_str();
    auto small = pyramid_of(w, h, 2, rhs);
    EXPECT_EQ(tm20_pyramid_solve(&desc, 2, &s, &twoLevels, nullptr, small.data()), 1);
    remove_temp_folder(folder);
}

TEST(Tm20PyramidSolve, OutOfMemoryIsMinusFour)
{
    const int w = 16, h = 12;
    auto pyramid = pyramid_of(w, h, 2, std::vector<float>(w * h, 0.0f));
    image_desc desc{w, h, 3, 8, 8, 3 * w, 3 * w, 0, 0, 0};
    tone_settings s = slider_settings();
    optimParam options{};
    // Letting 0 to 3 allocations succeed moves the failure from the first allocation to the
    // fourth, so each of these exits has to report the same code.
    for (int succeed = 0; succeed < 4; ++succeed) {
        AllocationFailure failure(succeed);
        EXPECT_EQ(tm20_pyramid_solve(&desc, 2, &s, &options, nullptr, pyramid.data()), kTmNoMemory) << succeed;
    }
}
