/*
 * Replaces the per-coefficient remapping of the log map by interpolation between a few precomputed
 * detail pyramids. Histograms of the Gaussian levels yield up to four key levels, and the full map
 * is then remapped around each key and reduced into that key's own pyramid. Afterwards a
 * coefficient is mixed from the two pyramids whose keys enclose its Gaussian value. The calls go
 * in the order choose, build, interpolate, and share one lb1_fast_path record. Giving up is not an
 * error: FastPath becomes -1, keyCount stays 0 and the result is 0, while -4 is kept for missing
 * memory.
 */
#include "engine/local_contrast/lb1_fast_path.h"

#include <algorithm>
#include <cmath>

#include "engine/local_contrast/lb1_constants.h"
#include "engine/local_contrast/lb1_log_luminance.h"
#include "engine/local_contrast/lb1_pyramid.h"
#include "engine/local_contrast/lb1_remap_band.h"
#include "engine/local_contrast/lb1_settings.h"
#include "engine/support/fan_out.h"
#include "engine/support/float_to_int.h"

namespace {

constexpr int32_t kLastBin = kLb1Bins - 1;
constexpr double kKeySpacing = 0.92;  // natural-log units between key levels
// Size of the level tables on the stack. A key-level pyramid needs one entry more than its
// levelCount, so 39 detail levels are the most it accepts.
constexpr int32_t kMaxLevels = 40;
constexpr float kLeastCoverageSwitch = 50.0f;  // FastPath above this is also a coverage threshold

// Decides only how progress is divided: with lighting above 0 the key-level pyramids get the
// larger part, since each of their levels then needs a remapping of its own.
bool lighting_raises_share(const tone_settings& s) { return s[lb1_slot::LightingEffect] > 0.0f; }

// Place of one level inside a pyramid buffer; offset counts values, not bytes, from the start of
// the buffer.
struct level_geometry {
    int32_t width, height;
    int64_t offset;
    int64_t size() const { return static_cast<int64_t>(width) * height; }
};

// Levels 0 .. count - 1 of a pyramid of width x height, back to back.
void level_table(int32_t width, int32_t height, int32_t count, level_geometry* levels)
{
    int64_t offset = 0;
    for (int32_t k = 0; k < count; ++k) {
        levels[k] = {width, height, offset};
        offset += levels[k].size();
        width = lb1_half_up(width);
        height = lb1_half_up(height);
    }
}

void report(progress_cb progress, float fraction)
{
    // The callback is optional. The pointer it receives is to a local of this function, so it is
    // valid only during the call.
    if (!progress)
        return;
    int reserved = 0;
    progress(&reserved, fraction);
}

// ---- Key levels -------------------------------------------------------------------------------

// Histogram bins of map values: bin(v) = trunc(s * (v - m0)), clamped to 0 .. 65535.
struct bin_scale {
    int32_t m0;
    float s;

    int32_t bin(int32_t v) const
    {
        // Coarser levels are binned with the scale of level 0 and may hold values outside its
        // range, hence the clamp. With m0 = -1000 and s = 5, v = -900 falls in bin 500 and v =
        // -1010 in bin 0.
        const float x = s * static_cast<float>(v - m0);
        return std::clamp(engine_trunc<int32_t>(x), 0, kLastBin);
    }
};

// Maps the lowest value of level 0 to bin 0 and the highest to bin 65535: values from -1000 to
// 12107 span 13107 and give s = 5. A uniform level has range 0, so it takes s = 1 instead of
// dividing by zero.
bin_scale level_zero_scale(const int16_t* level, int64_t size)
{
    const auto [low, high] = std::minmax_element(level, level + size);
    const int32_t range = int32_t(*high) - int32_t(*low);
    return {*low, range > 0 ? 65535.0f / static_cast<float>(range) : 1.0f};
}

// Window width in bins; huge scales (a nearly uniform image) are held at one past the last bin,
// which leaves no key level either way.
int32_t window_bins(float s)
{
    // The spacing is turned from natural-log units into map units and then into bins. The cap
    // below is applied before the cast, because converting a double beyond the int32 range is
    // undefined.
    const double w = kKeySpacing * static_cast<double>(lb1_log_scale) * static_cast<double>(s);
    if (!(w > 0.0))
        return 0;
    return static_cast<int32_t>(std::min(w, static_cast<double>(kLb1Bins)));
}

struct level_window {
    int32_t start;
    double coverage;  // percent
};

// Running sums N of the level's histogram; the window (b, b + r] with the most values, the first
// such b, and its coverage 100 * (N[0] + count) / values.
level_window best_window(const int16_t* level, int64_t size, const bin_scale& scale, int32_t r, uint32_t* sums)
{
    std::fill(sums, sums + kLb1Bins, 0u);
    for (int64_t i = 0; i < size; ++i)
        ++sums[scale.bin(level[i])];
    for (int32_t b = 1; b < kLb1Bins; ++b)
        sums[b] += sums[b - 1];
    int32_t start = 0;
    uint32_t best = sums[r] - sums[0];
    // Sliding stops when the window would pass the last bin; with r = 65535 only b = 0 is tried.
    // The strict comparison below keeps the lowest start on a tie.
    for (int32_t b = 1; b + r <= kLastBin; ++b) {
        const uint32_t count = sums[b + r] - sums[b];
        if (count > best)
            best = count, start = b;
    }
    // The window excludes its own start bin, so values in bin 0 could never be counted by it; they
    // are added here whichever window wins.
    return {start, 100.0 * (static_cast<double>(sums[0]) + best) / static_cast<double>(size)};
}

// ---- Key-level pyramids -----------------------------------------------------------------------

struct remap_band {
    int32_t low, high;  // inclusive, each clamped to the map's range
    int32_t a, b;       // fixed-point weights of the value and of the bound
};

// Values within the threshold of the key form the band. The sums are made in 64 bits and clamped,
// so both bounds fit int16_t again even for a key near the end of the range.
remap_band band_around(int32_t key, const tone_settings& s)
{
    const lb1_remap_weights w = lb1_level_weights(s);
    return {lb1_clamp_map(int64_t(key) - w.threshold), lb1_clamp_map(int64_t(key) + w.threshold), w.a, w.b};
}

void remap_map(const int16_t* map, int64_t size, const remap_band& band, int16_t* out)
{
    for (int64_t i = 0; i < size; ++i) {
        const int32_t v = map[i];
        // Inside the band, bounds included, a value is kept as it is; outside, its distance to the
        // nearer bound is what gets compressed.
        if (v >= band.low && v <= band.high) {
            out[i] = static_cast<int16_t>(v);
            continue;
        }
        const int64_t bound = v > band.high ? band.high : band.low;
        out[i] = lb1_compress_outside(v, bound, band.a, band.b);
    }
}

void reduce_level(const level_geometry* levels, int32_t l, int32_t panorama, int32_t threadCount, int16_t* pyramid)
{
    const level_geometry& fine = levels[l];
    const level_geometry& coarse = levels[l + 1];
    // The coarse level is written into the same buffer, right behind the fine one. Its position is
    // passed relative to the fine level, because the pointer already starts there.
    lb1_reduce(fine.width, fine.height, coarse.width, coarse.height, panorama, 0,
        static_cast<int32_t>(coarse.offset - fine.offset), threadCount, pyramid + fine.offset);
}

// Needs levels l and l + 1 of the scratch pyramid already reduced. The result goes to the fine
// level's offset, so destination has the same layout as the pyramid.
void write_detail(const level_geometry* levels, int32_t l, int32_t panorama, const int16_t* pyramid,
    int16_t* destination)
{
    const level_geometry& fine = levels[l];
    const level_geometry& coarse = levels[l + 1];
    lb1_detail(fine.width, fine.height, coarse.width, coarse.height, panorama, 0, 0, pyramid + coarse.offset,
        pyramid + fine.offset, destination + fine.offset);
}

// The two level weights of level q out of n, as the run itself writes them: q5 = (w * L) * 0.015 and
// q7 = w * (2^(0.04 L) - 1) with w = (q / n)^5.
tone_settings weighted_settings(const tone_settings& s, int32_t q, int32_t n)
{
    // Works on a copy, since the record is shared by jobs running at the same time. n must be
    // above 0. For q = 2, n = 4 and lighting 50 the weight is 0.5^5 = 0.03125, which gives 0.0234
    // for the threshold and 0.03125 * (2^2 - 1) = 0.09375 for the factor.
    tone_settings level = s;
    const float weight = static_cast<float>(std::pow(static_cast<float>(q) / static_cast<float>(n), 5.0));
    const float lighting = s[lb1_slot::LightingEffect];
    level[lb1_slot::LevelThresholdWeight] = static_cast<float>((weight * lighting) * 0.015);
    level[lb1_slot::LevelFactorWeight] = static_cast<float>(weight * (std::pow(2.0, 0.04 * lighting) - 1.0));
    return level;
}

// ---- Fan-out ----------------------------------------------------------------------------------

struct key_jobs {
    lb1_fast_path& fast;
    int32_t width, height, levelCount;
    const tone_settings* settings;
    const int16_t* fullMap;
    uint64_t pyramidValues;

    // Jobs share the settings and the full map, which they only read, and each writes to its own
    // key's pyramid. Jobs that run together must therefore be given different scratch pyramids.
    lb1_key_level_job job(int32_t i, int32_t threadCount, int16_t* scratch) const
    {
        return {width, height, levelCount, settings, threadCount, scratch, fullMap, fast.keyLevels[i],
            fast.keyPyramids + fast.keyOffsets[i], 0};
    }
};

void build_in_turn(const key_jobs& jobs, int32_t threadCount, int16_t* scratch, float share, progress_cb progress,
    float* fraction)
{
    const int32_t count = jobs.fast.chosenCount;
    for (int32_t i = 0; i < count; ++i) {
        lb1_key_level_job job = jobs.job(i, threadCount, scratch);
        lb1_key_level_thread(&job);
        *fraction += share / static_cast<float>(count);
        report(progress, *fraction);
    }
}

// Batches of up to threadCount jobs, each batch joined before the next. Job j of a batch uses
// scratch j; the jobs' own reductions get the threads the batch leaves over. False when a worker
// could not start (every started one has been joined).
bool build_in_batches(const key_jobs& jobs, int32_t threadCount, int16_t* const* scratches, float share,
    progress_cb progress, float* fraction)
{
    // threadCount must be at least 1 here. Four key levels on 3 threads make two batches: three
    // jobs whose reductions get 0 threads, then one job whose reductions get 2. Each batch adds
    // half of the share.
    const int32_t count = jobs.fast.chosenCount;
    const int32_t batches = (count + threadCount - 1) / threadCount;
    for (int32_t first = 0; first < count; first += threadCount) {
        const int32_t size = std::min(threadCount, count - first);
        // Large enough for any batch, as size never exceeds the number of chosen key levels. The
        // jobs live on this stack frame, which is why a batch is joined before the next one is set
        // up.
        lb1_key_level_job batch[kLb1MaxKeyLevels];
        for (int32_t j = 0; j < size; ++j)
            batch[j] = jobs.job(first + j, threadCount - size, scratches[j]);
        const fan_out_result run = engine_fan_out(size, [&](int j) { lb1_key_level_thread(&batch[j]); });
        if (!run.complete(size))
            return false;
        *fraction += share / static_cast<float>(batches);
        report(progress, *fraction);
    }
    return true;
}

}  // namespace

int32_t lb1_key_levels(int32_t levelCount, int32_t width, int32_t height, const tone_settings*, const int16_t* pyramid,
    int16_t* keyLevels, float* coverage)
{
    *coverage = 0.0f;
    if (levelCount < 1 || levelCount > kMaxLevels || width < 1 || height < 1)
        return 0;
    scratch<uint32_t> sums(kLb1Bins);
    if (!sums)
        return -4;
    level_geometry levels[kMaxLevels];
    level_table(width, height, levelCount, levels);

    // One scale from level 0 serves all levels; otherwise their window starts could not be
    // compared and sorted below.
    const bin_scale scale = level_zero_scale(pyramid, levels[0].size());
    const int32_t w = window_bins(scale.s);
    // Four key spacings are measured when they fit into the histogram: w = 10000 gives r = 40000
    // and 4 keys. With w = 20000 they do not, so the window spans everything and 65535 / 20000 = 3
    // keys fit. The division is reached only with w of 16384 or more, so never with 0; w = 65536
    // gives no key.
    int32_t r = kLastBin, count = 0;
    if (4 * static_cast<int64_t>(w) < kLb1Bins)
        r = 4 * w, count = kLb1MaxKeyLevels;
    else
        count = kLastBin / w;

    int32_t starts[kMaxLevels];
    int32_t coverageSum = 0;
    for (int32_t t = 0; t < levelCount; ++t) {
        const level_window best = best_window(pyramid + levels[t].offset, levels[t].size(), scale, r, sums.get());
        starts[t] = best.start;
        // The sum drops its fraction after every level: two levels of 62.7 percent add up to 62,
        // then 124, and their mean is 62.
        coverageSum = static_cast<int32_t>(coverageSum + best.coverage);
    }
    *coverage = static_cast<float>(coverageSum) / static_cast<float>(levelCount);

    // The smallest bin with at least floor(levelCount / 2) window starts at or below it.
    std::sort(starts, starts + levelCount);
    // With 7 levels, needed is 3 and the third smallest start is taken, so a few outlying levels
    // cannot move the keys. A single level needs none and starts at bin 0.
    const int32_t needed = levelCount / 2;
    const int32_t keyStart = needed > 0 ? starts[needed - 1] : 0;
    for (int32_t i = 0; i < count; ++i) {
        // Inverse of bin_scale::bin. The keys rise by w bins from keyStart and stay below the last
        // bin, because the window start leaves room for all of them.
        const float key = static_cast<float>(scale.m0) + static_cast<float>(keyStart + i * w) / scale.s;
        keyLevels[i] =
            static_cast<int16_t>(std::clamp(key, -static_cast<float>(kLb1MapMax), static_cast<float>(kLb1MapMax)));
    }
    return count;
}

int32_t lb1_key_level_pyramid(int32_t width, int32_t height, int32_t levelCount, const tone_settings* settings,
    int32_t threadCount, int16_t* scratch, const int16_t* fullMap, int16_t key, int16_t* destination)
{
    if (levelCount < 1 || levelCount + 1 > kMaxLevels)
        return 0;
    level_geometry levels[kMaxLevels];
    // One level more than the details asked for: the detail of the last level is taken against the
    // level below it in size.
    level_table(width, height, levelCount + 1, levels);
    const int32_t n = levelCount - 1;
    const int32_t panorama = engine_trunc<int32_t>((*settings)[lb1_slot::IsPano360]);
    const int64_t pixels = levels[0].size();

    if ((*settings)[lb1_slot::LightingEffect] == 0.0f) {
        remap_map(fullMap, pixels, band_around(key, *settings), scratch);
        // Level l + 1 is made just before the detail of level l that reads it, so one remapping
        // and one pass serve all the levels.
        for (int32_t l = 0; l <= n; ++l) {
            reduce_level(levels, l, panorama, threadCount, scratch);
            write_detail(levels, l, panorama, scratch, destination);
        }
        return levelCount;
    }
    // The level weights divide by n, so a single level cannot be weighted.
    if (n < 1)
        return 0;
    // The remapping depends on q, so the scratch pyramid is rebuilt from the full map each time
    // and only detail q is kept from it. Eight levels cost 8 remappings and 36 reductions, against
    // 1 and 8 without lighting.
    for (int32_t q = 0; q <= n; ++q) {
        remap_map(fullMap, pixels, band_around(key, weighted_settings(*settings, q, n)), scratch);
        for (int32_t l = 0; l <= q; ++l)
            reduce_level(levels, l, panorama, threadCount, scratch);
        write_detail(levels, q, panorama, scratch, destination);
    }
    return levelCount;
}

void lb1_key_level_thread(lb1_key_level_job* job)
{
    job->result = lb1_key_level_pyramid(job->width, job->height, job->levelCount, job->settings, job->threadCount,
        job->scratch, job->fullMap, job->key, job->destination);
}

int32_t lb1_fast_path_choose(lb1_fast_path& fast, int32_t levelCount, int32_t width, int32_t height,
    tone_settings* settings, const int16_t* pyramid)
{
    tone_settings& s = *settings;
    // Noted before FastPath can be overwritten below, since the progress shares depend on what was
    // asked for at the start.
    fast.requested = s[lb1_slot::FastPath] >= 0.0f;
    if (!fast.requested)
        return 0;
    const int32_t count = lb1_key_levels(levelCount, width, height, settings, pyramid, fast.keyLevels, &fast.coverage);
    if (count < 0)
        return count;
    // FastPath 60 with a coverage of 55 gives the fast path up; FastPath 50 or less accepts any
    // coverage.
    const bool tooLittle = s[lb1_slot::FastPath] > kLeastCoverageSwitch && fast.coverage < s[lb1_slot::FastPath];
    if (count == 0 || tooLittle) {
        s[lb1_slot::FastPath] = -1.0f;
        return 0;
    }
    fast.chosenCount = count;
    return 0;
}

float lb1_fast_level_share(const tone_settings& s, int32_t levelCount)
{
    return (lighting_raises_share(s) ? 0.3f : 0.4f) / static_cast<float>(levelCount);
}

int32_t lb1_fast_path_build(lb1_fast_path& fast, int32_t width, int32_t height, int32_t levelCount,
    tone_settings* settings, int32_t threadCount, int16_t* runScratch, const int16_t* fullMap, progress_cb progress,
    float* fraction)
{
    if ((*settings)[lb1_slot::FastPath] < 0.0f || fast.chosenCount == 0)
        return 0;
    const int32_t count = fast.chosenCount;
    const uint64_t P = lb1_pyramid_values(width, height);
    // Owned by the record from here on and freed by its destructor, unless the fast path is given
    // up below.
    fast.keyPyramids = static_cast<int16_t*>(engine_calloc(static_cast<size_t>(count * P), sizeof(int16_t)));
    if (!fast.keyPyramids)
        return -4;
    for (int32_t i = 0; i < count; ++i)
        fast.keyOffsets[i] = static_cast<int64_t>(i * P);

    const float share = lighting_raises_share(*settings) ? 0.5f : 0.2f;
    const key_jobs jobs{fast, width, height, levelCount, settings, fullMap, P};
    if (threadCount < 2) {
        build_in_turn(jobs, threadCount, runScratch, share, progress, fraction);
        fast.keyCount = count;
        return 0;
    }
    // The first job of a batch works in the run's own scratch pyramid, overwriting it, so only
    // parallel - 1 further ones are allocated.
    const int32_t parallel = std::min(threadCount, count);
    scratch<int16_t> extra(static_cast<size_t>((parallel - 1) * P));
    // Without memory for more scratch pyramids the same key-level pyramids are made one after the
    // other, which needs only runScratch.
    if (!extra) {
        build_in_turn(jobs, threadCount, runScratch, share, progress, fraction);
        fast.keyCount = count;
        return 0;
    }
    int16_t* scratches[kLb1MaxKeyLevels] = {runScratch};
    for (int32_t j = 1; j < parallel; ++j)
        scratches[j] = extra.get() + (j - 1) * P;
    if (!build_in_batches(jobs, threadCount, scratches, share, progress, fraction)) {
        (*settings)[lb1_slot::FastPath] = -1.0f;
        // Every started worker has been joined, so nothing writes to the pyramids any more. The
        // null pointer keeps the destructor from freeing them again, and returning 0 lets the run
        // go on without the fast path.
        engine_free(fast.keyPyramids);
        fast.keyPyramids = nullptr;
        return 0;
    }
    // Set last, as a keyCount above 0 is the sign that the pyramids are complete.
    fast.keyCount = count;
    return 0;
}

bool lb1_key_interpolation(int32_t g, int32_t keyCount, const int16_t* keyLevels, const int64_t* keyOffsets,
    const int16_t* keyPyramids, int64_t position, int16_t* value)
{
    // Both ends belong to the range. The keys must be in increasing order, and a single key
    // accepts only a value equal to it.
    if (keyCount < 1 || g < keyLevels[0] || g > keyLevels[keyCount - 1])
        return false;
    int32_t lo = 0, hi = 0;
    if (g == keyLevels[0]) {
        lo = hi = 0;
    } else if (g == keyLevels[keyCount - 1]) {
        lo = hi = keyCount - 1;
    } else {
        // The search ends at the last pair without testing it, because g is already known to lie
        // below the highest key.
        while (lo + 2 < keyCount && !(keyLevels[lo] <= g && g < keyLevels[lo + 1]))
            ++lo;
        hi = lo + 1;
    }
    const int32_t keyLo = keyLevels[lo], keyHi = keyLevels[hi];
    // Weight of the lower key. With keys 1000 and 2000 and g = 1250 it is 0.75, so coefficients 40
    // and 80 mix to 30 + 20 = 50. When g equals the first or last key, lo and hi are the same and
    // the weight 1 avoids a division by zero.
    const float a = keyHi == keyLo ? 1.0f : static_cast<float>(keyHi - g) / static_cast<float>(keyHi - keyLo);
    const float cLo = keyPyramids[keyOffsets[lo] + position];
    const float cHi = keyPyramids[keyOffsets[hi] + position];
    const float mixed = a * cLo + (1.0f - a) * cHi;
    *value = static_cast<int16_t>(
        std::clamp(std::trunc(mixed), -static_cast<float>(kLb1MapMax), static_cast<float>(kLb1MapMax)));
    return true;
}
