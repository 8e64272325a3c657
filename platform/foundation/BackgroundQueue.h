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
    void waitUntilIdle();
    size_t threadCount() const { return threadCount_; }

    explicit BackgroundQueue(size_t threadCount);
    ~BackgroundQueue();
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;

private:
    void work();

    const size_t threadCount_;
    std::mutex lock_;
    std::condition_variable workArrived_;
    std::condition_variable idle_;
    std::deque<Task> tasks_;
    size_t running_ = 0;
    bool shuttingDown_ = false;
    // Started on first use, so that a program that never posts starts no thread.
    std::vector<std::thread> threads_;
};

}
