#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace foundation {

class RunLoop;

// A callback that a run loop fires once after a delay, or again and again at an interval, until it
// is invalidated. The run loop keeps a scheduled timer alive; the caller keeps the handle only to
// invalidate it.
class Timer {
public:
    using Clock = std::chrono::steady_clock;
    using Callback = std::function<void(Timer&)>;

    // Fires callback on loop's thread after interval, then every interval when repeats is set.
    static std::shared_ptr<Timer> schedule(RunLoop& loop, Clock::duration interval, bool repeats, Callback callback);
    // The same on the main run loop.
    static std::shared_ptr<Timer> schedule(Clock::duration interval, bool repeats, Callback callback);

    // Thread-safe; a timer that is being fired finishes that call.
    void invalidate() { m_valid = false; }
    bool is_valid() const { return m_valid; }
    Clock::duration interval() const { return m_interval; }
    bool repeats() const { return m_repeats; }

    Timer(Clock::duration interval, bool repeats, Callback callback)
        : m_interval(interval), m_repeats(repeats), m_callback(std::move(callback))
    {
    }

private:
    friend class RunLoop;

    Clock::duration m_interval;
    bool m_repeats;
    Callback m_callback;
    std::atomic<bool> m_valid {true};
    // Guarded by the run loop's lock.
    Clock::time_point m_fire_time {};
    uint64_t m_sequence = 0;
};

}
