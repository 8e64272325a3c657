// The local-contrast method's remapping alone (all levels at once, as "Balanced" runs it) on a
// 4000 x 2500 image made from a test photo (bilinear resample), on one thread and on the machine's
// thread count. Timed in process CPU time as well as wall time: on a shared machine the CPU seconds
// of the remapping say more about its work than the wall time does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/api/tone_mapper.h"
#include "engine/local_contrast/lb1_log_luminance.h"
#include "engine/local_contrast/lb1_pyramid.h"
#include "engine/local_contrast/lb1_remap_band.h"
#include "engine/local_contrast/lb1_remap_direct.h"
#include "engine/local_contrast/lb1_settings.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

constexpr int32_t kWidth = 4000, kHeight = 2500;
const char* const kPhotos[] = {"evening-glow", "storm", "forest-path"};

// The log map of a photo, its Gaussian levels after it and each level's detail, as a run builds them.
struct remap_input {
    int32_t n = 0;
    std::vector<int16_t> pyramid;
    std::vector<std::vector<int16_t>> details;
    std::vector<lb1_direct_level> levels;
};

const remap_input* input_of(int photo)
{
    static std::map<int, remap_input> inputs;
    auto found = inputs.find(photo);
    if (found != inputs.end())
        return &found->second;
    const std::string path = testdata_path(std::string("photos/") + kPhotos[photo] + ".jpg");
    const rgb_image image = path.empty() ? rgb_image{} : read_jpeg(path);
    if (image.empty())
        return nullptr;
    const rgb_image large = resample(image, kWidth, kHeight);
    remap_input& in = inputs[photo];
    in.n = lb1_remapped_levels(kWidth, kHeight);
    in.pyramid.assign(lb1_pyramid_values(kWidth, kHeight), 0);
    const image_desc d{kWidth, kHeight, 3, 8, 8, 3 * kWidth, 3 * kWidth, 0, 0, 0};
    lb1_log_luminance_threads(d, large.pixels.data(), in.pyramid.data(), 1, nullptr);
    int32_t widths[kLb1MaxLevels], heights[kLb1MaxLevels];
    int64_t offsets[kLb1MaxLevels];
    widths[0] = kWidth, heights[0] = kHeight, offsets[0] = 0;
    for (int32_t k = 0; k <= in.n; ++k) {
        widths[k + 1] = lb1_half_up(widths[k]), heights[k + 1] = lb1_half_up(heights[k]);
        offsets[k + 1] = offsets[k] + int64_t{widths[k]} * heights[k];
        lb1_reduce(widths[k], heights[k], widths[k + 1], heights[k + 1], 0, static_cast<int32_t>(offsets[k]),
            static_cast<int32_t>(offsets[k + 1]), 1, in.pyramid.data());
    }
    // "Balanced": strength 50, tone compression 0, lighting effect 20, level weights (k / n)^5.
    for (int32_t k = 0; k <= in.n; ++k) {
        tone_settings s{};
        s[lb1_slot::Strength] = 50, s[lb1_slot::ToneCompression] = 0, s[lb1_slot::LightingEffect] = 20;
        const float q = static_cast<float>(std::pow(static_cast<float>(k) / static_cast<float>(in.n), 5.0));
        s[lb1_slot::LevelThresholdWeight] = static_cast<float>((q * 20.0f) * 0.015);
        s[lb1_slot::LevelFactorWeight] = static_cast<float>(q * (std::pow(2.0, 0.04 * 20.0) - 1.0));
        std::vector<int16_t>& detail = in.details.emplace_back(static_cast<size_t>(widths[k]) * heights[k]);
        lb1_detail(widths[k], heights[k], widths[k + 1], heights[k + 1], 0, 0, 0, in.pyramid.data() + offsets[k + 1],
            in.pyramid.data() + offsets[k], detail.data());
        in.levels.push_back({widths[k], heights[k], lb1_level_weights(s), in.pyramid.data() + offsets[k], nullptr});
    }
    for (int32_t k = 0; k <= in.n; ++k)
        in.levels[k].detail = in.details[k].data();
    return &in;
}

int64_t machine_threads() { return engine_processor_count(); }

// Arguments: photo, thread count. Every run writes the same details over the last run's.
void BM_RemapDirectLevels(benchmark::State& state)
{
    const remap_input* in = input_of(static_cast<int>(state.range(0)));
    if (!in) {
        state.SkipWithError("the test photo is missing");
        return;
    }
    const int32_t count = in->n + 1;
    std::vector<int16_t> scratch(lb1_pyramid_values(kWidth, kHeight));
    for (auto _ : state) {
        if (!lb1_remap_direct_levels(kWidth, kHeight, count, in->levels.data(), static_cast<int32_t>(state.range(1)),
                scratch.data(), scratch.size(), in->pyramid.data()))
            state.SkipWithError("the remapping did not run");
        benchmark::ClobberMemory();
    }
    state.SetLabel(kPhotos[state.range(0)]);
}

void photos_and_threads(benchmark::internal::Benchmark* b)
{
    for (int64_t photo = 0; photo < 3; ++photo)
        for (const int64_t threads : {int64_t(1), machine_threads()})
            b->Args({photo, threads});
}
BENCHMARK(BM_RemapDirectLevels)
    ->ArgNames({"photo", "threads"})
    ->Apply(photos_and_threads)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
