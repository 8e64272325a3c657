/*
 * Runs posted tasks and timers on the thread that drives the loop, while other threads may post. A
 * pass takes the tasks queued at its start and then the due timers; between passes run and runFor
 * sleep until new work or a fire time. One lock guards the queue, the timers and the clock, and is
 * released around callbacks, so they may call the loop. With the virtual clock, time moves only
 * inside runFor.
 */
#include "platform/foundation/RunLoop.h"

#include <thread>

namespace foundation {

namespace {

// Static initialisation runs on the thread that starts the program.
const std::thread::id mainThreadId = std::this_thread::get_id();

// Repeating timers fire at most this often, so that a zero interval cannot starve the loop.
constexpr auto minimumRepeatInterval = std::chrono::microseconds(100);

}

RunLoop& RunLoop::main()
{
    // Never destroyed, so that background work that posts while the program exits finds it.
    static RunLoop* loop = new RunLoop;
    return *loop;
}

bool RunLoop::isMainThread() { return std::this_thread::get_id() == mainThreadId; }

void RunLoop::post(Task task)
{
    std::function<void()> wakeup;
    {
        std::lock_guard guard(lock_);
        tasks_.push_back(std::move(task));
        // The handler is copied so that it runs after the lock is released and may call back into
        // the loop.
        wakeup = wakeupHandler_;
    }
    wake_.notify_one();
    if (wakeup)
        wakeup();
}

void RunLoop::stop()
{
    std::function<void()> wakeup;
    {
        std::lock_guard guard(lock_);
        stop_ = true;
        wakeup = wakeupHandler_;
    }
    wake_.notify_one();
    if (wakeup)
        wakeup();
}

void RunLoop::setWakeupHandler(std::function<void()> handler)
{
    std::lock_guard guard(lock_);
    wakeupHandler_ = std::move(handler);
}

void RunLoop::addTimer(std::shared_ptr<Timer> timer)
{
    std::function<void()> wakeup;
    {
        std::lock_guard guard(lock_);
        timer->fireTime_ = nowLocked() + timer->interval_;
        // The sequence breaks ties: of timers due at the same moment, the one added first fires
        // first.
        timer->sequence_ = ++timerSequence_;
        timers_.push_back(std::move(timer));
        // A sleeping loop compares this number to notice that it must work out its wake time
        // again.
        ++timerGeneration_;
        wakeup = wakeupHandler_;
    }
    wake_.notify_one();
    if (wakeup)
        wakeup();
}

RunLoop::Clock::time_point RunLoop::now() const
{
    std::lock_guard guard(lock_);
    return nowLocked();
}

RunLoop::Clock::time_point RunLoop::nowLocked() const { return virtualNow_ ? *virtualNow_ : Clock::now(); }

void RunLoop::useVirtualClock()
{
    std::lock_guard guard(lock_);
    if (!virtualNow_)
        virtualNow_ = Clock::now();
}

void RunLoop::useRealClock()
{
    std::lock_guard guard(lock_);
    if (!virtualNow_)
        return;
    // Timers keep their remaining time.
    auto realNow = Clock::now();
    // A timer due 5 seconds ahead in virtual time becomes due 5 seconds ahead in real time.
    for (auto& timer : timers_)
        timer->fireTime_ = realNow + (timer->fireTime_ - *virtualNow_);
    virtualNow_.reset();
}

bool RunLoop::hasVirtualClock() const
{
    std::lock_guard guard(lock_);
    return virtualNow_.has_value();
}

size_t RunLoop::pendingTaskCount() const
{
    std::lock_guard guard(lock_);
    return tasks_.size();
}

std::optional<RunLoop::Clock::time_point> RunLoop::nextFireTimeLocked() const
{
    std::optional<Clock::time_point> next;
    for (auto& timer : timers_) {
        if (timer->isValid() && (!next || timer->fireTime_ < *next))
            next = timer->fireTime_;
    }
    return next;
}

std::optional<RunLoop::Clock::duration> RunLoop::timeUntilNextTimer() const
{
    std::lock_guard guard(lock_);
    auto next = nextFireTimeLocked();
    if (!next)
        return std::nullopt;
    auto now = nowLocked();
    return *next > now ? *next - now : Clock::duration::zero();
}

size_t RunLoop::runDueTimers()
{
    std::unique_lock guard(lock_);
    // Only timers due when this pass starts fire in it, so a fast repeating timer cannot keep the
    // pass going for ever.
    const auto until = nowLocked();
    size_t fired = 0;
    // The list is scanned afresh after each callback, which ran unlocked and may have added or
    // invalidated timers.
    for (;;) {
        std::erase_if(timers_, [](auto& timer) { return !timer->isValid(); });
        std::shared_ptr<Timer> due;
        for (auto& timer : timers_) {
            if (timer->fireTime_ > until)
                continue;
            if (!due || timer->fireTime_ < due->fireTime_ ||
                (timer->fireTime_ == due->fireTime_ && timer->sequence_ < due->sequence_))
                due = timer;
        }
        if (!due)
            return fired;

        // Rescheduling or invalidating comes before the callback, so that a pass nested inside it
        // does not repeat this firing.
        if (due->repeats_) {
            // With a 3 ms interval, a firing due at 3 and until at 10, the virtual clock fires for
            // 3, 6 and 9; the real clock fires once and moves on to 13.
            due->fireTime_ += std::max<Clock::duration>(due->interval_, minimumRepeatInterval);
            // On the real clock a late loop skips the firings it missed; the virtual clock fires each.
            if (!virtualNow_ && due->fireTime_ <= until)
                due->fireTime_ = until + std::max<Clock::duration>(due->interval_, minimumRepeatInterval);
        } else {
            due->invalidate();
        }
        guard.unlock();
        due->callback_(*due);
        ++fired;
        guard.lock();
    }
}

size_t RunLoop::runPending()
{
    size_t batch;
    {
        std::lock_guard guard(lock_);
        batch = tasks_.size();
    }
    size_t ran = 0;
    // Tasks posted while this batch runs wait for the next pass, after the due timers.
    for (size_t i = 0; i < batch; ++i) {
        Task task;
        {
            std::lock_guard guard(lock_);
            // A task may run the loop itself and empty the queue before this batch is done.
            if (tasks_.empty())
                break;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        if (task)
            task();
        ++ran;
    }
    return ran + runDueTimers();
}

size_t RunLoop::runUntilIdle()
{
    size_t total = 0;
    while (size_t ran = runPending())
        total += ran;
    return total;
}

void RunLoop::runFor(Clock::duration duration)
{
    if (hasVirtualClock()) {
        Clock::time_point target;
        {
            std::lock_guard guard(lock_);
            target = *virtualNow_ + duration;
        }
        // Time jumps from one fire time to the next, so callbacks see the moment they were due,
        // not the target. With a target of 10 and timers at 4 and 12, the clock goes to 4, then
        // 10.
        for (;;) {
            runUntilIdle();
            std::lock_guard guard(lock_);
            auto next = nextFireTimeLocked();
            if (!next || *next > target) {
                virtualNow_ = target;
                break;
            }
            if (*next > *virtualNow_)
                virtualNow_ = *next;
        }
        runUntilIdle();
        return;
    }

    const auto deadline = Clock::now() + duration;
    for (;;) {
        runPending();
        std::unique_lock guard(lock_);
        auto now = Clock::now();
        if (now >= deadline)
            return;
        // Checked under the same lock that the wait releases, so a task posted since the pass is
        // not slept through.
        if (!tasks_.empty())
            continue;
        auto wakeAt = deadline;
        if (auto next = nextFireTimeLocked(); next && *next < wakeAt)
            wakeAt = *next;
        auto generation = timerGeneration_;
        wake_.wait_until(guard, wakeAt,
            [&] { return !tasks_.empty() || timerGeneration_ != generation || Clock::now() >= wakeAt; });
    }
}

void RunLoop::run()
{
    for (;;) {
        runPending();
        std::unique_lock guard(lock_);
        // The flag is cleared on the way out, so the loop can run again; a stop made before run
        // still lets it do one pass.
        if (stop_) {
            stop_ = false;
            return;
        }
        if (!tasks_.empty())
            continue;
        // Virtual time does not advance during sleep, so a timed wait could not make a timer due.
        auto next = virtualNow_ ? std::nullopt : nextFireTimeLocked();
        auto generation = timerGeneration_;
        auto ready = [&] { return stop_ || !tasks_.empty() || timerGeneration_ != generation; };
        if (next)
            wake_.wait_until(guard, *next, ready);
        else
            wake_.wait(guard, ready);
    }
}

}
