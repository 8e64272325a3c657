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
    // lock, unlock and try_lock keep the standard library's names, so that std::unique_lock and
    // std::scoped_lock can hold a Condition.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

    // The caller holds the lock.
    void wait() { condition_.wait(mutex_); }
    // False when the time ran out first.
    bool waitUntil(std::chrono::steady_clock::time_point deadline)
    {
        return condition_.wait_until(mutex_, deadline) == std::cv_status::no_timeout;
    }
    void signal() { condition_.notify_one(); }
    void broadcast() { condition_.notify_all(); }

private:
    std::mutex mutex_;
    std::condition_variable_any condition_;
};

}
