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
// run_until_idle() or run_for(), and may switch the loop to a virtual clock that only moves when
// they advance it.
class RunLoop {
public:
    using Task = std::function<void()>;
    using Clock = Timer::Clock;

    // The loop of the process's main thread (the thread that started the program).
    static RunLoop& main();
    static bool is_main_thread();

    // Thread-safe.
    void post(Task);
    // Thread-safe: ends run() after the task in hand.
    void stop();
    // A callback run (on the posting thread) whenever work arrives, so that an event loop that waits
    // for something else, such as window events, can be woken to call run_pending().
    void set_wakeup_handler(std::function<void()>);

    // Runs until stop().
    void run();
    // Runs the tasks that are queued now, then the timers that are due; returns how many ran.
    size_t run_pending();
    // Repeats run_pending() until there is nothing to run without waiting; returns how many ran.
    size_t run_until_idle();
    // Runs the loop for the given time: waits on the real clock, or advances the virtual clock,
    // firing every timer that falls due on the way in order.
    void run_for(Clock::duration);

    // Time as the loop sees it.
    Clock::time_point now() const;
    // Starts a virtual clock at the current time (tests); time then moves only through run_for().
    void use_virtual_clock();
    // Back to the real clock; scheduled timers keep the time they had left.
    void use_real_clock();
    bool has_virtual_clock() const;
    // How long until the next timer is due; none without timers.
    std::optional<Clock::duration> time_until_next_timer() const;

    size_t pending_task_count() const;

    RunLoop() = default;
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

private:
    friend class Timer;
    void add_timer(std::shared_ptr<Timer>);
    Clock::time_point now_locked() const;
    size_t run_due_timers();
    std::optional<Clock::time_point> next_fire_time_locked() const;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    std::vector<std::shared_ptr<Timer>> m_timers;
    uint64_t m_timer_sequence = 0;
    uint64_t m_timer_generation = 0;
    bool m_stop = false;
    std::optional<Clock::time_point> m_virtual_now;
    std::function<void()> m_wakeup_handler;
};

}
