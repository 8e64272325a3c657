#include "platform/foundation/BackgroundQueue.h"

#include <algorithm>

namespace foundation {

BackgroundQueue& BackgroundQueue::global()
{
    // Never destroyed: at exit its threads may still be waiting for work, or inside a task that
    // waits for something that will not come, and joining them would hang the exit.
    static BackgroundQueue* queue = new BackgroundQueue(std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 4));
    return *queue;
}

BackgroundQueue::BackgroundQueue(size_t threadCount) : threadCount_(std::max<size_t>(threadCount, 1)) {}

BackgroundQueue::~BackgroundQueue()
{
    {
        std::lock_guard guard(lock_);
        shuttingDown_ = true;
    }
    workArrived_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

void BackgroundQueue::post(Task task)
{
    {
        std::lock_guard guard(lock_);
        tasks_.push_back(std::move(task));
        if (threads_.size() < threadCount_ && threads_.size() < tasks_.size() + running_)
            threads_.emplace_back([this] { work(); });
    }
    workArrived_.notify_one();
}

void BackgroundQueue::waitUntilIdle()
{
    std::unique_lock guard(lock_);
    idle_.wait(guard, [&] { return tasks_.empty() && running_ == 0; });
}

void BackgroundQueue::work()
{
    std::unique_lock guard(lock_);
    for (;;) {
        workArrived_.wait(guard, [&] { return shuttingDown_ || !tasks_.empty(); });
        // Work still queued at shut-down is dropped: the process is ending.
        if (shuttingDown_)
            return;
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        ++running_;
        guard.unlock();
        if (task)
            task();
        task = nullptr;
        guard.lock();
        --running_;
        if (tasks_.empty() && running_ == 0)
            idle_.notify_all();
    }
}

}
