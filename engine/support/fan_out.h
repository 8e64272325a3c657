// The one way the engine spreads a step over worker threads: one POSIX thread per band, handed its
// band in band order, and every band finished before the step returns. The threads are kept parked
// between steps, since starting and joining threads costs more than many steps' work.
#pragma once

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
