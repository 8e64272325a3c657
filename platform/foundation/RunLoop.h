#pragma once

#include "platform/foundation/Timer.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace foundation {

// The main thread's run loop and its queue. Work posted from any thread runs on the main thread in
// the order it was posted; timers fire between tasks. A program calls run(); tests call
// runUntilIdle() or runFor(), and may switch the loop to a virtual clock that only moves when
// they advance it.
class RunLoop {
public:
    using Task = std::function<void()>;
    using Clock = Timer::Clock;

    // The loop of the process's main thread (the thread that started the program).
    static RunLoop& main();
    static bool isMainThread();

    // Thread-safe.
    void post(Task);
    // Thread-safe: ends run() after the task in hand.
    void stop();
    // A callback run (on the posting thread) whenever work arrives, so that an event loop that waits
    // for something else, such as window events, can be woken to call runPending().
    void setWakeupHandler(std::function<void()>);

    // Runs until stop().
    void run();
    // Runs the tasks that are queued now, then the timers that are due; returns how many ran.
    size_t runPending();
    // Repeats runPending() until there is nothing to run without waiting; returns how many ran.
    size_t runUntilIdle();
    // Runs the loop for the given time: waits on the real clock, or advances the virtual clock,
    // firing every timer that falls due on the way in order.
    void runFor(Clock::duration);

    // Time as the loop sees it.
    Clock::time_point now() const;
    // Starts a virtual clock at the current time (tests); time then moves only through runFor().
    void useVirtualClock();
    // Back to the real clock; scheduled timers keep the time they had left.
    void useRealClock();
    bool hasVirtualClock() const;
    // How long until the next timer is due; none without timers.
    std::optional<Clock::duration> timeUntilNextTimer() const;

    size_t pendingTaskCount() const;

    RunLoop() = default;
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

private:
    friend class Timer;
    void addTimer(std::shared_ptr<Timer>);
    Clock::time_point nowLocked() const;
    size_t runDueTimers();
    std::optional<Clock::time_point> nextFireTimeLocked() const;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::vector<std::shared_ptr<Timer>> timers_;
    uint64_t timerSequence_ = 0;
    uint64_t timerGeneration_ = 0;
    bool stop_ = false;
    std::optional<Clock::time_point> virtualNow_;
    std::function<void()> wakeupHandler_;
};

}
