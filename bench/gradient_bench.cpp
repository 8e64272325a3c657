// The gradient stage, the multigrid solve and the colour stage of the gradient-domain method on a
// 4000 x 2500 image, at one thread and at the machine's thread count. The input is
// photos/evening-glow.jpg (2560 x 1600) enlarged to 4000 x 2500 with the test support's bilinear
// resample.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/api/records.h"
#include "engine/gradient/tm3_colour.h"
#include "engine/gradient/tm_gradient.h"
#include "engine/gradient/tm_multigrid.h"
#include "engine/gradient/tm_pyramid_sizes.h"
#include "engine/support/luminance.h"
#include "look_bench.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

// Each benchmark function times one stage by itself, and all of them start from the same enlarged
// photo. the_scene() loads that photo and its tables once, on first use, and the_colour_input()
// derives the colour stage's luminance and statistics from it in the same way. Each timed loop
// first restores the buffer its stage overwrites, with the clock paused, so every iteration starts
// from the same input. The solve gets its right-hand side from an untimed run of the gradient
// stage. If the photo is missing, the benchmarks report an error rather than a time.
constexpr int kWidth = 4000, kHeight = 2500;
constexpr int kLevels = 8;  // what the work sizing gives 4000 x 2500 with the default smoothing

struct scene {
    rgb_image image;
    std::vector<float> lin = std::vector<float>(256), exponents = std::vector<float>(256);
    std::vector<float> divergence;  // level 0 of the gradient stage's result
    // Stays false when the photo is missing. The benchmarks test it before they read any pixels.
    bool ok = false;
};

const scene& the_scene()
{
    // A function-local static is initialised once, so decoding and enlarging happen on the first
    // call only. The benchmarks make that call before their timed loops.
    static scene s = [] {
        scene s;
        std::string path = testdata_path("photos/evening-glow.jpg");
        if (path.empty())
            return s;
        s.image = resample(read_jpeg(path), kWidth, kHeight);
        lin_table_build(0, 256, s.lin.data());
        exponent_table_build(s.exponents.data(), -8);
        s.ok = !s.image.empty();
        return s;
    }();
    return s;
}

// Both sizes count floats over all pyramid levels, not bytes, so byte buffers multiply them by
// sizeof(float).
size_t gradient_floats() { return tm_pyramid_samples(kGradientPyramidMinSide, kFixedDepthReductions, kWidth, kHeight); }
size_t solver_floats() { return tm_pyramid_samples(kMultigridPyramidMinSide, kLevels, kWidth, kHeight); }

int threads_of(const benchmark::State& state) { return state.range(0) ? int(std::thread::hardware_concurrency()) : 1; }

void BM_GradientStage(benchmark::State& state)
{
    const scene& s = the_scene();
    if (!s.ok) {
        state.SkipWithError("test photo not found");
        return;
    }
    image_desc desc{kWidth, kHeight, 3, 8, 8, 3 * kWidth, 3 * kWidth, 0, 0, 0};
    tone_settings settings{};
    optimParam options{};
    options.threadCount = threads_of(state);
    // Sized for the whole float pyramid, not for the photo, which fills only the first 3 * 4000 *
    // 2500 = 30,000,000 bytes.
    std::vector<uint8_t> input(gradient_floats() * sizeof(float));
    std::vector<float> output(gradient_floats());
    for (auto _ : state) {
        // Without a fresh copy the second iteration would read the first one's leftovers as
        // pixels. The pause keeps the copy out of the measured time.
        state.PauseTiming();
        std::memcpy(input.data(), s.image.pixels.data(), s.image.pixels.size());  // the stage overwrites its input
        state.ResumeTiming();
        tm_stats stats{};
        int code = tm_gradient_attenuation(kGradient8Bit, &desc, &settings, &stats, s.exponents.data(), s.lin.data(),
            &options, nullptr, input.data(), output.data());
        if (code < 0)
            state.SkipWithError("gradient stage failed");
        benchmark::DoNotOptimize(output.data());
    }
    // The benchmark's argument is only 0 or 1, so the counter records the real number of threads.
    state.counters["threads"] = options.threadCount;
}

void BM_MultigridSolve(benchmark::State& state)
{
    const scene& s = the_scene();
    if (!s.ok) {
        state.SkipWithError("test photo not found");
        return;
    }
    // The right-hand side is the gradient stage's divergence of the same image.
    image_desc desc{kWidth, kHeight, 3, 8, 8, 3 * kWidth, 3 * kWidth, 0, 0, 0};
    tone_settings settings{};
    optimParam options{};
    std::vector<uint8_t> input(gradient_floats() * sizeof(float));
    std::memcpy(input.data(), s.image.pixels.data(), s.image.pixels.size());
    // The larger of the two sizes leaves room for all the gradient stage writes. The loop below
    // reads only the first 4000 * 2500 floats, level 0.
    std::vector<float> divergence(std::max(gradient_floats(), solver_floats()));
    tm_stats stats{};
    tm_gradient_attenuation(kGradient8Bit, &desc, &settings, &stats, s.exponents.data(), s.lin.data(), &options,
        nullptr, input.data(), divergence.data());

    // Set only after the setup run above, so the thread count under test applies to the solve
    // alone.
    options.threadCount = threads_of(state);
    // These go in as the full size and are passed by address. The solve then takes the values the
    // call leaves in them.
    int coarseWidth = kWidth, coarseHeight = kHeight;
    tm_level_size(kMultigridPyramidMinSide, kLevels, &coarseWidth, &coarseHeight);
    // As in a render, u is built in front of the right-hand side in the same block.
    std::vector<float> plane(2 * solver_floats());
    // The solve is handed the start of the block together with solver_floats(), once in floats and
    // once in bytes. The right-hand side must therefore begin exactly that far in.
    float* rhs = plane.data() + solver_floats();
    for (auto _ : state) {
        state.PauseTiming();
        // Refills level 0 only, 10,000,000 floats. The rest of the block keeps whatever it held
        // before.
        std::memcpy(rhs, divergence.data(), sizeof(float) * size_t(kWidth) * kHeight);
        state.ResumeTiming();
        int code = tm_multigrid_solve(&desc, coarseWidth, coarseHeight, solver_floats(),
            solver_floats() * sizeof(float), kLevels, &settings, &options, nullptr, nullptr, plane.data());
        if (code < 0)
            state.SkipWithError("multigrid solve failed");
        benchmark::DoNotOptimize(rhs);
    }
    state.counters["threads"] = options.threadCount;
}

// The colour stage (normalisation and colour output) with the Enhanced look. The luminance handed
// to it is a smooth compression of the input's own, as the solve would leave it.
struct colour_input {
    tone_settings settings{};
    tm_stats stats{};
    std::vector<float> luminance;
};

// The argument matters on the first call only; later calls return the cached result. The scene
// must be ok, because its pixels are read here.
const colour_input& the_colour_input(const scene& s)
{
    static colour_input c = [&] {
        colour_input c;
        c.settings = tone_settings_from(shipped_look("Enhanced").settings);
        c.luminance.resize(size_t(kWidth) * kHeight);
        double sum = 0;
        // Both seeds lie far outside the possible logarithms, so the first pixel replaces them.
        float lowest = 1e9f, highest = -1e9f;
        for (size_t p = 0; p < c.luminance.size(); ++p) {
            const uint8_t* px = &s.image.pixels[3 * p];
            const float Y = s.lin[px[0]] * kLumaRed + s.lin[px[1]] * kLumaGreen + s.lin[px[2]] * kLumaBlue;
            // The floor gives a black pixel a logarithm of about -9.21. Without it the result
            // would be minus infinity, which would ruin the sum and the minimum.
            const float H = std::log(std::max(Y, 1e-4f));
            // This equals Y to the power 0.4: 1 stays 1, while 0.01 rises to about 0.158.
            c.luminance[p] = std::exp(0.4f * H);
            sum += H;
            lowest = std::min(lowest, H);
            highest = std::max(highest, H);
        }
        const float logMean = float(sum / double(c.luminance.size()));
        // The exponential of the mean logarithm is the geometric mean, which a few very bright
        // pixels shift less than an arithmetic mean.
        c.stats.meanLuminance = std::exp(logMean);
        c.stats.maxOverMean = std::exp(highest) / c.stats.meanLuminance;
        c.stats.minLuminance = std::exp(lowest);
        c.stats.logKey = logMean;
        // The low and high keys are set one natural-log unit either side of the mean, a factor of
        // about 2.72 each way; they are not measured from the image.
        c.stats.logKeyLow = logMean - 1.0f;
        c.stats.logKeyHigh = logMean + 1.0f;
        c.stats.logWhite = highest;
        return c;
    }();
    return c;
}

void BM_ColourStage(benchmark::State& state)
{
    const scene& s = the_scene();
    if (!s.ok) {
        state.SkipWithError("test photo not found");
        return;
    }
    const colour_input& c = the_colour_input(s);
    image_desc desc{kWidth, kHeight, 3, 8, 8, 3 * kWidth, 3 * kWidth, 0, 0, 0};
    optimParam options{};
    options.threadCount = threads_of(state);
    // A private copy, so the cached luminance stays intact for the run with the other thread
    // count.
    std::vector<float> luminance(c.luminance.size());
    std::vector<uint8_t> output(s.image.pixels.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(luminance.data(), c.luminance.data(), luminance.size() * sizeof(float));  // the stage clamps it
        state.ResumeTiming();
        int code = calc_tm3(2, &desc, &c.settings, &c.stats, s.exponents.data(), s.lin.data(), &options, nullptr,
            s.image.pixels.data(), luminance.data(), output.data());
        if (code < 0)
            state.SkipWithError("colour stage failed");
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["threads"] = options.threadCount;
}

}  // namespace

// Argument 0: one thread; 1: the machine's thread count.
BENCHMARK(BM_GradientStage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Wall-clock time is what shows the gain from threads, since CPU time would not fall as work is
// spread over them. The fixed iteration count replaces the library's own choice.
BENCHMARK(BM_MultigridSolve)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ColourStage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
