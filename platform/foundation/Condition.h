#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace foundation {

// A lock with a condition: lock, test a flag, wait (which unlocks while asleep and locks again on
// waking), unlock; another thread locks, sets the flag, signals and unlocks. A waiter can wake
// without a signal, so it always waits in a loop on its flag.
class Condition {
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

    // The caller holds the lock.
    void wait() { m_condition.wait(m_mutex); }
    // False when the time ran out first.
    bool wait_until(std::chrono::steady_clock::time_point deadline)
    {
        return m_condition.wait_until(m_mutex, deadline) == std::cv_status::no_timeout;
    }
    void signal() { m_condition.notify_one(); }
    void broadcast() { m_condition.notify_all(); }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_condition;
};

}
