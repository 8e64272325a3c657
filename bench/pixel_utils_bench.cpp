// The editor's adjustments on a preview-sized buffer, and one local-contrast pyramid reduction of a
// large photo's plane on one thread and on the machine's thread count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "engine/api/pixel_utils.h"
#include "engine/local_contrast/lb1_pyramid.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

constexpr int32_t kPreviewWidth = 1024, kPreviewHeight = 768;
constexpr int32_t kPlaneWidth = 4000, kPlaneHeight = 2500;

std::vector<uint8_t> test_pixels(int32_t width, int32_t height, uint32_t seed)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (auto& v : pixels) {
        seed = seed * 1664525u + 1013904223u;
        v = uint8_t(seed >> 24);
    }
    return pixels;
}

// A test photo fitted to the preview (noise when the test data is absent): branches in the
// saturation step follow real colours.
std::vector<uint8_t> preview_pixels(const char* photo, uint32_t seed)
{
    const std::string path = testdata_path(photo);
    const rgb_image image = path.empty() ? rgb_image{} : read_jpeg(path);
    if (image.empty())
        return test_pixels(kPreviewWidth, kPreviewHeight, seed);
    return to_rgba(resample(image, kPreviewWidth, kPreviewHeight), 4 * kPreviewWidth);
}

int32_t machine_threads()
{
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? int32_t(count) : 1;
}

// Arguments: brightness, saturation, temperature, strength, contrast; the second set is the editor's
// preview with every adjustment away from neutral. Wall time, since the rows are spread over workers.
void BM_AdjustPixels(benchmark::State& state)
{
    const auto source = preview_pixels("photos/colorful-cups.jpg", 1u);
    const auto base = preview_pixels("photos/forest-path.jpg", 2u);
    std::vector<uint8_t> destination(source.size());
    float linearise[256], delinearise[256];
    uint16_t contrast[256];
    gamma_tables_build(linearise, delinearise, 256);
    contrast_lut_build(contrast, float(state.range(4)));
    for (auto _ : state) {
        image_adjust_pixels(source.data(), destination.data(), kPreviewWidth, kPreviewHeight, linearise, delinearise,
            contrast, base.data(), float(state.range(0)), float(state.range(1)), float(state.range(2)),
            float(state.range(3)));
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * kPreviewWidth * kPreviewHeight);
}
BENCHMARK(BM_AdjustPixels)
    ->ArgNames({"brightness", "saturation", "warmth", "strength", "contrast"})
    ->Args({0, 0, 0, 100, 0})
    ->Args({20, 30, 25, 80, 40})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Argument: thread count.
void BM_Reduce(benchmark::State& state)
{
    const int32_t dw = kPlaneWidth / 2 + kPlaneWidth % 2, dh = kPlaneHeight / 2 + kPlaneHeight % 2;
    std::vector<int16_t> buffer(size_t(kPlaneWidth) * kPlaneHeight + size_t(dw) * dh);
    uint32_t seed = 3u;
    for (size_t v = 0; v < size_t(kPlaneWidth) * kPlaneHeight; ++v) {
        seed = seed * 1664525u + 1013904223u;
        buffer[v] = int16_t(seed >> 16);
    }
    const int32_t threads = int32_t(state.range(0));
    for (auto _ : state) {
        lb1_reduce(kPlaneWidth, kPlaneHeight, dw, dh, 0, 0, kPlaneWidth * kPlaneHeight, threads, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * dw * dh);
}

// 1250 output rows fan out only up to 12 workers (100 rows each); a larger count reduces on the
// caller's thread, so 12 is measured as well.
BENCHMARK(BM_Reduce)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(machine_threads())
    ->Arg(12)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
