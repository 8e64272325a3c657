// The engine's hand-off of a step's bands to its workers and back, with no work in the bands and
// with a little, one step after another as the methods run them: the cost of a fan-out itself.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "engine/support/fan_out.h"

namespace {

// Keeps the thread busy for about `micros` microseconds.
void busy_for(int micros)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
    while (std::chrono::steady_clock::now() < until) {}
}

int machine_bands()
{
    const int threads = static_cast<int>(std::thread::hardware_concurrency());
    return engine_worker_count(threads) > 0 ? engine_worker_count(threads) : 2;
}

// Arguments: bands (0: one per core), microseconds of work per band, microseconds of the caller's
// own work between steps.
void BM_FanOutStep(benchmark::State& state)
{
    const int bands = state.range(0) > 0 ? static_cast<int>(state.range(0)) : machine_bands();
    const int work = static_cast<int>(state.range(1));
    const int between = static_cast<int>(state.range(2));
    engine_fan_out(bands, [](int) {});  // the workers exist before timing starts
    for (auto _ : state) {
        fan_out_result result = engine_fan_out(bands, [work](int) { busy_for(work); });
        benchmark::DoNotOptimize(result);
        busy_for(between);
    }
    state.counters["bands"] = bands;
}

}  // namespace

BENCHMARK(BM_FanOutStep)
    ->ArgNames({"bands", "work_us", "between_us"})
    ->Args({2, 0, 0})
    ->Args({4, 0, 0})
    ->Args({0, 0, 0})
    ->Args({0, 0, 100})
    ->Args({0, 200, 0})
    ->Args({0, 200, 100})
    ->Args({0, 1000, 1000})
    ->UseRealTime();
