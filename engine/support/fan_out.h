// The one way the engine spreads a step over worker threads: one POSIX thread per band, handed its
// band in band order, and every band finished before the step returns. The threads are kept parked
// between steps, since starting and joining threads costs more than many steps' work.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

constexpr int kMaxWorkers = 32;

// Workers a fan-out may use for a caller's thread count: at most kMaxWorkers, and 0 (no fan-out)
// when the count is below 2.
inline int engine_worker_count(int threadCount)
{
    if (threadCount < 2)
        return 0;
    return threadCount < kMaxWorkers ? threadCount : kMaxWorkers;
}

struct fan_out_result {
    int started;  // bands that ran on a worker: 0 .. started-1; the rest did not run at all
    int error;    // the thread library's error for the first band that could not start, else 0
    bool complete(int bands) const { return started == bands; }
};

using fan_out_body = void (*)(void* context, int band);

// Runs body(context, b) for b = 0 .. bands-1, each on its own thread (bands is 1 .. kMaxWorkers).
// Stops starting at the first band whose thread cannot start; every band that did start has
// finished when this returns, so the caller can finish the remaining bands itself.
fan_out_result engine_fan_out(int bands, fan_out_body body, void* context);

template <class Body>
fan_out_result engine_fan_out(int bands, Body&& body)
{
    // Body is a reference type when a named callable is passed; the context points at the callable.
    using Callable = std::remove_reference_t<Body>;
    auto trampoline = [](void* context, int band) { (*static_cast<Callable*>(context))(band); };
    return engine_fan_out(bands, trampoline, const_cast<void*>(static_cast<const void*>(&body)));
}

// Runs body(b) for b = 0 .. bands-1: on workers when there are two or more bands, then on the
// calling thread, in band order, for every band whose worker did not start. Returns what the
// fan-out reported (nothing started when there was none).
template <class Body>
fan_out_result engine_run_bands(int bands, Body&& body)
{
    fan_out_result result{0, 0};
    if (bands >= 2)
        result = engine_fan_out(bands, body);
    for (int b = result.started; b < bands; ++b)
        body(b);
    return result;
}

// First row of band `band` when `rows` rows are split into `bands` bands.
inline int32_t engine_band_start(int32_t rows, int32_t bands, int32_t band)
{
    return static_cast<int32_t>(int64_t(rows) * band / bands);
}

// Bands for a loop over the rows of a level `width` samples wide: one per worker while each keeps
// at least minRows rows and minSamples samples; below 2, the loop is not worth spreading.
inline int32_t engine_row_band_count(int threadCount, int32_t width, int32_t rows, int32_t minRows, int64_t minSamples)
{
    const int64_t bySamples = int64_t(width) * rows / minSamples;
    return static_cast<int32_t>(std::min<int64_t>({engine_worker_count(threadCount), rows / minRows, bySamples}));
}

// body(first, last) over rows 0 .. rows-1, in engine_row_band_count bands when there are two or
// more, else at once on the calling thread. Only for loops whose rows are independent of each
// other, so that the banding cannot change a result.
template <class Body>
void engine_over_rows(int threadCount, int32_t width, int32_t rows, int32_t minRows, int64_t minSamples, Body&& body)
{
    const int32_t bands = engine_row_band_count(threadCount, width, rows, minRows, minSamples);
    if (bands < 2) {
        body(0, rows);
        return;
    }
    engine_run_bands(bands,
        [&](int b) { body(engine_band_start(rows, bands, b), engine_band_start(rows, bands, b + 1)); });
}
