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
    void invalidate() { valid_ = false; }
    bool isValid() const { return valid_; }
    Clock::duration interval() const { return interval_; }
    bool repeats() const { return repeats_; }

    Timer(Clock::duration interval, bool repeats, Callback callback)
        : interval_(interval), repeats_(repeats), callback_(std::move(callback))
    {
    }

private:
    friend class RunLoop;

    Clock::duration interval_;
    bool repeats_;
    Callback callback_;
    std::atomic<bool> valid_{true};
    // Guarded by the run loop's lock.
    Clock::time_point fireTime_{};
    uint64_t sequence_ = 0;
};

}
