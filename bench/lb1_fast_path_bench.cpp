// The local-contrast method's two routes on a 4000 x 2500 image made from photos/evening-glow.jpg
// (bilinear resample): the direct route (slot 10 = -1) against the fast path (slot 10 = 0), with
// LightingEffect 20 ("Balanced") and 0, on one thread and on the machine's thread count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "engine/local_contrast/lb1_tone_map.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

constexpr int32_t kWidth = 4000, kHeight = 2500;

// The photo resampled to the benchmark's size; a smooth synthetic scene when the test data is absent.
const rgb_image& large_image()
{
    static const rgb_image image = [] {
        const std::string path = testdata_path("photos/evening-glow.jpg");
        const rgb_image photo = path.empty() ? rgb_image{} : read_jpeg(path);
        if (!photo.empty())
            return resample(photo, kWidth, kHeight);
        rgb_image synthetic{kWidth, kHeight, std::vector<uint8_t>(size_t(3) * kWidth * kHeight)};
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    synthetic.pixels[(size_t(y) * kWidth + x) * 3 + c] = uint8_t((x * 7 + y * 3 + c * 40) % 256);
        return synthetic;
    }();
    return image;
}

int32_t machine_threads()
{
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? int32_t(count) : 1;
}

// Arguments: slot 10 (-1 direct route, 0 fast path), LightingEffect, thread count.
void BM_LocalContrast(benchmark::State& state)
{
    const rgb_image& image = large_image();
    const image_desc d{kWidth, kHeight, 3, 8, 8, 3 * kWidth, 3 * kWidth, 0, 0, 0};
    uint64_t work = 0;
    lb1_work_size(0, &d, &work);
    std::vector<uint8_t> output(size_t(3) * kWidth * kHeight + work);
    const optimParam options{int32_t(state.range(2)), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        0};
    for (auto _ : state) {
        tone_settings s{};
        s[0] = 50, s[1] = 0, s[2] = float(state.range(1)), s[3] = 0.6f, s[4] = 0.25f;
        s[10] = float(state.range(0));
        const int32_t rows =
            lb1_tone_map(&d, &options, nullptr, &s, 0, nullptr, image.pixels.data(), work, output.data());
        if (rows != kHeight || s[10] != float(state.range(0)))
            state.SkipWithError("the run failed or gave up the fast path");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void routes(benchmark::internal::Benchmark* b)
{
    for (const int64_t lighting : {20, 0})
        for (const int64_t threads : {int64_t(1), int64_t(machine_threads())})
            for (const int64_t slot10 : {-1, 0})
                b->Args({slot10, lighting, threads});
}
BENCHMARK(BM_LocalContrast)
    ->ArgNames({"slot10", "lighting", "threads"})
    ->Apply(routes)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
