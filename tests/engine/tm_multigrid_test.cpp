#include "engine/gradient/tm_multigrid.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "engine/api/records.h"
#include "engine/gradient/tm_codes.h"
#include "engine/gradient/tm_pyramid_sizes.h"
#include "engine/support/test_seams.h"
#include "support/testdata.h"
#include "tm_reference.h"

namespace {

image_desc plane_desc(int w, int h) { return {w, h, 3, 8, 8, 3 * w, 3 * w, 0, 0, 0}; }

// What the gradient-domain entry passes: the size after `levels` halvings under the 10-rule and the
// samples of that pyramid.
struct solver_sizes {
    int coarseWidth, coarseHeight;
    uint64_t total;
};
solver_sizes sizes_of(int w, int h, int levels)
{
    solver_sizes s{w, h, tm_pyramid_samples(kMultigridPyramidMinSide, levels, w, h)};
    tm_level_size(kMultigridPyramidMinSide, levels, &s.coarseWidth, &s.coarseHeight);
    return s;
}

// Room for any pyramid of the solver on a w x h image.
size_t room(int w, int h) { return size_t(w) * h * 2 + 64; }

// In memory, resize mode 0: f in plane, exp(u) comes back there.
std::vector<float> solve_in_memory(int w, int h, int levels, const std::vector<float>& f, int threads, float panorama,
    int resizeMode = 0, int32_t* code = nullptr)
{
    image_desc desc = plane_desc(w, h);
    solver_sizes s = sizes_of(w, h, levels);
    tone_settings settings{};
    settings[15] = panorama;
    optimParam options{};
    options.threadCount = threads;
    options.resizeMode = resizeMode;
    std::vector<float> plane(room(w, h), 0.0f);
    std::copy(f.begin(), f.end(), plane.begin());
    int32_t result = tm_multigrid_solve(&desc, s.coarseWidth, s.coarseHeight, s.total, 0, levels, &settings, &options,
        nullptr, nullptr, plane.data());
    if (code)
        *code = result;
    plane.resize(size_t(w) * h);
    return plane;
}

// The discrete operator of the solver at level 0: sum of the neighbours minus n u (Neumann).
std::vector<float> laplacian(const std::vector<double>& u, int w, int h)
{
    std::vector<float> f(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0, centre = u[size_t(y) * w + x];
            int n = 0;
            if (x > 0)
                sum += u[size_t(y) * w + x - 1], ++n;
            if (x < w - 1)
                sum += u[size_t(y) * w + x + 1], ++n;
            if (y > 0)
                sum += u[size_t(y - 1) * w + x], ++n;
            if (y < h - 1)
                sum += u[size_t(y + 1) * w + x], ++n;
            f[size_t(y) * w + x] = float(sum - n * centre);
        }
    return f;
}

// Largest difference of log(result) and the exact solution, both without their means.
double shape_error(const float* result, const std::vector<double>& exact)
{
    double meanA = 0, meanB = 0;
    for (size_t p = 0; p < exact.size(); ++p)
        meanA += std::log(double(result[p])), meanB += exact[p];
    meanA /= double(exact.size()), meanB /= double(exact.size());
    double worst = 0;
    for (size_t p = 0; p < exact.size(); ++p)
        worst = std::max(worst, std::fabs(std::log(double(result[p])) - meanA - (exact[p] - meanB)));
    return worst;
}

std::vector<float> random_rhs(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> f(size_t(w) * h);
    for (float& v : f)
        v = value(random);
    return f;
}

std::vector<float> reports;
void record_progress(int* reserved, float fraction)
{
    EXPECT_EQ(*reserved, 0);
    reports.push_back(fraction);
}

}  // namespace

TEST(Multigrid, LevelSizesAlignedAndNot)
{
    int32_t widths[8], heights[8];
    // 1000 x 750 with L = 3: qw = 125, qh = 93, level 1 = 500 x 372, then exact halvings.
    ASSERT_EQ(tm_multigrid_levels(1000, 750, 0, 3, widths, heights), 4);
    int expected[4][2] = {{1000, 750}, {500, 372}, {250, 186}, {125, 93}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(widths[k], expected[k][0]) << k;
        EXPECT_EQ(heights[k], expected[k][1]) << k;
    }
    // Multiples of 2^L halve until the width is not above the coarse width.
    ASSERT_EQ(tm_multigrid_levels(1024, 768, 128, 3, widths, heights), 4);
    EXPECT_EQ(widths[3], 128);
    EXPECT_EQ(heights[3], 96);
    ASSERT_EQ(tm_multigrid_levels(64, 16, 32, 3, widths, heights), 2);  // 16 stops the 10-rule early
    EXPECT_EQ(widths[1], 32);
}

TEST(Multigrid, ZeroRightHandSideGivesOneEverywhere)
{
    for (auto size : {std::pair{48, 40}, std::pair{37, 29}}) {
        int32_t code = 0;
        std::vector<float> result = solve_in_memory(size.first, size.second, 3,
            std::vector<float>(size_t(size.first) * size.second, 0.0f), 1, 0, 0, &code);
        EXPECT_EQ(code, size.second);
        for (float v : result)
            ASSERT_EQ(v, 1.0f);
    }
    // 1000 x 750, one cycle: the unaligned first level and its footprint splat cover every sample.
    std::vector<float> guess(room(1000, 750), 0.0f);
    image_desc desc = plane_desc(1000, 750);
    tone_settings settings{};
    optimParam options{};
    options.resizeMode = 100;
    options.threadCount = 4;
    uint64_t rhsOffset = uint64_t(1000) * 750 * 2 * sizeof(float);  // f after room for u's pyramid
    std::vector<float> data(size_t(1000) * 750 * 4, 0.0f);
    ASSERT_EQ(tm_multigrid_solve(&desc, 0, 0, 0, rhsOffset, 3, &settings, &options, nullptr, nullptr, data.data()),
        750);
    const float* result = data.data() + rhsOffset / sizeof(float);
    for (size_t p = 0; p < size_t(1000) * 750; ++p)
        ASSERT_EQ(result[p], 1.0f) << p;
}

TEST(Multigrid, ConvergesTowardAManufacturedSolution)
{
    // u = cos(pi (x + 1/2) / W) cos(pi (y + 1/2) / H) has zero slope across the border, as the
    // solver's Neumann boundary assumes; f is its discrete Laplacian.
    for (auto size : {std::pair{48, 40}, std::pair{45, 38}}) {
        const int w = size.first, h = size.second, levels = 3;
        std::vector<double> exact(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                exact[size_t(y) * w + x] = std::cos(M_PI * (x + 0.5) / w) * std::cos(M_PI * (y + 0.5) / h);
        std::vector<float> f = laplacian(exact, w, h);

        std::vector<float> fourCycles = solve_in_memory(w, h, levels, f, 1, 0);
        double afterFour = shape_error(fourCycles.data(), exact);

        // Resize mode 1 goes on from the solution it is given, one cycle per call.
        image_desc desc = plane_desc(w, h);
        solver_sizes s = sizes_of(w, h, levels);
        tone_settings settings{};
        optimParam options{};
        options.resizeMode = 1;
        size_t pyramid = room(w, h);
        std::vector<float> data(2 * pyramid, 0.0f);
        double previous = 1e30, error = 0;
        for (int call = 0; call < 40; ++call) {
            std::fill(data.begin() + pyramid, data.end(), 0.0f);
            std::copy(f.begin(), f.end(), data.begin() + pyramid);
            ASSERT_EQ(tm_multigrid_solve(&desc, s.coarseWidth, s.coarseHeight, s.total, pyramid * sizeof(float), levels,
                          &settings, &options, nullptr, nullptr, data.data()),
                h);
            error = shape_error(data.data() + pyramid, exact);
            if (call == 3) {
                EXPECT_NEAR(error, afterFour, 1e-6) << "four single cycles are four cycles";
            }
            EXPECT_LE(error, previous + 1e-5) << call;  // down to the noise of single precision
            previous = error;
        }
        EXPECT_LT(error, 1e-3) << w << " x " << h;  // amplitude 2
        EXPECT_LT(error, afterFour * 0.5) << w << " x " << h;
    }
}

TEST(Multigrid, ThreadCountsGiveTheSameBits)
{
    // 2600 rows give 32 workers 64 bands of 40 rows; width 12 is a multiple of 2^2, width 11 is not.
    for (int w : {12, 11})
        for (float panorama : {0.0f, 1.0f}) {
            std::vector<float> f = random_rhs(w, 2600, unsigned(w));
            std::vector<float> one = solve_in_memory(w, 2600, 2, f, 1, panorama);
            for (int threads : {2, 3, 33}) {
                long before = engine_threads_started();
                EXPECT_EQ(solve_in_memory(w, 2600, 2, f, threads, panorama), one)
                    << w << " " << panorama << " " << threads;
                EXPECT_GT(engine_threads_started(), before);
            }
            ThreadStartFailure failure(3, -1);
            EXPECT_EQ(solve_in_memory(w, 2600, 2, f, 8, panorama), one) << "with failing thread starts";
        }
}

TEST(Multigrid, OverlappedCoarsePassesGiveTheBitsOfOneThread)
{
    // A cycle's passes, from level 0's down and back up to level 1, share one fan-out, each band
    // starting once the rows it reads from the level above or below are done. 33 x 2600 with 4 levels
    // (unaligned) relaxes 16 x 1296, 8 x 648 and 4 x 324 below level 0 (up to 32, 16 and 8 bands on
    // the way down and up); 64 x 2560 with 5 (aligned) relaxes 32 x 1280 and 16 x 640 (32 and 16
    // bands). Under the thread sanitizer a band started too early is a race even when the bits come
    // out right.
    struct scene {
        int w, h, levels;
        float panorama;
    };
    for (const scene c : {scene{33, 2600, 4, 0.0f}, scene{33, 2600, 4, 1.0f}, scene{64, 2560, 5, 0.0f}}) {
        const std::vector<float> f = random_rhs(c.w, c.h, unsigned(c.w + c.levels));
        const std::vector<float> one = solve_in_memory(c.w, c.h, c.levels, f, 1, c.panorama);
        for (int threads : {2, 3, 15, 33})
            EXPECT_EQ(solve_in_memory(c.w, c.h, c.levels, f, threads, c.panorama), one)
                << c.w << " x " << c.h << ", panorama " << c.panorama << ", " << threads << " threads";
    }
}

TEST(Multigrid, DescentThreadsFromLevelsOf1201Samples)
{
    // Two workers, one cycle, one coarsening: on the way up level 0 always goes to the banded
    // relaxation (all its sweeps in one pass of 2 bands, the edge between them done by one of
    // them); on the way down only from 1201 samples on.
    for (auto c : {std::tuple{6, 200, 2L}, std::tuple{6, 201, 4L}}) {
        auto [w, h, threadsExpected] = c;
        image_desc desc = plane_desc(w, h);
        tone_settings settings{};
        optimParam options{};
        options.threadCount = 2;
        options.resizeMode = 100;
        std::vector<float> data(4 * room(w, h), 0.0f);
        long before = engine_threads_started();
        ASSERT_EQ(tm_multigrid_solve(&desc, 3, 100, 0, room(w, h) * 2 * sizeof(float), 1, &settings, &options, nullptr,
                      nullptr, data.data()),
            h);
        EXPECT_EQ(engine_threads_started() - before, threadsExpected) << w << " x " << h;
    }
}

TEST(Multigrid, BandsNeedFortyRowsEach)
{
    // One sweep in one pass of bands, each edge between them done by a band beside it: four workers
    // make 4 bands of 160 rows, 3 of 159, 2 of 80 and none of 79; 320 rows make 8 bands of 40,
    // which the four take in turn.
    for (auto c : {std::pair{79, 0L}, std::pair{80, 2L}, std::pair{159, 3L}, std::pair{160, 4L}, std::pair{320, 4L}}) {
        std::vector<float> u(5 * c.first, 0.0f), f = random_rhs(5, c.first, 9), serial(u);
        long before = engine_threads_started();
        EXPECT_EQ(blur1_parallel(1.0f, 4, 5, c.first, 1, 0, nullptr, 0, u.data(), f.data()), 1);
        EXPECT_EQ(engine_threads_started() - before, c.second) << c.first;
        EXPECT_EQ(blur1(1.0f, 5, c.first, 1, 0, nullptr, 0, serial.data(), 0, nullptr, f.data()), 0);
        EXPECT_EQ(u, serial);
    }
}

// Banded sweeps, both colours in one pass, against the serial half-sweeps: odd and even widths,
// panoramas (whose row ends wrap onto each other), several sweeps from a rough start, bands of
// unequal heights.
TEST(Multigrid, BandedSweepsMatchTheSerialHalfSweeps)
{
    struct shape {
        int32_t width, height, threads;
    };
    for (const shape c : {shape{7, 320, 2}, shape{8, 333, 4}, shape{31, 500, 3}, shape{6, 801, 10}})
        for (int panorama : {0, 1}) {
            std::vector<float> u = random_rhs(c.width, c.height, 3), f = random_rhs(c.width, c.height, 4), serial(u);
            EXPECT_EQ(blur1_parallel(0.5f, c.threads, c.width, c.height, 3, panorama, nullptr, 0, u.data(), f.data()),
                1);
            EXPECT_EQ(blur1(0.5f, c.width, c.height, 3, panorama, nullptr, 0, serial.data(), 0, nullptr, f.data()), 0);
            EXPECT_EQ(u, serial) << c.width << " x " << c.height << ", " << c.threads << " threads, panorama "
                                 << panorama;
        }
}

// All sweeps of a level in one wavefront pass, in bands or in one, against the reference's plain
// half-sweeps: widths below, at and past four samples of a colour at a time, odd widths (whose
// panorama row ends are neighbours of one colour), levels of two rows, bands at the least height
// they may have, more workers than bands of 40 rows (fewer bands then, or one), more than
// kMaxWorkers.
TEST(Multigrid, WavefrontSweepsMatchTheReferenceHalfSweeps)
{
    struct shape {
        int32_t width, height, threads, sweeps;
    };
    for (const shape c :
        {shape{2, 2, 1, 1}, shape{3, 5, 1, 3}, shape{9, 80, 2, 3}, shape{10, 81, 2, 2}, shape{17, 243, 3, 3},
            shape{16, 400, 15, 3}, shape{16, 79, 15, 3}, shape{11, 300, 4, 1}, shape{31, 2600, 33, 2}})
        for (int panorama : {0, 1}) {
            const std::vector<float> start = random_rhs(c.width, c.height, 5), f = random_rhs(c.width, c.height, 6);
            std::vector<float> expected = start, banded = start, serial = start;
            tm_ref::relax(c.width, c.height, 0.5f, c.sweeps, panorama, f, expected);
            std::vector<float> rhs = f;
            EXPECT_EQ(blur1_parallel(0.5f, c.threads, c.width, c.height, c.sweeps, panorama, nullptr, 0, banded.data(),
                          rhs.data()),
                1);
            EXPECT_EQ(
                blur1(0.5f, c.width, c.height, c.sweeps, panorama, nullptr, 0, serial.data(), 0, nullptr, rhs.data()),
                0);
            const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                std::to_string(c.threads) + " threads, panorama " + std::to_string(panorama);
            EXPECT_EQ(banded, expected) << what;
            EXPECT_EQ(serial, expected) << what;
        }
}

TEST(Multigrid, RelaxationNeighboursAtTheBorderAndWithPanorama)
{
    // One red half-sweep on zeros with f = -1, s = 1: u = 1 / n at red samples (n neighbours, 0.3333
    // standing for a third).
    const int w = 5, h = 4;
    for (int panorama : {0, 1}) {
        std::vector<float> u(w * h, 0.0f), f(w * h, -1.0f);
        blur1_rows(0, w, h, panorama, 0, u.data(), f.data(), 1.0f);  // rows 1 and 2 only
        EXPECT_EQ(u[0], 0.0f);
        EXPECT_EQ(u[1 * w + 1], 0.25f);
        // Row 1, column 3 is red; row 2 column 0 is red: an edge sample.
        EXPECT_EQ(u[2 * w + 0], panorama ? 0.25f : float(0.3333));
    }
    std::vector<float> u(w * h, 0.0f), f(w * h, -1.0f);
    blur1(1.0f, w, h, 1, 1, nullptr, 0, u.data(), 0, nullptr, f.data());
    // Top-left corner with panorama: four neighbours (middle sample, wrapped row end, right, below).
    EXPECT_EQ(u[0], 0.25f);
    // Bottom row, column 1 (red): left, right and above only, all still 0 in the red half.
    EXPECT_EQ(u[3 * w + 1], float(0.3333));
}

TEST(Multigrid, ProgressOfOneCycleAndTheLevelCheck)
{
    const int w = 48, h = 40;
    image_desc desc = plane_desc(w, h);
    solver_sizes s = sizes_of(w, h, 3);
    tone_settings settings{};
    optimParam options{};
    options.resizeMode = 100;
    std::vector<float> data(4 * room(w, h), 0.0f);
    reports.clear();
    ASSERT_EQ(tm_multigrid_solve(&desc, s.coarseWidth, s.coarseHeight, s.total, room(w, h) * 2 * sizeof(float), 3,
                  &settings, &options, nullptr, record_progress, data.data()),
        h);
    ASSERT_EQ(reports.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(reports[i], 0.4 + 0.04 * i, 1e-6) << i;
    EXPECT_NEAR(tm_progress_base.load(), 0.8f, 1e-6);
    EXPECT_FLOAT_EQ(tm_progress_step.load(), 0.04f);

    options.resizeMode = 0;
    reports.clear();
    ASSERT_EQ(tm_multigrid_solve(&desc, s.coarseWidth, s.coarseHeight, s.total, 0, 3, &settings, &options, nullptr,
                  record_progress, data.data()),
        h);
    ASSERT_EQ(reports.size(), 40u);
    EXPECT_NEAR(reports.back(), 0.8 - 0.01, 1e-6);
    EXPECT_NEAR(tm_progress_base.load(), 0.8f, 1e-6);

    EXPECT_EQ(tm_multigrid_solve(&desc, s.coarseWidth, s.coarseHeight, s.total, 0, 0, &settings, &options, nullptr,
                  record_progress, data.data()),
        -2);
    EXPECT_FLOAT_EQ(tm_progress_base.load(), 0.4f);
}

namespace {

struct file_run {
    int32_t code;
    std::vector<float> plane;
    std::vector<float> fileContent;
};

file_run solve_with_files(const std::string& folder, int w, int h, int levels, const std::vector<float>& f,
    const std::vector<float>& guess, float panorama, int resizeMode, const char* path2Override = nullptr)
{
    std::string p1 = folder + "/t1", p2 = folder + "/t2", p3 = folder + "/t3";
    image_desc desc = plane_desc(w, h);
    solver_sizes s = sizes_of(w, h, levels);
    tone_settings settings{};
    settings[15] = panorama;
    optimParam options{};
    options.threadCount = 8;  // ignored with temporary files
    options.useTempFiles = 1;
    options.resizeMode = resizeMode;
    options.tempPath1 = p1.c_str();
    options.tempPath2 = path2Override ? path2Override : p2.c_str();
    options.tempPath3 = p3.c_str();
    FILE* rhs = std::fopen(p1.c_str(), "wb+");
    std::vector<float> pyramidOfF(room(w, h), 0.0f);
    std::copy(f.begin(), f.end(), pyramidOfF.begin());
    std::fwrite(pyramidOfF.data(), sizeof(float), pyramidOfF.size(), rhs);
    file_run r;
    r.plane.assign(room(w, h), 5.0f);  // in mode 0 level 0 starts from zero whatever plane holds
    std::copy(guess.begin(), guess.end(), r.plane.begin());
    long before = engine_threads_started();
    r.code = tm_multigrid_solve(&desc, s.coarseWidth, s.coarseHeight, s.total, 0, levels, &settings, &options,
        owned_file(rhs), nullptr, r.plane.data());
    EXPECT_EQ(engine_threads_started(), before);
    std::ifstream in(p1, std::ios::binary);
    r.fileContent.resize(size_t(w) * h);
    in.read(reinterpret_cast<char*>(r.fileContent.data()), std::streamsize(r.fileContent.size() * sizeof(float)));
    return r;
}

}  // namespace

TEST(Multigrid, TemporaryFilesGiveTheInMemoryResult)
{
    std::string folder = make_temp_folder();
    for (auto size : {std::pair{48, 40}, std::pair{45, 37}})
        for (float panorama : {0.0f, 1.0f})
            for (int mode : {0, 100}) {
                const int w = size.first, h = size.second;
                std::vector<float> f = random_rhs(w, h, 3), guess = random_rhs(w, h, 4);
                std::vector<float> memory;
                if (mode == 0) {
                    memory = solve_in_memory(w, h, 3, f, 4, panorama);
                } else {
                    image_desc desc = plane_desc(w, h);
                    solver_sizes s = sizes_of(w, h, 3);
                    tone_settings settings{};
                    settings[15] = panorama;
                    optimParam options{};
                    options.resizeMode = 100;
                    std::vector<float> data(2 * room(w, h), 0.0f);
                    std::copy(guess.begin(), guess.end(), data.begin());
                    std::copy(f.begin(), f.end(), data.begin() + room(w, h));
                    ASSERT_EQ(tm_multigrid_solve(&desc, s.coarseWidth, s.coarseHeight, s.total,
                                  room(w, h) * sizeof(float), 3, &settings, &options, nullptr, nullptr, data.data()),
                        h);
                    memory.assign(data.begin() + room(w, h), data.begin() + room(w, h) + w * h);
                }
                file_run files = solve_with_files(folder, w, h, 3, f, guess, panorama, mode);
                ASSERT_EQ(files.code, h);
                std::vector<float> plane(files.plane.begin(), files.plane.begin() + w * h);
                EXPECT_EQ(plane, memory) << w << " " << panorama << " " << mode;
                EXPECT_EQ(files.fileContent, memory) << w << " " << panorama << " " << mode;
            }

    // A file that cannot be opened gives -1; no stream at all fails at the first seek.
    std::vector<float> f = random_rhs(20, 20, 5);
    std::string missing = folder + "/no/such/file";
    EXPECT_EQ(solve_with_files(folder, 20, 20, 2, f, f, 0, 0, missing.c_str()).code, kTmFileOpen);
    image_desc desc = plane_desc(20, 20);
    tone_settings settings{};
    optimParam options{};
    options.useTempFiles = 1;
    std::vector<float> plane(room(20, 20));
    EXPECT_EQ(tm_multigrid_solve(&desc, 10, 10, 500, 0, 1, &settings, &options, nullptr, nullptr, plane.data()),
        kTmFileOpen);
    remove_temp_folder(folder);
}
