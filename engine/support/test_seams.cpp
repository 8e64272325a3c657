/*
 * Decides whether a thread start or an allocation should be made to fail, and counts both. A guard
 * object arms one of two shared injectors and disarms it on destruction; the engine asks that
 * injector through the seam functions before each attempt. The two counters run on regardless of
 * arming.
 */
#include "engine/support/test_seams.h"

#include <atomic>
#include <mutex>

#include "engine/support/seam_hooks.h"

namespace {

// Lets `succeed` events through, then fails `fail` of them (fail < 0: all), while armed.
class failure_injector {
public:
    void arm(int succeed, int fail)
    {
        std::lock_guard lock(mutex_);
        succeed_ = succeed;
        fail_ = fail;
        armed_ = true;
    }
    void disarm()
    {
        std::lock_guard lock(mutex_);
        armed_ = false;
    }
    bool next_fails()
    {
        // Unarmed calls return here without the lock; the flag is read again under it because a
        // guard may end in between.
        if (!armed_.load(std::memory_order_relaxed))
            return false;
        std::lock_guard lock(mutex_);
        if (!armed_)
            return false;
        if (succeed_ > 0) {
            --succeed_;
            return false;
        }
        // With arm(2, 1), two calls pass, the third fails, and later ones pass here although the
        // injector is still armed. A negative count is never decremented, so failures continue
        // until disarm.
        if (fail_ == 0)
            return false;
        if (fail_ > 0)
            --fail_;
        return true;
    }

private:
    std::mutex mutex_;
    std::atomic<bool> armed_{false};
    int succeed_ = 0;
    int fail_ = 0;
};

failure_injector g_thread_starts;
failure_injector g_allocations;
std::atomic<long> g_threads_started{0};
std::atomic<long> g_allocations_made{0};

}  // namespace

bool engine_seam_thread_start_fails() { return g_thread_starts.next_fails(); }
bool engine_seam_allocation_fails() { return g_allocations.next_fails(); }
// engine_fan_out calls this after each band's hand-over, so a band given to a parked worker counts
// too.
void engine_seam_count_thread_start() { ++g_threads_started; }
void engine_seam_count_allocation() { ++g_allocations_made; }

ThreadStartFailure::ThreadStartFailure(int succeed, int fail) { g_thread_starts.arm(succeed, fail); }
ThreadStartFailure::~ThreadStartFailure() { g_thread_starts.disarm(); }
AllocationFailure::AllocationFailure(int succeed, int fail) { g_allocations.arm(succeed, fail); }
AllocationFailure::~AllocationFailure() { g_allocations.disarm(); }

long engine_threads_started() { return g_threads_started.load(); }
long engine_allocations_made() { return g_allocations_made.load(); }
