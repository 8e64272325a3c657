#include "engine/support/fan_out.h"

#include <cerrno>
#include <pthread.h>

#include "engine/support/seam_hooks.h"

// Bands run on parked worker threads: a thread is created the first time no parked one is free,
// then kept, since creating and joining threads costs more than a small step's work. Every band
// gets a thread of its own (nested fan-outs from a band take other threads), and a step returns
// only when all of its bands have finished.
namespace {

struct step {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t finished = PTHREAD_COND_INITIALIZER;
    int running = 0;
};

struct worker {
    pthread_t thread;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
    fan_out_body body = nullptr;  // guarded by the pool's lock
    void* context = nullptr;
    int band = 0;
    step* owner = nullptr;
    worker* nextIdle = nullptr;
};

// Never destroyed: parked threads wait on it until the process ends.
struct pool {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    worker* idle = nullptr;
};

pool* g_pool = new pool;

void finish_band(step* s)
{
    pthread_mutex_lock(&s->lock);
    if (--s->running == 0)
        pthread_cond_signal(&s->finished);
    pthread_mutex_unlock(&s->lock);
}

void* park(void* argument)
{
    auto* w = static_cast<worker*>(argument);
    pool* p = g_pool;
    pthread_mutex_lock(&p->lock);
    for (;;) {
        while (w->body == nullptr)
            pthread_cond_wait(&w->wake, &p->lock);
        const fan_out_body body = w->body;
        void* context = w->context;
        const int band = w->band;
        step* owner = w->owner;
        pthread_mutex_unlock(&p->lock);
        body(context, band);
        // Parked again before the step hears of it, so that the step's next fan-out finds it.
        pthread_mutex_lock(&p->lock);
        w->body = nullptr;
        w->nextIdle = p->idle;
        p->idle = w;
        pthread_mutex_unlock(&p->lock);
        finish_band(owner);
        pthread_mutex_lock(&p->lock);
    }
    return nullptr;
}

// A child of fork has none of the parent's threads: it starts with an empty pool (the parent's
// records are left behind).
void forget_workers_in_child() { g_pool = new pool; }

pthread_once_t g_fork_handler = PTHREAD_ONCE_INIT;
void install_fork_handler() { pthread_atfork(nullptr, nullptr, forget_workers_in_child); }

// Hands band `band` to a parked worker, creating one when none is free. Returns the thread
// library's error when a new thread cannot be created.
int start_band(fan_out_body body, void* context, int band, step* owner)
{
    pool* p = g_pool;
    pthread_mutex_lock(&p->lock);
    worker* w = p->idle;
    if (w) {
        p->idle = w->nextIdle;
    } else {
        w = new worker;
        pthread_attr_t attribute;
        pthread_attr_init(&attribute);
        pthread_attr_setdetachstate(&attribute, PTHREAD_CREATE_DETACHED);
        const int error = pthread_create(&w->thread, &attribute, park, w);
        pthread_attr_destroy(&attribute);
        if (error != 0) {
            pthread_mutex_unlock(&p->lock);
            delete w;
            return error;
        }
    }
    w->body = body;
    w->context = context;
    w->band = band;
    w->owner = owner;
    pthread_cond_signal(&w->wake);
    pthread_mutex_unlock(&p->lock);
    return 0;
}

}  // namespace

fan_out_result engine_fan_out(int bands, fan_out_body body, void* context)
{
    if (bands > kMaxWorkers)
        bands = kMaxWorkers;
    pthread_once(&g_fork_handler, install_fork_handler);
    step s;
    fan_out_result result{0, 0};
    for (int b = 0; b < bands; ++b) {
        if (engine_seam_thread_start_fails()) {
            result.error = EAGAIN;
            break;
        }
        pthread_mutex_lock(&s.lock);
        ++s.running;
        pthread_mutex_unlock(&s.lock);
        const int error = start_band(body, context, b, &s);
        if (error != 0) {
            finish_band(&s);
            result.error = error;
            break;
        }
        engine_seam_count_thread_start();
        ++result.started;
    }
    pthread_mutex_lock(&s.lock);
    while (s.running > 0)
        pthread_cond_wait(&s.finished, &s.lock);
    pthread_mutex_unlock(&s.lock);
    pthread_cond_destroy(&s.finished);
    pthread_mutex_destroy(&s.lock);
    return result;
}
