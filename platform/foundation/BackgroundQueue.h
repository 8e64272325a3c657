#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace foundation {

// The process-wide queue for work off the main thread: tasks start in the order they are posted
// and run concurrently on a small pool of threads, so nothing may rely on one finishing before the
// next starts.
class BackgroundQueue {
public:
    using Task = std::function<void()>;

    static BackgroundQueue& global();

    // Thread-safe.
    void post(Task);
    // Blocks until every task posted so far has finished (tests and orderly shut-down).
    void wait_until_idle();
    size_t thread_count() const { return m_thread_count; }

    explicit BackgroundQueue(size_t thread_count);
    ~BackgroundQueue();
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;

private:
    void work();

    const size_t m_thread_count;
    std::mutex m_lock;
    std::condition_variable m_work_arrived;
    std::condition_variable m_idle;
    std::deque<Task> m_tasks;
    size_t m_running = 0;
    bool m_shutting_down = false;
    // Started on first use, so that a program that never posts starts no thread.
    std::vector<std::thread> m_threads;
};

}
