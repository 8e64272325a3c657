#pragma once

#include <atomic>
#include <cstdint>

namespace foundation {

// A counter that any thread may raise or lower; each change returns the new value.
class AtomicCounter {
public:
    explicit AtomicCounter(int64_t initial = 0) : value_(initial) {}

    int64_t increment() { return value_.fetch_add(1, std::memory_order_acq_rel) + 1; }
    int64_t decrement() { return value_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    int64_t add(int64_t amount) { return value_.fetch_add(amount, std::memory_order_acq_rel) + amount; }
    int64_t value() const { return value_.load(std::memory_order_acquire); }

private:
    std::atomic<int64_t> value_;
};

}
