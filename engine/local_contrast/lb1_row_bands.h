// Row bands of the local-contrast method's per-pixel stages: each row reads shared input and
// writes only itself, so the bands give the same values however many there are.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "engine/support/fan_out.h"

// Below this many pixels a band is done sooner on the calling thread than a worker starts.
constexpr int64_t kLb1MinPixelsPerBand = 4096;

// Bands for an image of width x height: one per worker while each keeps kLb1MinPixelsPerBand
// pixels; 1 without workers.
inline int32_t lb1_row_band_count(int32_t threadCount, int32_t width, int32_t height)
{
    const int64_t pixels = static_cast<int64_t>(width) * height;
    const int64_t bands = std::min<int64_t>({engine_worker_count(threadCount), height, pixels / kLb1MinPixelsPerBand});
    return bands < 2 ? 1 : static_cast<int32_t>(bands);
}

// Bands for a stage that keeps a 65536-bin histogram per band: each band also covers at least as
// many pixels as its histogram has bins, so the histograms cost at most 4 bytes a pixel.
inline int32_t lb1_histogram_band_count(int32_t threadCount, int32_t width, int32_t height)
{
    const int64_t pixels = static_cast<int64_t>(width) * height;
    return static_cast<int32_t>(
        std::max<int64_t>(1, std::min<int64_t>(lb1_row_band_count(threadCount, width, height), pixels / 65536)));
}

// Runs rows(first, end, band) for each of `bands` bands of `height` rows, on workers when there are
// two or more, and on the calling thread for every band whose worker did not start.
template <class Rows>
void lb1_in_row_bands(int32_t bands, int32_t height, Rows&& rows)
{
    engine_run_bands(bands,
        [&](int b) { rows(engine_band_start(height, bands, b), engine_band_start(height, bands, b + 1), b); });
}

// Rows per chunk of lb1_in_row_chunks: about kLb1MinPixelsPerBand * 4 pixels, at least one row.
inline int32_t lb1_chunk_rows(int32_t width)
{
    return static_cast<int32_t>(std::max<int64_t>(1, 4 * kLb1MinPixelsPerBand / std::max(width, 1)));
}

// Runs rows(first, end, worker) over chunks of lb1_chunk_rows(width) rows of `height` rows, which
// `workers` workers take in turn until none is left: a worker that is slowed down (by other
// processes on the machine) takes fewer chunks instead of holding up the step. `worker` is 0 ..
// workers - 1, so each worker may keep its own counts. Without workers, or when none started, the
// calling thread takes every chunk as worker 0; when some started they take them all.
template <class Rows>
void lb1_in_row_chunks(int32_t workers, int32_t width, int32_t height, Rows&& rows)
{
    const int64_t chunk = lb1_chunk_rows(width);
    std::atomic<int64_t> next{0};
    auto take = [&](int worker) {
        for (int64_t first = next.fetch_add(chunk, std::memory_order_relaxed); first < height;
             first = next.fetch_add(chunk, std::memory_order_relaxed))
            rows(static_cast<int32_t>(first), static_cast<int32_t>(std::min<int64_t>(height, first + chunk)), worker);
    };
    const int32_t started = workers >= 2 ? engine_fan_out(workers, [&take](int b) { take(b); }).started : 0;
    if (started == 0)
        take(0);
}
