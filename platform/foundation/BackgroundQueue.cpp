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

BackgroundQueue::BackgroundQueue(size_t thread_count)
    : m_thread_count(std::max<size_t>(thread_count, 1))
{
}

BackgroundQueue::~BackgroundQueue()
{
    {
        std::lock_guard guard(m_lock);
        m_shutting_down = true;
    }
    m_work_arrived.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void BackgroundQueue::post(Task task)
{
    {
        std::lock_guard guard(m_lock);
        m_tasks.push_back(std::move(task));
        if (m_threads.size() < m_thread_count && m_threads.size() < m_tasks.size() + m_running)
            m_threads.emplace_back([this] { work(); });
    }
    m_work_arrived.notify_one();
}

void BackgroundQueue::wait_until_idle()
{
    std::unique_lock guard(m_lock);
    m_idle.wait(guard, [&] { return m_tasks.empty() && m_running == 0; });
}

void BackgroundQueue::work()
{
    std::unique_lock guard(m_lock);
    for (;;) {
        m_work_arrived.wait(guard, [&] { return m_shutting_down || !m_tasks.empty(); });
        // Work still queued at shut-down is dropped: the process is ending.
        if (m_shutting_down)
            return;
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        ++m_running;
        guard.unlock();
        if (task)
            task();
        task = nullptr;
        guard.lock();
        --m_running;
        if (m_tasks.empty() && m_running == 0)
            m_idle.notify_all();
    }
}

}
