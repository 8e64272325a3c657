#include "engine/support/fan_out.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdint>
#include <pthread.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "engine/support/seam_hooks.h"

// Bands run on parked worker threads: a thread is created the first time no parked one is free,
// then kept, since creating and joining threads costs more than a small step's work. Every band
// gets a thread of its own (nested fan-outs from a band take other threads), and a step returns
// only when all of its bands have finished.
//
// A step hands each band to a worker through that worker's own counter, and learns that the band
// has finished from a second counter of the same worker, so no lock is shared between steps and
// nothing is written to the caller's stack from another thread. Both sides watch their counter for
// a short while before sleeping on it: the next step usually comes within a few hundred
// microseconds, and a sleeping core takes about a hundred to wake. Watching only pays on cores
// that nothing else wants: a watcher that finds it has lost its core meanwhile sleeps at once, and
// for a while every watcher does, since a thread woken from sleep gets a busy core back sooner than
// one that stayed runnable.
namespace {

using watch_clock = std::chrono::steady_clock;

// How long a worker watches for its next band, and a step for its bands' ends, before sleeping; a
// gap between two looks that means the watcher was not running; and how long nobody watches after
// that.
constexpr auto kWorkerWatch = std::chrono::microseconds(300);
constexpr auto kStepWatch = std::chrono::microseconds(50);
constexpr auto kLostCore = std::chrono::microseconds(30);
constexpr auto kBusyMachine = std::chrono::milliseconds(20);

// Until when watchers sleep at once (the clock's count; relaxed, as it is only advice).
std::atomic<watch_clock::rep> g_busy_until{0};

inline void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

// A counter that threads can watch and sleep on. Sleepers say so first, so that a change wakes
// them only when someone sleeps: the change and the sleeper's mark are both sequentially
// consistent, so either the changer sees the mark or the sleeper sees the change before it sleeps.
struct watched_counter {
    std::atomic<uint32_t> value{0};
    std::atomic<uint32_t> sleepers{0};

    void publish(uint32_t next)
    {
        value.store(next, std::memory_order_seq_cst);
        if (sleepers.load(std::memory_order_seq_cst) != 0)
            syscall(SYS_futex, &value, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }

    // Sleeps while the value is still `seen` (or until woken for no reason).
    void sleep_while(uint32_t seen)
    {
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (value.load(std::memory_order_seq_cst) == seen)
            syscall(SYS_futex, &value, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
        sleepers.fetch_sub(1, std::memory_order_relaxed);
    }
};
static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free);

// Waits until reached(counter's value) holds, and returns that value: watching the counter until
// `until` at most, then sleeping on it.
template <class Reached>
uint32_t watch(watched_counter& counter, watch_clock::time_point until, Reached reached)
{
    const std::atomic<uint32_t>& word = counter.value;
    uint32_t value = word.load(std::memory_order_acquire);
    if (reached(value))
        return value;
    watch_clock::time_point last = watch_clock::now();
    if (last.time_since_epoch().count() < g_busy_until.load(std::memory_order_relaxed))
        until = last;
    for (int look = 1;; ++look) {
        cpu_relax();
        value = word.load(std::memory_order_acquire);
        if (reached(value))
            return value;
        if (look % 32 == 0) {  // the clock is read only now and then
            const watch_clock::time_point now = watch_clock::now();
            if (now - last > kLostCore) {
                g_busy_until.store((now + kBusyMachine).time_since_epoch().count(), std::memory_order_relaxed);
                break;
            }
            if (now >= until)
                break;
            last = now;
        }
    }
    for (;;) {
        counter.sleep_while(value);
        value = word.load(std::memory_order_acquire);
        if (reached(value))
            return value;
    }
}

// One per thread, on a cache line of its own, never freed: a step may still read `finished` or be
// woken through it after the worker has moved on to another step's band.
struct alignas(64) worker {
    watched_counter handed;            // bumped by the step that hands this worker its next band
    watched_counter finished;          // the last value of `handed` whose band has finished
    std::atomic<bool> claimed{false};  // taken by a step, from the hand-out until the band ends
    // Written by the claiming step before it bumps `handed`; read by the worker after it sees that.
    fan_out_body body = nullptr;
    void* context = nullptr;
    int band = 0;
    std::atomic<worker*> next{nullptr};  // the pool's list, appended to only
};

// Never destroyed: parked threads wait on their records until the process ends. Steps look for a
// free worker from the front of the list, so a step's band b usually goes to the same thread as the
// previous step's band b, where its rows may still be in cache.
struct pool {
    std::atomic<worker*> first{nullptr};
    pthread_mutex_t growing = PTHREAD_MUTEX_INITIALIZER;  // serialises appending to the list
    worker* last = nullptr;                               // guarded by growing
};

pool* g_pool = new pool;

// True once `finished` has reached `ticket` (the counters wrap, so compare the distance).
inline bool reached(uint32_t finished, uint32_t ticket) { return static_cast<int32_t>(finished - ticket) >= 0; }

void* park(void* argument)
{
    auto* w = static_cast<worker*>(argument);
    uint32_t seen = 0;
    for (;;) {
        seen = watch(w->handed, watch_clock::now() + kWorkerWatch, [seen](uint32_t value) { return value != seen; });
        w->body(w->context, w->band);
        // Free again before the step hears of it, so that the step's next fan-out finds it.
        w->claimed.store(false, std::memory_order_release);
        w->finished.publish(seen);
    }
    return nullptr;
}

// A child of fork has none of the parent's threads: it starts with an empty pool (the parent's
// records are left behind).
void forget_workers_in_child() { g_pool = new pool; }

pthread_once_t g_fork_handler = PTHREAD_ONCE_INIT;
void install_fork_handler() { pthread_atfork(nullptr, nullptr, forget_workers_in_child); }

// A free worker, claimed for the caller: a parked one when there is one, else a new thread. Null
// with `error` set when a new thread cannot be created.
worker* claim_worker(pool* p, int& error)
{
    for (worker* w = p->first.load(std::memory_order_acquire); w; w = w->next.load(std::memory_order_acquire)) {
        if (!w->claimed.load(std::memory_order_relaxed) && !w->claimed.exchange(true, std::memory_order_acquire))
            return w;
    }
    auto* w = new worker;
    w->claimed.store(true, std::memory_order_relaxed);
    pthread_attr_t attribute;
    pthread_attr_init(&attribute);
    pthread_attr_setdetachstate(&attribute, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    error = pthread_create(&thread, &attribute, park, w);
    pthread_attr_destroy(&attribute);
    if (error != 0) {
        delete w;
        return nullptr;
    }
    pthread_mutex_lock(&p->growing);
    if (p->last)
        p->last->next.store(w, std::memory_order_release);
    else
        p->first.store(w, std::memory_order_release);
    p->last = w;
    pthread_mutex_unlock(&p->growing);
    return w;
}

// Gives the claimed worker its band; returns the ticket its `finished` counter reaches when done.
uint32_t hand_band(worker* w, fan_out_body body, void* context, int band)
{
    w->body = body;
    w->context = context;
    w->band = band;
    // Only the claiming step writes `handed`, so its own load cannot miss a newer value.
    const uint32_t ticket = w->handed.value.load(std::memory_order_relaxed) + 1;
    w->handed.publish(ticket);
    return ticket;
}

}  // namespace

fan_out_result engine_fan_out(int bands, fan_out_body body, void* context)
{
    if (bands > kMaxWorkers)
        bands = kMaxWorkers;
    pthread_once(&g_fork_handler, install_fork_handler);
    pool* p = g_pool;
    worker* workers[kMaxWorkers];
    uint32_t tickets[kMaxWorkers];
    fan_out_result result{0, 0};
    for (int b = 0; b < bands; ++b) {
        if (engine_seam_thread_start_fails()) {
            result.error = EAGAIN;
            break;
        }
        int error = 0;
        worker* w = claim_worker(p, error);
        if (!w) {
            result.error = error;
            break;
        }
        workers[b] = w;
        tickets[b] = hand_band(w, body, context, b);
        engine_seam_count_thread_start();
        ++result.started;
    }
    // One watching budget for the whole step, not one per band.
    const watch_clock::time_point until = watch_clock::now() + kStepWatch;
    for (int b = 0; b < result.started; ++b) {
        const uint32_t ticket = tickets[b];
        watch(workers[b]->finished, until, [ticket](uint32_t value) { return reached(value, ticket); });
    }
    return result;
}
