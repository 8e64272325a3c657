// Row bands of the local-contrast method's per-pixel stages: each row reads shared input and
// writes only itself, so the bands give the same values however many there are.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include <immintrin.h>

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

// Steps of one fan-out, each a number of chunks that depend only on earlier steps: the running
// workers share a step's chunks, and one that finds none left waits until every chunk of the step
// is done before it takes the next step's. Waiting on chunks rather than on workers means a worker
// that starts late (or not at all) holds up nothing; a new fan-out per step would cost each step
// the time it takes to wake every worker.
constexpr int32_t kLb1MaxSteps = 48;

class lb1_steps {
public:
    // Appends a step of `chunks` chunks (0 is allowed), taken only by workers below `takers` (so
    // that each may keep counts of its own); false once kLb1MaxSteps are set.
    bool add(int32_t chunks, int32_t takers = kMaxWorkers)
    {
        if (count_ == kLb1MaxSteps)
            return false;
        takers_[count_] = takers;
        total_[count_++] = chunks;
        return true;
    }
    int32_t count() const { return count_; }

    // Runs body(step, chunk, worker) for every chunk of every step, steps in order, on `workers`
    // workers (worker 0 .. workers - 1); on the calling thread as worker 0 without workers or when
    // none started.
    template <class Body>
    void run(int32_t workers, Body&& body)
    {
        auto work = [&](int worker) {
            for (int32_t s = 0; s < count_; ++s) {
                int32_t finished = 0;
                if (worker < takers_[s])
                    for (int32_t c = next_[s].fetch_add(1, std::memory_order_relaxed); c < total_[s];
                         c = next_[s].fetch_add(1, std::memory_order_relaxed)) {
                        body(s, c, worker);
                        ++finished;
                    }
                if (finished > 0 && done_[s].fetch_add(finished, std::memory_order_acq_rel) + finished == total_[s])
                    done_[s].notify_all();
                wait_for(s);
            }
        };
        const int32_t started = workers >= 2 ? engine_fan_out(workers, [&work](int b) { work(b); }).started : 0;
        if (started == 0)
            work(0);
    }

private:
    // A step's last chunks are usually a few microseconds away: spin that long before sleeping.
    void wait_for(int32_t s)
    {
        for (int32_t spin = 0; spin < 4096; ++spin) {
            if (done_[s].load(std::memory_order_acquire) == total_[s])
                return;
            _mm_pause();
        }
        for (int32_t seen = done_[s].load(std::memory_order_acquire); seen != total_[s];
             seen = done_[s].load(std::memory_order_acquire))
            done_[s].wait(seen, std::memory_order_acquire);
    }

    int32_t count_ = 0;
    int32_t total_[kLb1MaxSteps] = {};
    int32_t takers_[kLb1MaxSteps] = {};
    std::atomic<int32_t> next_[kLb1MaxSteps] = {};
    std::atomic<int32_t> done_[kLb1MaxSteps] = {};
};

// Chunks of lb1_chunk_rows(width) rows over `height` rows, and the rows of chunk `chunk`.
inline int32_t lb1_row_chunk_count(int32_t width, int32_t height)
{
    const int32_t rows = lb1_chunk_rows(width);
    return static_cast<int32_t>((int64_t(height) + rows - 1) / rows);
}
inline int32_t lb1_chunk_first_row(int32_t width, int32_t chunk) { return chunk * lb1_chunk_rows(width); }
inline int32_t lb1_chunk_end_row(int32_t width, int32_t height, int32_t chunk)
{
    return static_cast<int32_t>(std::min<int64_t>(height, int64_t(chunk + 1) * lb1_chunk_rows(width)));
}
