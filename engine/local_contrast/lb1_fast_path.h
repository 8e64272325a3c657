// The local-contrast method's fast path. Instead of rebuilding a remapped window for every detail
// coefficient, a few key levels of the log map are chosen, the whole map is remapped around each
// of them into a detail pyramid of its own, and a coefficient whose Gaussian value lies between the
// lowest and the highest key level takes the linear interpolation of the two neighbouring key-level
// pyramids' coefficients at its place. The FastPath setting switches it on (0 or more) and, above 50,
// is also the least coverage in percent for which a run keeps it.
#pragma once

#include <cstdint>

#include "engine/api/records.h"
#include "engine/support/scratch.h"

constexpr int32_t kLb1MaxKeyLevels = 4;

// Chooses up to four key levels (increasing) from the Gaussian pyramid (levels 0 .. levelCount - 1
// are read) and stores the run's mean coverage in percent. `settings` is not read. Returns K, the
// number of key levels (0 .. 4), or -4 without memory for the histogram.
int32_t lb1_key_levels(int32_t levelCount, int32_t width, int32_t height, const tone_settings* settings,
    const int16_t* pyramid, int16_t* keyLevels, float* coverage);

// Writes into `destination`, at the offsets of the pyramid's levels 0 .. levelCount - 1, the detail
// levels of the full-resolution map remapped around `key`. `scratch` holds a whole pyramid
// (lb1_pyramid_values). With LightingEffect 0 the map is remapped once with the threshold
// and factor of the record as it stands; otherwise level q is made from a remapping with the level
// weights of q, which are never written into the record. Returns the levels made.
int32_t lb1_key_level_pyramid(int32_t width, int32_t height, int32_t levelCount, const tone_settings* settings,
    int32_t threadCount, int16_t* scratch, const int16_t* fullMap, int16_t key, int16_t* destination);

// One key-level pyramid to be made on a worker.
struct lb1_key_level_job {
    int32_t width;
    int32_t height;
    int32_t levelCount;
    const tone_settings* settings;
    int32_t threadCount;  // for the job's own reductions
    int16_t* scratch;
    const int16_t* fullMap;
    int16_t key;
    int16_t* destination;
    int32_t result;
};

// Worker body: makes the job's pyramid and stores lb1_key_level_pyramid's result in the job.
void lb1_key_level_thread(lb1_key_level_job* job);

// What one run knows of its fast path. `requested` is FastPath >= 0 when the run started: it fixes
// the progress shares even when the fast path is given up later. keyCount stays 0 until the
// key-level pyramids exist, so that lb1_remap_level interpolates only when they do.
struct lb1_fast_path {
    bool requested = false;
    int32_t keyCount = 0;
    int32_t chosenCount = 0;  // key levels found, before the pyramids are made
    float coverage = 0.0f;
    int16_t keyLevels[kLb1MaxKeyLevels] = {};
    int64_t keyOffsets[kLb1MaxKeyLevels] = {};  // values from the start of keyPyramids
    int16_t* keyPyramids = nullptr;             // chosenCount pyramids of P values, owned

    lb1_fast_path() = default;
    ~lb1_fast_path() { engine_free(keyPyramids); }
    lb1_fast_path(const lb1_fast_path&) = delete;
    lb1_fast_path& operator=(const lb1_fast_path&) = delete;
};

// Right after the reductions: notes whether FastPath asks for the fast path and, when it does,
// chooses the key levels and applies the coverage test, writing -1 into FastPath when the run gives
// the fast path up. Returns 0, or -4 without memory.
int32_t lb1_fast_path_choose(lb1_fast_path& fast, int32_t levelCount, int32_t width, int32_t height,
    tone_settings* settings, const int16_t* pyramid);

// On the fast path: the progress at which the remapping starts, and the share of each of the
// levelCount remapped levels (the key-level pyramids take most of the rest).
constexpr float kLb1FastStartFraction = 0.05f;
float lb1_fast_level_share(const tone_settings& settings, int32_t levelCount);

// While level 0 is processed: makes the key-level pyramids (in batches of workers when threadCount
// is 2 or more), adding their progress share to *fraction and reporting it. A worker that cannot
// start gives the fast path up (FastPath = -1, no pyramids). `scratch` is the run's scratch pyramid.
// Returns 0, or -4 when the pyramids cannot be allocated.
int32_t lb1_fast_path_build(lb1_fast_path& fast, int32_t width, int32_t height, int32_t levelCount,
    tone_settings* settings, int32_t threadCount, int16_t* scratch, const int16_t* fullMap, progress_cb progress,
    float* fraction);

// The interpolated coefficient for Gaussian value g at `position` (level offset + index) when g
// lies within the key levels; false, leaving *value alone, when it does not.
bool lb1_key_interpolation(int32_t g, int32_t keyCount, const int16_t* keyLevels, const int64_t* keyOffsets,
    const int16_t* keyPyramids, int64_t position, int16_t* value);
