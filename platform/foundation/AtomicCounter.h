#pragma once

#include <atomic>
#include <cstdint>

namespace foundation {

// A counter that any thread may raise or lower; each change returns the new value.
class AtomicCounter {
public:
    explicit AtomicCounter(int64_t initial = 0) : m_value(initial) {}

    int64_t increment() { return m_value.fetch_add(1, std::memory_order_acq_rel) + 1; }
    int64_t decrement() { return m_value.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    int64_t add(int64_t amount) { return m_value.fetch_add(amount, std::memory_order_acq_rel) + amount; }
    int64_t value() const { return m_value.load(std::memory_order_acquire); }

private:
    std::atomic<int64_t> m_value;
};

}
