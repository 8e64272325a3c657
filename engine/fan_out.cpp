/*
 * Runs one body on several threads, one band number each, and waits for them all before returning.
 * The result tells how many bands were started and the error that stopped the rest.
 */
#include "engine/fan_out.h"

#include <cerrno>
#include <pthread.h>

#include "engine/seam_hooks.h"

namespace {

struct band_record {
    fan_out_body body;
    void* context;
    int band;
};

void* run_band(void* argument)
{
    auto* record = static_cast<band_record*>(argument);
    record->body(record->context, record->band);
    return nullptr;
}

}  // namespace

fan_out_result engine_fan_out(int bands, fan_out_body body, void* context)
{
    if (bands > kMaxWorkers)
        bands = kMaxWorkers;
    // These live on this stack frame while the threads use them, so every started thread must be
    // joined before returning.
    band_record records[kMaxWorkers];
    pthread_t threads[kMaxWorkers];
    pthread_attr_t attribute;
    pthread_attr_init(&attribute);
    pthread_attr_setdetachstate(&attribute, PTHREAD_CREATE_JOINABLE);

    fan_out_result result{0, 0};
    for (int b = 0; b < bands; ++b) {
        records[b] = {body, context, b};
        int error = engine_seam_thread_start_fails() ? EAGAIN : pthread_create(&threads[b], &attribute, run_band, &records[b]);
        if (error != 0) {
            result.error = error;
            // Started bands are thus always 0 to started - 1; later ones have not run.
            break;
        }
        engine_seam_count_thread_start();
        ++result.started;
    }
    for (int b = 0; b < result.started; ++b)
        pthread_join(threads[b], nullptr);
    pthread_attr_destroy(&attribute);
    return result;
}
