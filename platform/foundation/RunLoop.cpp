#include "platform/foundation/RunLoop.h"

#include <thread>

namespace foundation {

namespace {

// Static initialisation runs on the thread that starts the program.
const std::thread::id main_thread_id = std::this_thread::get_id();

// Repeating timers fire at most this often, so that a zero interval cannot starve the loop.
constexpr auto minimum_repeat_interval = std::chrono::microseconds(100);

}

RunLoop& RunLoop::main()
{
    // Never destroyed, so that background work that posts while the program exits finds it.
    static RunLoop* loop = new RunLoop;
    return *loop;
}

bool RunLoop::is_main_thread()
{
    return std::this_thread::get_id() == main_thread_id;
}

void RunLoop::post(Task task)
{
    std::function<void()> wakeup;
    {
        std::lock_guard guard(m_lock);
        m_tasks.push_back(std::move(task));
        wakeup = m_wakeup_handler;
    }
    m_wake.notify_one();
    if (wakeup)
        wakeup();
}

void RunLoop::stop()
{
    std::function<void()> wakeup;
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
        wakeup = m_wakeup_handler;
    }
    m_wake.notify_one();
    if (wakeup)
        wakeup();
}

void RunLoop::set_wakeup_handler(std::function<void()> handler)
{
    std::lock_guard guard(m_lock);
    m_wakeup_handler = std::move(handler);
}

void RunLoop::add_timer(std::shared_ptr<Timer> timer)
{
    std::function<void()> wakeup;
    {
        std::lock_guard guard(m_lock);
        timer->m_fire_time = now_locked() + timer->m_interval;
        timer->m_sequence = ++m_timer_sequence;
        m_timers.push_back(std::move(timer));
        ++m_timer_generation;
        wakeup = m_wakeup_handler;
    }
    m_wake.notify_one();
    if (wakeup)
        wakeup();
}

RunLoop::Clock::time_point RunLoop::now() const
{
    std::lock_guard guard(m_lock);
    return now_locked();
}

RunLoop::Clock::time_point RunLoop::now_locked() const
{
    return m_virtual_now ? *m_virtual_now : Clock::now();
}

void RunLoop::use_virtual_clock()
{
    std::lock_guard guard(m_lock);
    if (!m_virtual_now)
        m_virtual_now = Clock::now();
}

void RunLoop::use_real_clock()
{
    std::lock_guard guard(m_lock);
    if (!m_virtual_now)
        return;
    // Timers keep their remaining time.
    auto real_now = Clock::now();
    for (auto& timer : m_timers)
        timer->m_fire_time = real_now + (timer->m_fire_time - *m_virtual_now);
    m_virtual_now.reset();
}

bool RunLoop::has_virtual_clock() const
{
    std::lock_guard guard(m_lock);
    return m_virtual_now.has_value();
}

size_t RunLoop::pending_task_count() const
{
    std::lock_guard guard(m_lock);
    return m_tasks.size();
}

std::optional<RunLoop::Clock::time_point> RunLoop::next_fire_time_locked() const
{
    std::optional<Clock::time_point> next;
    for (auto& timer : m_timers) {
        if (timer->is_valid() && (!next || timer->m_fire_time < *next))
            next = timer->m_fire_time;
    }
    return next;
}

std::optional<RunLoop::Clock::duration> RunLoop::time_until_next_timer() const
{
    std::lock_guard guard(m_lock);
    auto next = next_fire_time_locked();
    if (!next)
        return std::nullopt;
    auto now = now_locked();
    return *next > now ? *next - now : Clock::duration::zero();
}

size_t RunLoop::run_due_timers()
{
    std::unique_lock guard(m_lock);
    // Only timers due when this pass starts fire in it, so a fast repeating timer cannot keep the
    // pass going for ever.
    const auto until = now_locked();
    size_t fired = 0;
    for (;;) {
        std::erase_if(m_timers, [](auto& timer) { return !timer->is_valid(); });
        std::shared_ptr<Timer> due;
        for (auto& timer : m_timers) {
            if (timer->m_fire_time > until)
                continue;
            if (!due || timer->m_fire_time < due->m_fire_time
                || (timer->m_fire_time == due->m_fire_time && timer->m_sequence < due->m_sequence))
                due = timer;
        }
        if (!due)
            return fired;

        if (due->m_repeats) {
            due->m_fire_time += std::max<Clock::duration>(due->m_interval, minimum_repeat_interval);
            // On the real clock a late loop skips the firings it missed; the virtual clock fires each.
            if (!m_virtual_now && due->m_fire_time <= until)
                due->m_fire_time = until + std::max<Clock::duration>(due->m_interval, minimum_repeat_interval);
        } else {
            due->invalidate();
        }
        guard.unlock();
        due->m_callback(*due);
        ++fired;
        guard.lock();
    }
}

size_t RunLoop::run_pending()
{
    size_t batch;
    {
        std::lock_guard guard(m_lock);
        batch = m_tasks.size();
    }
    size_t ran = 0;
    // Tasks posted while this batch runs wait for the next pass, after the due timers.
    for (size_t i = 0; i < batch; ++i) {
        Task task;
        {
            std::lock_guard guard(m_lock);
            if (m_tasks.empty())
                break;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        if (task)
            task();
        ++ran;
    }
    return ran + run_due_timers();
}

size_t RunLoop::run_until_idle()
{
    size_t total = 0;
    while (size_t ran = run_pending())
        total += ran;
    return total;
}

void RunLoop::run_for(Clock::duration duration)
{
    if (has_virtual_clock()) {
        Clock::time_point target;
        {
            std::lock_guard guard(m_lock);
            target = *m_virtual_now + duration;
        }
        for (;;) {
            run_until_idle();
            std::lock_guard guard(m_lock);
            auto next = next_fire_time_locked();
            if (!next || *next > target) {
                m_virtual_now = target;
                break;
            }
            if (*next > *m_virtual_now)
                m_virtual_now = *next;
        }
        run_until_idle();
        return;
    }

    const auto deadline = Clock::now() + duration;
    for (;;) {
        run_pending();
        std::unique_lock guard(m_lock);
        auto now = Clock::now();
        if (now >= deadline)
            return;
        if (!m_tasks.empty())
            continue;
        auto wake_at = deadline;
        if (auto next = next_fire_time_locked(); next && *next < wake_at)
            wake_at = *next;
        auto generation = m_timer_generation;
        m_wake.wait_until(guard, wake_at, [&] {
            return !m_tasks.empty() || m_timer_generation != generation || Clock::now() >= wake_at;
        });
    }
}

void RunLoop::run()
{
    for (;;) {
        run_pending();
        std::unique_lock guard(m_lock);
        if (m_stop) {
            m_stop = false;
            return;
        }
        if (!m_tasks.empty())
            continue;
        auto next = m_virtual_now ? std::nullopt : next_fire_time_locked();
        auto generation = m_timer_generation;
        auto ready = [&] { return m_stop || !m_tasks.empty() || m_timer_generation != generation; };
        if (next)
            m_wake.wait_until(guard, *next, ready);
        else
            m_wake.wait(guard, ready);
    }
}

}
