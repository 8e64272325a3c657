#include "engine/gradient/tm_gradient.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/gradient/tm_codes.h"
#include "engine/gradient/tm_pyramid_sizes.h"
#include "engine/gradient/tm_settings.h"
#include "engine/support/fan_out.h"
#include "engine/support/luminance.h"
#include "engine/support/scratch.h"
#include "engine/support/float_to_int.h"

namespace {

constexpr int32_t kMinImageSide = 10;
constexpr float kInvalidLog = -1.0e9f;  // an RGBE pixel without a value, until it gets the mean
constexpr float kInvalidBelow = -99999999.0f;
constexpr float kRunningMinStart = 1.0e9f, kRunningMaxStart = -1.0e9f;
constexpr float kMaxDifference = 100.0f;   // larger log differences (and divergences) count as 0
constexpr float kMinMagnitude = 0.00001f;  // magnitudes up to this get factor 0
constexpr int32_t kHistogramBins = 65536;
constexpr int32_t kAttenuationSharesPerWorker = 16;
constexpr int32_t kChunksPerWorker = 4;  // chunks of rows taken by whichever worker is free
constexpr int32_t kMaxKeyAdjustments = 40;
constexpr int32_t kKeyBinLow = 16384, kKeyBinHigh = 58983;
constexpr int32_t kFinestLevelsToTop = 5, kNarrowLevelsToTop = 4;
constexpr float kProgressLogLuminance = 0.06f, kProgressMagnitudes = 0.18f, kProgressFactors = 0.30f,
                kProgressCombined = 0.36f;

void report(progress_cb progress, float fraction)
{
    if (progress) {
        int reserved = 0;
        progress(&reserved, fraction);
    }
}

struct level {
    int32_t width, height;
    uint64_t offset;  // float index in the pyramid
    uint64_t size() const { return uint64_t(width) * uint64_t(height); }
};

// The levels the stage builds: level 0, then one per planned reduction while the width still
// shrinks toward the width after all of them.
struct pyramid_plan {
    level levels[kTmMaxLevels];
    int32_t count;
    uint64_t samples() const { return levels[count - 1].offset + levels[count - 1].size(); }
};

pyramid_plan plan_pyramid(int32_t width, int32_t height, int32_t reductions)
{
    int32_t finalWidth = width, finalHeight = height;
    tm_level_size(kGradientPyramidMinSide, reductions, &finalWidth, &finalHeight);
    pyramid_plan plan{};
    plan.levels[0] = {width, height, 0};
    plan.count = 1;
    while (plan.levels[plan.count - 1].width > finalWidth && plan.count < kTmMaxLevels) {
        level next = plan.levels[plan.count - 1];
        next.offset += next.size();
        tm_halve_while_at_least(kGradientPyramidMinSide, &next.width, &next.height);
        plan.levels[plan.count++] = next;
    }
    return plan;
}

// ---- Bands ---------------------------------------------------------------------------------------

// A level's rows split over the workers, for loops whose rows are independent of each other (or
// whose bands are handed copies of the rows a neighbouring band overwrites), so that the banding
// cannot change a result. Bands hold at least kTmMinBandSamples samples and kTmMinBandRows rows.

int32_t band_count(int32_t threads, int32_t width, int32_t rows)
{
    return engine_row_band_count(threads, width, rows, kTmMinBandRows, kTmMinBandSamples);
}

// body(band, first, last) for every band, on workers when there are two or more.
template <class Body>
void over_bands(int32_t bands, int32_t rows, Body&& body)
{
    engine_run_bands(bands,
        [&](int b) { body(b, engine_band_start(rows, bands, b), engine_band_start(rows, bands, b + 1)); });
}

// body(first, last) over all rows, banded when that is worth it.
template <class Body>
void over_rows(int32_t threads, int32_t width, int32_t rows, Body&& body)
{
    engine_over_rows(threads, width, rows, kTmMinBandRows, kTmMinBandSamples, body);
}

// ---- Gaussian pyramid ----------------------------------------------------------------------------

// Level pixel (i, j) from (2i, 2j) of the finer level under a 3x3 kernel renormalised at the border.
void reduce_rows(const float* fine, level f, float* coarse, level c, bool panorama, int32_t j0, int32_t j1)
{
    const int32_t w = f.width, h = f.height;
    auto at = [&](int32_t x, int32_t y) { return fine[size_t(y) * w + x]; };
    for (int32_t j = j0; j < j1; ++j) {
        int32_t y = 2 * j;
        bool top = y == 0, bottom = y == h - 1;
        for (int32_t i = 0; i < c.width; ++i) {
            int32_t x = 2 * i;
            bool left = x == 0, right = x == w - 1;
            float centre = at(x, y);
            double v;
            if ((left || right) && (top || bottom)) {
                v = 0.5 * centre + 0.25 * (at(left ? x + 1 : x - 1, y) + at(x, top ? y + 1 : y - 1));
            } else if (left || right) {
                int32_t in = left ? x + 1 : x - 1;
                if (panorama) {
                    int32_t l = left ? w - 1 : x - 1, r = right ? 0 : x + 1;
                    v = 0.25 * centre + 0.125 * (at(l, y) + at(r, y) + at(x, y - 1) + at(x, y + 1)) +
                        0.0625 * (at(l, y - 1) + at(r, y - 1) + at(l, y + 1) + at(r, y + 1));
                } else {
                    v = 0.33333 * centre + 0.166667 * (at(x, y - 1) + at(x, y + 1) + at(in, y)) +
                        (1.0 / 12) * (at(in, y - 1) + at(in, y + 1));
                }
            } else if (top || bottom) {
                int32_t in = top ? y + 1 : y - 1;
                if (panorama) {
                    // The missing row is stood in for by the row's first pixel and its middle one.
                    float first = at(0, y), middle = at(w / 2, y);
                    v = 0.25 * centre + 0.125 * (at(x - 1, y) + at(x + 1, y) + at(x, in) + first) +
                        0.0625 * (at(x - 1, in) + at(x + 1, in) + first + middle);
                } else {
                    v = 0.33333 * centre + 0.166667 * (at(x - 1, y) + at(x + 1, y) + at(x, in)) +
                        (1.0 / 12) * (at(x - 1, in) + at(x + 1, in));
                }
            } else {
                v = 0.25 * centre + 0.125 * (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) +
                    0.0625 * (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1));
            }
            coarse[size_t(j) * c.width + i] = float(v);
        }
    }
}

void reduce_level(const float* fine, level f, float* coarse, level c, bool panorama, int32_t threads = 0)
{
    over_rows(threads, c.width, c.height,
        [&](int32_t j0, int32_t j1) { reduce_rows(fine, f, coarse, c, panorama, j0, j1); });
}

// ---- Key statistics ------------------------------------------------------------------------------

struct histogram {
    const uint32_t* counts;
    uint64_t total;
    // First bin whose running count exceeds total * q; kHistogramBins when none does.
    int32_t quantile_bin(double q) const
    {
        uint64_t threshold = engine_trunc<uint64_t>(double(total) * q);
        uint64_t running = 0;
        for (int32_t b = 0; b < kHistogramBins; ++b) {
            running += counts[b];
            if (running > threshold)
                return b;
        }
        return kHistogramBins;
    }
};

// Rows of `width` samples (the last may be short) in bands of at least kHistogramBins samples; each
// band after the first counts into a histogram of its own, added in afterwards, so the counts do
// not depend on the banding.
void key_statistics(const float* logLuminance, uint64_t pixels, int32_t width, float whiteClip, tm_stats* stats,
    int32_t threads)
{
    const int32_t rows = static_cast<int32_t>((pixels + uint64_t(width) - 1) / uint64_t(width));
    const int32_t bands = static_cast<int32_t>(
        std::max<int64_t>(1, std::min<int64_t>(band_count(threads, width, rows), int64_t(pixels / kHistogramBins))));
    scratch<uint32_t> counts(size_t(kHistogramBins) * size_t(bands));
    if (!counts)
        return;
    double lo = std::log(double(stats->minLuminance));
    double hi = std::log(double(stats->maxOverMean * stats->meanLuminance));
    if (float(lo) < float(hi) && pixels > 0) {
        float scale = 65535.0f / float(hi - lo), low = float(lo);
        over_bands(bands, rows, [&](int b, int32_t y0, int32_t y1) {
            uint32_t* bins = counts.get() + size_t(b) * kHistogramBins;
            const uint64_t last = std::min(pixels, uint64_t(y1) * uint64_t(width));
            for (uint64_t p = uint64_t(y0) * uint64_t(width); p < last; ++p) {
                float bin = scale * (logLuminance[p] - low);
                bin = bin > 0 ? std::min(bin, float(kHistogramBins - 1)) : 0.0f;  // NaN lands in bin 0
                ++bins[size_t(bin)];
            }
        });
        for (int32_t b = 1; b < bands; ++b)
            for (size_t bin = 0; bin < size_t(kHistogramBins); ++bin)
                counts[bin] += counts[size_t(b) * kHistogramBins + bin];
    }
    histogram hist{counts.get(), pixels};
    double key = 0.5;
    for (int32_t adjustments = 0;; ++adjustments) {
        int32_t bin = hist.quantile_bin(key);
        if (adjustments == kMaxKeyAdjustments || (bin < kKeyBinHigh && bin >= kKeyBinLow))
            break;
        key *= bin >= kKeyBinHigh ? 0.99 : 1.01;
    }
    float step = float((hi - lo) / kHistogramBins);
    auto value_at = [&](double q) { return float(double(step) * hist.quantile_bin(q) + lo); };
    stats->logKey = value_at(key);
    stats->logKeyLow = value_at(key / 2);
    stats->logKeyHigh = value_at(1 - (1 - key) / 2);
    stats->logWhite = value_at((100 - double(whiteClip)) / 100);
}

// ---- Attenuation ---------------------------------------------------------------------------------

// Gradient magnitudes s * |grad H| of rows y0 .. y1-1 of one level, in place, with copies of the
// rows still needed; a band after the first is handed the original of row y0-1 (rowAbove), and one
// before the last the original of row y1 (rowBelow), since other bands overwrite them.
void gradient_rows(float* plane, level l, float s, bool panorama, int32_t y0, int32_t y1, const float* rowAbove,
    const float* rowBelow, float* above, float* here)
{
    const int32_t w = l.width, h = l.height;
    auto difference = [](float a, float b) {
        float d = a - b;
        return d > kMaxDifference || d < -kMaxDifference ? 0.0f : d;
    };
    if (y0 > 0)
        std::memcpy(above, rowAbove, sizeof(float) * size_t(w));
    for (int32_t y = y0; y < y1; ++y) {
        float* row = plane + size_t(y) * w;
        std::memcpy(here, row, sizeof(float) * size_t(w));
        const float* up = y > 0 ? above : here;
        const float* down = y < h - 1 ? (y == y1 - 1 ? rowBelow : row + w) : here;
        bool wraps = panorama && y > 0 && y < h - 1;
        for (int32_t x = 0; x < w; ++x) {
            float left = x > 0 ? here[x - 1] : here[wraps ? w - 1 : x];
            float right = x < w - 1 ? here[x + 1] : here[wraps ? 0 : x];
            float upper = (y == 0 && panorama && x > 0 && x < w - 1) ? here[w / 2] : up[x];
            float gx = difference(right, left), gy = difference(down[x], upper);
            float squares = gx * gx + gy * gy;
            row[x] = float(s * std::sqrt(double(squares)));
        }
        std::swap(above, here);
    }
}

// A level whose gradient magnitudes are made in place: its plane and its scale.
struct magnitude_job {
    float* plane;
    level l;
    float s;
};

// The bands of the jobs' levels, `total` in all, to workers that take them in turn; `copies` holds
// the originals of the rows at each band's edges, then each worker's two working rows, all
// `widest` samples long.
void magnitudes_in_bands(const magnitude_job* jobs, int32_t count, const int32_t* bands, int32_t total, int32_t workers,
    int32_t widest, float* copies, bool panorama)
{
    struct rows_of_band {
        int32_t first, end;
    };
    auto copy = [&](int32_t row) { return copies + size_t(row) * size_t(widest); };
    auto span = [&](int32_t j, int32_t b) {
        const int32_t h = jobs[j].l.height;
        return rows_of_band{engine_band_start(h, bands[j], b), engine_band_start(h, bands[j], b + 1)};
    };
    for (int32_t j = 0, t = 0; j < count; ++j)
        for (int32_t b = 0; b < bands[j]; ++b, ++t) {
            const int32_t w = jobs[j].l.width;
            const rows_of_band rows = span(j, b);
            if (rows.first > 0)
                std::memcpy(copy(2 * t), jobs[j].plane + size_t(rows.first - 1) * w, sizeof(float) * size_t(w));
            if (rows.end < jobs[j].l.height)
                std::memcpy(copy(2 * t + 1), jobs[j].plane + size_t(rows.end) * w, sizeof(float) * size_t(w));
        }
    std::atomic<int32_t> nextBand{0};
    engine_run_bands(workers, [&](int worker) {
        float* working = copy(2 * total + 2 * worker);
        int32_t j = 0, base = 0;  // the job of the band last taken, and that job's first band
        for (int32_t t; (t = nextBand.fetch_add(1, std::memory_order_relaxed)) < total;) {
            for (; t >= base + bands[j]; ++j)
                base += bands[j];
            const rows_of_band rows = span(j, t - base);
            gradient_rows(jobs[j].plane, jobs[j].l, jobs[j].s, panorama, rows.first, rows.end, copy(2 * t),
                copy(2 * t + 1), working, working + widest);
        }
    });
}

// The jobs' levels in one fan-out of all their bands, so that the workers go on to the next level
// without waiting for a level's last band and the small levels take no fan-out of their own.
// Serially when there are no workers, nothing to band or no memory, which gives the same result.
void gradient_magnitudes(const magnitude_job* jobs, int32_t count, bool panorama, float* above, float* here,
    int32_t threads)
{
    int32_t bands[kTmMaxLevels + 1], total = 0, widest = 0;
    for (int32_t j = 0; j < count; ++j) {
        bands[j] = std::max(1, band_count(threads, jobs[j].l.width, jobs[j].l.height));
        total += bands[j];
        widest = std::max(widest, jobs[j].l.width);
    }
    const int32_t workers = std::min(engine_worker_count(threads), total);
    if (workers >= 2 && total > count) {
        scratch<float> copies((2 * size_t(total) + 2 * size_t(workers)) * size_t(widest));
        if (copies) {
            magnitudes_in_bands(jobs, count, bands, total, workers, widest, copies.get(), panorama);
            return;
        }
    }
    for (int32_t j = 0; j < count; ++j)
        gradient_rows(jobs[j].plane, jobs[j].l, jobs[j].s, panorama, 0, jobs[j].l.height, nullptr, nullptr, above,
            here);
}

void gradient_magnitudes(float* plane, level l, float s, bool panorama, float* above, float* here, int32_t threads = 0)
{
    const magnitude_job job{plane, l, s};
    gradient_magnitudes(&job, 1, panorama, above, here, threads);
}

// ---- Combination ------------------------------------------------------------------

// Coarse factor at fine pixel (r, c): the coarse pixel, or the mean with its right and lower
// neighbours where the fine pixel lies between them; panoramas wrap the right neighbour.
float expanded_factor(const float* coarse, level cl, int32_t r, int32_t c, bool panorama)
{
    int32_t cr = r / 2, cc = c / 2;
    bool wantRight = c % 2 == 1, wantBelow = r % 2 == 1;
    int32_t right = cc + 1 < cl.width ? cc + 1 : (panorama ? 0 : -1);
    bool hasBelow = cr + 1 < cl.height;
    auto at = [&](int32_t y, int32_t x) { return coarse[size_t(y) * cl.width + x]; };
    float sum = at(cr, cc);
    int n = 1;
    if (wantRight && right >= 0)
        sum += at(cr, right), ++n;
    if (wantBelow && hasBelow) {
        sum += at(cr + 1, cc), ++n;
        if (wantRight && right >= 0)
            sum += at(cr + 1, right), ++n;
    }
    return n == 1 ? sum : n == 2 ? sum * 0.5f : n == 4 ? sum * 0.25f : sum / float(n);
}

// out = factors * expanded coarse factors over rows r0 .. r1-1; out may be factors itself.
void combine_rows(const float* factors, level fl, const float* coarse, level cl, bool panorama, float* out, int32_t r0,
    int32_t r1)
{
    for (int32_t r = r0; r < r1; ++r)
        for (int32_t c = 0; c < fl.width; ++c) {
            size_t p = size_t(r) * fl.width + c;
            out[p] = factors[p] * expanded_factor(coarse, cl, r, c, panorama);
        }
}

void combine_level(const float* factors, level fl, const float* coarse, level cl, bool panorama, float* out,
    int32_t threads = 0)
{
    over_rows(threads, fl.width, fl.height,
        [&](int32_t r0, int32_t r1) { combine_rows(factors, fl, coarse, cl, panorama, out, r0, r1); });
}

// The combined factors of the next coarser level, for a level combined as its factors are made.
struct coarser_factors {
    const float* plane;
    level l;
    bool panorama;
};

// phi = ((Lc + g) / a)^e for g above the noise floor, else 0, over samples first .. end-1.
void attenuate_samples(float* g, size_t first, size_t end, float a, float exponent, float lc)
{
    for (size_t p = first; p < end; ++p)
        g[p] = g[p] > kMinMagnitude ? float(std::pow(double((lc + g[p]) / a), double(exponent))) : 0.0f;
}

// A level's mean magnitude, its samples summed in order.
float level_mean(const float* planes, level l)
{
    const float* g = planes + l.offset;
    float sum = 0;
    for (uint64_t p = 0; p < l.size(); ++p)
        sum += g[p];
    return sum / float(l.size());
}

// One level's attenuation: its factors, the terms of the power and the shares of rows it goes out
// in. With `coarser`, each share is also combined with the coarser level's factors while it is
// still in the processor's cache.
struct attenuation_job {
    float* factors;
    level l;
    float a, exponent, lc;
    const coarser_factors* coarser;
    int32_t shares;

    // Share k, the last share (which also takes the rows left over) first, so that the work ends on
    // small shares.
    void run_share(int32_t k) const
    {
        int32_t first = 0, count = l.height;
        if (shares > 1)
            tm_attenuation_band(l.height, shares, shares - 1 - k, &first, &count);
        attenuate_samples(factors, size_t(first) * size_t(l.width), size_t(first + count) * size_t(l.width), a,
            exponent, lc);
        if (coarser)
            combine_rows(factors, l, coarser->plane, coarser->l, coarser->panorama, factors, first, first + count);
    }
};

// The job for a level with gradients (a > 0): in many more shares than workers, each share to
// whichever worker is free, since samples without a gradient take no power and one equal band per
// worker would take unequal times; in one share when the level is small or there are no workers.
attenuation_job attenuation_of(float* planes, level l, float mean, const tm_attenuation_params& params, int32_t workers,
    const coarser_factors* coarser)
{
    const bool banded = l.size() >= uint64_t(kTmMinParallelSamples) && workers >= 2;
    return {planes + l.offset, l, float(params.aScale * mean), float(params.exponent), params.lcFactor * mean, coarser,
        banded ? std::min(kAttenuationSharesPerWorker * workers, l.height) : 1};
}

// The jobs' shares in one fan-out, job by job.
void run_attenuation(const attenuation_job* jobs, int32_t count, int32_t workers)
{
    int32_t total = 0;
    for (int32_t j = 0; j < count; ++j)
        total += jobs[j].shares;
    std::atomic<int32_t> nextShare{0};
    engine_run_bands(std::min(std::max(workers, 1), total), [&](int) {
        int32_t j = 0, base = 0;  // the job of the share last taken, and that job's first share
        for (int32_t t; (t = nextShare.fetch_add(1, std::memory_order_relaxed)) < total;) {
            for (; t >= base + jobs[j].shares; ++j)
                base += jobs[j].shares;
            jobs[j].run_share(t - base);
        }
    });
}

void attenuate_level(float* planes, level l, float mean, const tm_attenuation_params& params, int32_t threadCount,
    const coarser_factors* coarser = nullptr)
{
    const attenuation_job job = attenuation_of(planes, l, mean, params, engine_worker_count(threadCount), coarser);
    if (!(job.a > 0)) {  // a level without gradients keeps its zeros
        if (coarser)
            combine_level(job.factors, l, coarser->plane, coarser->l, coarser->panorama, job.factors, threadCount);
        return;
    }
    run_attenuation(&job, 1, engine_worker_count(threadCount));
}

// Levels first .. plan.count-1 with their means, in one fan-out from the largest level down: a
// fan-out each left the workers idle at each level's last shares, and the small levels each had
// one worker.
void attenuate_levels(float* planes, const pyramid_plan& plan, int32_t first, const float* means,
    const tm_attenuation_params& params, int32_t threadCount)
{
    attenuation_job jobs[kTmMaxLevels];
    int32_t count = 0;
    for (int32_t k = first; k < plan.count; ++k) {
        const attenuation_job job =
            attenuation_of(planes, plan.levels[k], means[k], params, engine_worker_count(threadCount), nullptr);
        if (job.a > 0)
            jobs[count++] = job;
    }
    run_attenuation(jobs, count, engine_worker_count(threadCount));
}

// ---- Divergence ------------------------------------------------------------------------------------

// Source of a level's log-luminance rows: the pyramid copy in memory, or the temporary file.
struct log_rows {
    const float* memory;
    FILE* file;
    int32_t width;
    bool variable;
    float* buffers[3];
    int32_t loaded = 0;  // rows read from the file so far

    int32_t read_row(int32_t y)
    {
        size_t got = std::fread(buffers[y % 3], sizeof(float), size_t(width), file);
        if (got == size_t(width)) {
            ++loaded;
            return 0;
        }
        if (y < 2) {
            if (variable)
                std::printf("can not read temporary file at 0 - returned %d instead of 4\n", int(got));
            else
                std::printf("can not read temporary file at 0 - returned %zu instead of 4\n", got);
        } else {
            size_t at = size_t(y) * width * sizeof(float);
            if (variable)
                std::printf("can not read temporary file at %d - returned %d instead of 4\n", int(at), int(got));
            else
                std::printf("can not read temporary file at %zu - returned %d instead of 4\n", at, int(got));
        }
        return kTmFileShort;
    }
    // Makes rows y and y + 1 (when it exists) available.
    int32_t prepare(int32_t y, int32_t height)
    {
        if (!file)
            return 0;
        for (int32_t r = loaded; r <= std::min(y + 1, height - 1); ++r)
            if (read_row(r) < 0)
                return kTmFileShort;
        return 0;
    }
    const float* row(int32_t y) const { return file ? buffers[y % 3] : memory + size_t(y) * width; }
};

// div = Phi dH across each of the four sides, with no flux across the border; written over Phi,
// rows y0 .. y1-1; a band after the first is handed the original of Phi's row y0-1 (rowAbove).
int32_t divergence_rows(float* phi, level l, log_rows& H, bool clamp, int32_t y0, int32_t y1, const float* rowAbove,
    float* phiAbove, float* phiHere)
{
    const int32_t w = l.width, h = l.height;
    if (y0 > 0)
        std::memcpy(phiAbove, rowAbove, sizeof(float) * size_t(w));
    for (int32_t y = y0; y < y1; ++y) {
        if (H.prepare(y, h) < 0)
            return kTmFileShort;
        float* row = phi + size_t(y) * w;
        std::memcpy(phiHere, row, sizeof(float) * size_t(w));
        const float* hu = y > 0 ? H.row(y - 1) : nullptr;
        const float* hc = H.row(y);
        const float* hd = y < h - 1 ? H.row(y + 1) : nullptr;
        for (int32_t x = 0; x < w; ++x) {
            float d = 0;
            if (x + 1 < w)
                d += phiHere[x] * (hc[x + 1] - hc[x]);
            if (x > 0)
                d -= phiHere[x - 1] * (hc[x] - hc[x - 1]);
            if (hd)
                d += phiHere[x] * (hd[x] - hc[x]);
            if (hu)
                d -= phiAbove[x] * (hc[x] - hu[x]);
            if (clamp && (d > kMaxDifference || d < -kMaxDifference))
                d = 0;
            row[x] = d;
        }
        std::swap(phiAbove, phiHere);
    }
    return 0;
}

// Banded only when the log luminance is in memory: its rows are then only read.
int32_t divergence(float* phi, level l, log_rows& H, bool clamp, float* phiAbove, float* phiHere, int32_t threads = 0)
{
    const int32_t w = l.width, h = l.height;
    const int32_t bands = H.file ? 0 : band_count(threads, w, h);
    if (bands < 2)
        return divergence_rows(phi, l, H, clamp, 0, h, nullptr, phiAbove, phiHere);
    // The rows in more chunks than workers, each chunk to whichever worker is free, so that a worker
    // that starts late holds up no rows of its own. Each chunk is handed the original of the row
    // above it; each worker has its two working rows.
    const int32_t chunks = std::min(kChunksPerWorker * bands, h / kTmMinBandRows);
    scratch<float> copies((size_t(chunks) + 2 * size_t(bands)) * size_t(w));
    if (!copies)
        return divergence_rows(phi, l, H, clamp, 0, h, nullptr, phiAbove, phiHere);
    auto row_above = [&](int32_t c) { return copies.get() + size_t(c) * w; };
    for (int32_t c = 1; c < chunks; ++c)
        std::memcpy(row_above(c), phi + size_t(engine_band_start(h, chunks, c) - 1) * w, sizeof(float) * size_t(w));
    std::atomic<int32_t> nextChunk{0};
    engine_run_bands(bands, [&](int b) {
        float* working = row_above(chunks) + 2 * size_t(b) * w;
        for (int32_t c; (c = nextChunk.fetch_add(1, std::memory_order_relaxed)) < chunks;)
            divergence_rows(phi, l, H, clamp, engine_band_start(h, chunks, c), engine_band_start(h, chunks, c + 1),
                row_above(c), working, working + w);
    });
    return 0;
}

// The pyramid's samples from `from` to `to`, in bands of rows `width` samples long when the two
// areas are apart.
void copy_pyramid(void* to, const float* from, uint64_t samples, int32_t width, int32_t threads)
{
    const size_t bytes = samples * sizeof(float);
    auto* target = static_cast<uint8_t*>(to);
    const auto* source = reinterpret_cast<const uint8_t*>(from);
    if (!(target + bytes <= source || source + bytes <= target)) {
        std::memmove(to, from, bytes);
        return;
    }
    const size_t rowBytes = size_t(width) * sizeof(float);
    const int32_t rows = static_cast<int32_t>((samples + uint64_t(width) - 1) / uint64_t(width));
    over_rows(threads, width, rows, [&](int32_t y0, int32_t y1) {
        const size_t first = size_t(y0) * rowBytes, last = std::min(bytes, size_t(y1) * rowBytes);
        std::memcpy(target + first, source + first, last - first);
    });
}

// What the luminance statistics are made from: the sum of the log luminance (in pixel order), the
// pixels it counts and its extremes.
struct log_totals {
    double sum;
    uint64_t count;
    float lowest, highest;
    bool summed;
};

void write_luminance_statistics(const log_totals& t, tm_stats* stats)
{
    if (t.count > 0)
        stats->meanLuminance = float(std::exp(t.sum / double(float(t.count))));
    if (stats->meanLuminance > 0)
        stats->maxOverMean = float(std::exp(double(t.highest)) / double(stats->meanLuminance));
    stats->minLuminance = float(std::exp(double(t.lowest)));
}

// The three luminance statistics of a plane that already holds log luminance (float input).
void plane_statistics(const float* H, uint64_t pixels, tm_stats* stats)
{
    log_totals totals{0, pixels, kRunningMinStart, kRunningMaxStart, true};
    for (uint64_t p = 0; p < pixels; ++p) {
        totals.sum += H[p];
        totals.lowest = std::min(totals.lowest, H[p]);
        totals.highest = std::max(totals.highest, H[p]);
    }
    write_luminance_statistics(totals, stats);
}

// The sum of rows x columns samples, rows rowLength apart, in pixel order.
double sum_rows(const float* plane, int32_t rowLength, int32_t columns, int32_t rows)
{
    double sum = 0;
    for (int32_t y = 0; y < rows; ++y) {
        const float* row = plane + size_t(rowLength) * y;
        for (int32_t x = 0; x < columns; ++x)
            sum += row[x];
    }
    return sum;
}

// The smallest and largest of a row's samples as a running minimum and maximum in pixel order
// would find them; such extremes of consecutive rows combine the same way.
void row_extremes(const float* row, int32_t columns, float* low, float* high)
{
    float lowest = kRunningMinStart, highest = kRunningMaxStart;
    for (int32_t x = 0; x < columns; ++x) {
        lowest = std::min(lowest, row[x]);
        highest = std::max(highest, row[x]);
    }
    *low = lowest, *high = highest;
}

// The log-luminance plane of tm_log_luminance and what its statistics are made from. With
// leaveSum, the banded route leaves the in-order sum to the caller (totals->summed stays false).
int32_t log_luminance(int32_t mode, int32_t samplesPerPixel, int32_t planeWidth, int32_t rowStride, int32_t columns,
    int32_t rows, int32_t outRowLength, int32_t outRows, const float* exponentTable, const float* linTable,
    const void* input, float* output, int32_t blueFirst, int32_t threads, bool leaveSum, log_totals* totals)
{
    if (columns < kMinImageSide || rows < kMinImageSide)
        return kTmBadImage;
    const bool rgbe = mode == kGradientRgbe;
    const int32_t bytesPerSample = rgbe ? 1 : mode == kGradient16Bit ? 2 : 1;
    const size_t rowBytes = rgbe ? 4 * size_t(planeWidth) : size_t(rowStride) * bytesPerSample;
    const size_t usedBytes = rgbe ? rowBytes : size_t(columns) * samplesPerPixel * bytesPerSample;
    scratch<uint8_t> copy(usedBytes);  // the output may lie over the input (temporary-file mode)
    if (!copy)
        return kTmNoMemory;

    const int32_t redAt = blueFirst ? samplesPerPixel - 1 : 0, blueAt = blueFirst ? 0 : samplesPerPixel - 1;
    const int32_t greenAt = (samplesPerPixel - 1) / 2;
    const double d = mode == kGradient16Bit ? 65535.0 : 255.0;
    const float floor = float(d * std::pow(1.0 / d, kDisplayGamma));
    double sum = 0;
    uint64_t count = 0;
    float lowest = kRunningMinStart, highest = kRunningMaxStart;

    // Interleaved input clear of the output: the logarithms and extremes by bands, then the sum.
    const uint8_t* inputStart = static_cast<const uint8_t*>(input);
    const uint8_t* inputEnd = inputStart + rowBytes * size_t(rows - 1) + usedBytes;
    const uint8_t* outputStart = reinterpret_cast<const uint8_t*>(output);
    const uint8_t* outputEnd = reinterpret_cast<const uint8_t*>(output + size_t(outRowLength) * rows);
    const bool apart = inputEnd <= outputStart || outputEnd <= inputStart;
    const int32_t bands = rgbe || !apart ? 0 : band_count(threads, columns, rows);
    if (bands >= 2) {
        // The rows in more chunks than workers, each chunk to whichever worker is free, so that a
        // worker that starts late holds up no rows of its own; each chunk keeps its extremes.
        const int32_t chunks = std::min(kChunksPerWorker * bands, rows);
        float lows[kChunksPerWorker * kMaxWorkers], highs[kChunksPerWorker * kMaxWorkers];
        auto log_chunk = [&](int32_t c, int32_t y0, int32_t y1) {
            lows[c] = kRunningMinStart, highs[c] = kRunningMaxStart;
            for (int32_t y = y0; y < y1; ++y) {
                const uint8_t* row = inputStart + rowBytes * y;
                float* out = output + size_t(outRowLength) * y;
                for (int32_t x = 0; x < columns; ++x) {
                    size_t p = size_t(x) * samplesPerPixel;
                    auto sample = [&](int32_t at) -> uint32_t {
                        return mode == kGradient16Bit ? reinterpret_cast<const uint16_t*>(row)[p + at] : row[p + at];
                    };
                    float Y = linTable[sample(redAt)] * kLumaRed + linTable[sample(greenAt)] * kLumaGreen +
                        linTable[sample(blueAt)] * kLumaBlue;
                    out[x] = std::log(Y < floor ? floor : Y);
                }
                for (int32_t x = columns; x < outRowLength; ++x)
                    out[x] = out[columns - 1];
                float low, high;  // taken while the row is in cache
                row_extremes(out, columns, &low, &high);
                lows[c] = std::min(lows[c], low);
                highs[c] = std::max(highs[c], high);
            }
        };
        std::atomic<int32_t> nextChunk{0};
        engine_run_bands(bands, [&](int) {
            for (int32_t c = nextChunk.fetch_add(1, std::memory_order_relaxed); c < chunks;
                 c = nextChunk.fetch_add(1, std::memory_order_relaxed))
                log_chunk(c, engine_band_start(rows, chunks, c), engine_band_start(rows, chunks, c + 1));
        });
        // The extremes combine exactly in chunk order; only the sum needs every row in order.
        for (int32_t c = 0; c < chunks; ++c) {
            lowest = std::min(lowest, lows[c]);
            highest = std::max(highest, highs[c]);
        }
        count = uint64_t(columns) * uint64_t(rows);
        if (!leaveSum)
            sum = sum_rows(output, outRowLength, columns, rows);
    }

    for (int32_t y = 0; y < (bands >= 2 ? 0 : rows); ++y) {
        std::memcpy(copy.get(), static_cast<const uint8_t*>(input) + rowBytes * y, usedBytes);
        float* out = output + size_t(outRowLength) * y;
        for (int32_t x = 0; x < columns; ++x) {
            float H;
            if (rgbe) {
                const uint8_t* row = copy.get();
                uint8_t e = row[3 * size_t(planeWidth) + x];
                float Y =
                    row[x] * kLumaRed + row[planeWidth + x] * kLumaGreen + row[2 * size_t(planeWidth) + x] * kLumaBlue;
                if (e == 0 || !(Y > 0)) {
                    out[x] = kInvalidLog;
                    continue;
                }
                H = std::log(Y * exponentTable[e]);
            } else {
                size_t p = size_t(x) * samplesPerPixel;
                auto sample = [&](int32_t at) -> uint32_t {
                    return mode == kGradient16Bit ? reinterpret_cast<const uint16_t*>(copy.get())[p + at]
                                                  : copy[p + at];
                };
                float Y = linTable[sample(redAt)] * kLumaRed + linTable[sample(greenAt)] * kLumaGreen +
                    linTable[sample(blueAt)] * kLumaBlue;
                H = std::log(Y < floor ? floor : Y);
            }
            out[x] = H;
            sum += H;
            ++count;
            lowest = std::min(lowest, H);
            highest = std::max(highest, H);
        }
        for (int32_t x = columns; x < outRowLength; ++x)
            out[x] = out[columns - 1];
    }
    for (int32_t y = rows; y < outRows; ++y)
        std::memcpy(output + size_t(outRowLength) * y, output + size_t(outRowLength) * (rows - 1),
            sizeof(float) * size_t(outRowLength));

    if (rgbe) {
        float stand_in = count > 0 ? float(sum / double(float(count))) : lowest;
        for (size_t p = 0; p < size_t(outRowLength) * outRows; ++p)
            if (output[p] < kInvalidBelow)
                output[p] = stand_in;
    }
    *totals = {sum, count, lowest, highest, bands < 2 || !leaveSum};
    return outRows;
}

struct stage_setup {
    bool tempFiles, panorama;
    int32_t threads;
};

// build_factors when the log luminance went by bands and left its sum (so threads >= 2, no
// temporary files): the two in-order sums of the stage, of the log luminance and of level 0's
// magnitudes, each take one worker while the work that does not need them goes on beside them on
// the others. The first, and the statistics that follow from it (needed only after the stage),
// run from the kept copy beside all of the attenuation.
// With `combine` each level's factors are also combined with the coarser ones, level 0's as they
// are made (the fixed depth's next step).
int32_t overlapped_factors(void* input, float* output, const pyramid_plan& plan, const stage_setup& setup,
    const tm_attenuation_params& params, float whiteClip, log_totals& totals, tm_stats* stats, progress_cb progress,
    float* rows, bool combine)
{
    const level top = plan.levels[0];
    const int32_t w = top.width;
    const int32_t others = std::max(1, setup.threads - 1), rest = std::max(1, setup.threads - 2);
    for (int32_t k = 1; k < plan.count; ++k)
        reduce_level(output + plan.levels[k - 1].offset, plan.levels[k - 1], output + plan.levels[k].offset,
            plan.levels[k], setup.panorama, setup.threads);
    copy_pyramid(input, output, plan.samples(), w, setup.threads);
    report(progress, kProgressLogLuminance);

    // From here level 0 of `output` becomes magnitudes; the statistics read the kept copy.
    engine_run_bands(2, [&](int lane) {
        if (lane == 0) {
            const float* kept = static_cast<const float*>(input);
            totals.sum = sum_rows(kept, w, w, top.height);
            write_luminance_statistics(totals, stats);
            key_statistics(kept, top.size(), w, whiteClip, stats, 1);
            return;
        }
        gradient_magnitudes(output, top, 0.5f, setup.panorama, rows, rows + w, others);
        report(progress, kProgressMagnitudes);
        float topMean = 0;
        engine_run_bands(2, [&](int part) {
            if (part == 0) {
                topMean = level_mean(output, top);
                return;
            }
            // The other levels' magnitudes, then their in-order sums side by side, a worker each (one
            // after another they would leave the other workers idle as long), then their factors.
            magnitude_job jobs[kTmMaxLevels];
            float s = 0.25f;
            for (int32_t k = 1; k < plan.count; ++k, s *= 0.5f)
                jobs[k - 1] = {output + plan.levels[k].offset, plan.levels[k], s};
            gradient_magnitudes(jobs, plan.count - 1, setup.panorama, rows, rows + w, rest);
            float means[kTmMaxLevels] = {};
            const int32_t summers = std::min(plan.count - 1, kMaxWorkers);
            engine_run_bands(summers, [&](int b) {
                for (int32_t k = 1 + b; k < plan.count; k += summers)
                    means[k] = level_mean(output, plan.levels[k]);
            });
            attenuate_levels(output, plan, 1, means, params, rest);
            for (int32_t k = plan.count - 2; combine && k >= 1; --k)
                combine_level(output + plan.levels[k].offset, plan.levels[k], output + plan.levels[k + 1].offset,
                    plan.levels[k + 1], setup.panorama, output + plan.levels[k].offset, rest);
        });
        const coarser_factors coarser{output + plan.levels[1].offset, plan.levels[1], setup.panorama};
        attenuate_level(output, top, topMean, params, others, combine && plan.count > 1 ? &coarser : nullptr);
        report(progress, kProgressFactors);
    });
    return 1;
}

// Steps shared by both depths: log luminance, the Gaussian pyramid, the key statistics, the kept
// copy of the pyramid and the attenuation factors of every level. Given `combined`, it may also
// combine every level's factors with the coarser ones, and then sets *combined.
int32_t build_factors(int32_t mode, const image_desc* desc, const tone_settings* settings, tm_stats* stats,
    const float* exponentTable, const float* linTable, const optimParam* options, progress_cb progress, void* input,
    float* output, const pyramid_plan& plan, const stage_setup& setup, bool* combined = nullptr)
{
    const int32_t w = desc->width, h = desc->height;
    if (setup.tempFiles && mode != kGradientRgbe)
        return kTmBadImage;
    if (w < kMinImageSide || h < kMinImageSide)
        return kTmBadImage;
    log_totals totals{0, 0, kRunningMinStart, kRunningMaxStart, true};
    if (mode < 0) {
        plane_statistics(output, plan.levels[0].size(), stats);
    } else {
        int32_t rows = log_luminance(mode, desc->channels, w, desc->outStride, w, h, w, h, exponentTable, linTable,
            input, output, desc->bgr, setup.threads, !setup.tempFiles, &totals);
        if (rows < 0)
            return rows;
    }
    const tm_attenuation_params params = tm_attenuation_params_from(settings);
    const float whiteClip = (*settings)[tm_slot::WhiteClip];
    if (!totals.summed) {
        scratch<float> rows(2 * size_t(w));
        if (!rows)
            return kTmNoMemory;
        if (combined)
            *combined = true;
        return overlapped_factors(input, output, plan, setup, params, whiteClip, totals, stats, progress, rows.get(),
            combined != nullptr);
    }
    if (mode >= 0)
        write_luminance_statistics(totals, stats);

    for (int32_t k = 1; k < plan.count; ++k)
        reduce_level(output + plan.levels[k - 1].offset, plan.levels[k - 1], output + plan.levels[k].offset,
            plan.levels[k], setup.panorama, setup.threads);
    key_statistics(output, plan.levels[0].size(), w, whiteClip, stats, setup.threads);

    size_t bytes = plan.samples() * sizeof(float);
    if (!setup.tempFiles) {
        copy_pyramid(input, output, plan.samples(), w, setup.threads);
    } else {
        FILE* file = options->tempPath2 ? std::fopen(options->tempPath2, "wb") : nullptr;
        if (!file) {
            std::printf("can not open temporary file\n");
            return kTmFileOpen;
        }
        size_t written = std::fwrite(output, 1, bytes, file);
        std::fclose(file);
        if (written != bytes) {
            std::printf("could not write to temporary file\n");
            return kTmFileShort;
        }
    }
    report(progress, kProgressLogLuminance);

    scratch<float> rows(2 * size_t(w));
    if (!rows)
        return kTmNoMemory;
    float s = 0.5f;
    for (int32_t k = 0; k < plan.count; ++k, s *= 0.5f) {
        gradient_magnitudes(output + plan.levels[k].offset, plan.levels[k], s, setup.panorama, rows.get(),
            rows.get() + w, setup.threads);
        if (k == 0)
            report(progress, kProgressMagnitudes);
        attenuate_level(output, plan.levels[k], level_mean(output, plan.levels[k]), params, setup.threads);
        if (k == 0)
            report(progress, kProgressFactors);
    }
    return 1;
}

stage_setup setup_of(const tone_settings* settings, const optimParam* options)
{
    bool tempFiles = options->useTempFiles != 0;
    return {tempFiles, engine_trunc<int32_t>((*settings)[tm_slot::IsPano360]) != 0,
        tempFiles ? 0 : options->threadCount};
}

// Opens the kept log-luminance pyramid for reading in temporary-file mode.
FILE* open_kept_pyramid(const optimParam* options)
{
    FILE* file = options->tempPath2 ? std::fopen(options->tempPath2, "rb") : nullptr;
    if (!file)
        std::printf("can not open temporary file\n");
    return file;
}

}  // namespace

void tm_gaussian_reduce(const float* fine, int32_t width, int32_t height, int32_t panorama, float* coarse)
{
    level f{width, height, 0}, c = f;
    tm_halve_while_at_least(kGradientPyramidMinSide, &c.width, &c.height);
    reduce_level(fine, f, coarse, c, panorama != 0);
}

void tm_gradient_magnitudes(float* plane, int32_t width, int32_t height, float s, int32_t panorama, float* rowCopies)
{
    gradient_magnitudes(plane, {width, height, 0}, s, panorama != 0, rowCopies, rowCopies + width);
}

void tm_key_statistics(const float* logLuminance, uint64_t pixels, float whiteClip, tm_stats* stats)
{
    key_statistics(logLuminance, pixels,
        static_cast<int32_t>(std::min<uint64_t>(std::max<uint64_t>(pixels, 1), INT32_MAX)), whiteClip, stats, 1);
}

void tm_divergence(float* phi, int32_t width, int32_t height, const float* logLuminance, int32_t clamp,
    float* rowCopies)
{
    log_rows H{logLuminance, nullptr, width, false, {}};
    divergence(phi, {width, height, 0}, H, clamp != 0, rowCopies, rowCopies + width);
}

tm_attenuation_params tm_attenuation_params_from(const tone_settings* settings)
{
    const float luminosity = (*settings)[tm_slot::Luminosity];
    const float microcontrast = (*settings)[tm_slot::Microcontrast];
    const float microsmoothing = (*settings)[tm_slot::Microsmoothing];
    float f = float(double(luminosity + 10.0f) * 0.6 + 1.0);
    double x = microcontrast <= 2 ? double(microcontrast) / 2.5 : (double(microcontrast) - 2) * 0.125 + 0.8;
    float lc =
        microsmoothing > 11 ? float((double(microsmoothing) - 11) / 10 + 0.7333) : float(double(microsmoothing) / 15);
    return {-double(f) / 100, lc, 0.1 * std::pow(2.0, x)};
}

void tm_attenuation_band(int32_t rows, int32_t workers, int32_t worker, int32_t* first, int32_t* count)
{
    int32_t share = rows / workers;
    *first = worker * share;
    *count = worker == workers - 1 ? rows - *first : share;
}

int32_t tm_log_luminance(int32_t mode, int32_t samplesPerPixel, int32_t planeWidth, int32_t rowStride, int32_t columns,
    int32_t rows, int32_t outRowLength, int32_t outRows, tm_stats* stats, const float* exponentTable,
    const float* linTable, const void* input, float* output, int32_t blueFirst, int32_t threads)
{
    if (mode < 0)
        return 1;
    log_totals totals{};
    const int32_t written = log_luminance(mode, samplesPerPixel, planeWidth, rowStride, columns, rows, outRowLength,
        outRows, exponentTable, linTable, input, output, blueFirst, threads, false, &totals);
    if (written > 0)
        write_luminance_statistics(totals, stats);
    return written;
}

int32_t tm_gradient_attenuation(int32_t mode, const image_desc* desc, const tone_settings* settings, tm_stats* stats,
    const float* exponentTable, const float* linTable, const optimParam* options, progress_cb progress, void* input,
    float* output)
{
    stage_setup setup = setup_of(settings, options);
    pyramid_plan plan = plan_pyramid(desc->width, desc->height, kFixedDepthReductions);
    bool combined = false;
    int32_t result = build_factors(mode, desc, settings, stats, exponentTable, linTable, options, progress, input,
        output, plan, setup, &combined);
    if (result < 0)
        return result;

    for (int32_t k = plan.count - 2; !combined && k >= 0; --k)
        combine_level(output + plan.levels[k].offset, plan.levels[k], output + plan.levels[k + 1].offset,
            plan.levels[k + 1], setup.panorama, output + plan.levels[k].offset, setup.threads);
    report(progress, kProgressCombined);

    const int32_t w = desc->width;
    scratch<float> rows(5 * size_t(w));
    if (!rows)
        return kTmNoMemory;
    FILE* file = setup.tempFiles ? open_kept_pyramid(options) : nullptr;
    if (setup.tempFiles && !file)
        return kTmFileOpen;
    log_rows H{static_cast<const float*>(input), file, w, false,
        {rows.get() + 2 * w, rows.get() + 3 * w, rows.get() + 4 * w}};
    result = divergence(output, plan.levels[0], H, true, rows.get(), rows.get() + w, setup.threads);
    if (file)
        std::fclose(file);
    return result < 0 ? result : desc->height;
}

int32_t tm_gradient_attenuation_levels(int32_t mode, const image_desc* desc, const tone_settings* settings,
    int32_t levels, tm_stats* stats, const float* exponentTable, const float* linTable, const optimParam* options,
    progress_cb progress, void* input, float* output)
{
    stage_setup setup = setup_of(settings, options);
    pyramid_plan plan = plan_pyramid(desc->width, desc->height, std::max(0, levels) + 3);
    int32_t result = build_factors(mode, desc, settings, stats, exponentTable, linTable, options, progress, input,
        output, plan, setup);
    if (result < 0)
        return result;

    // Intermediate products alternate between two scratch planes (odd levels in the first, even in
    // the second) so that the factors of the levels above the target stay untouched.
    const int32_t coarsest = plan.count - 1;
    const uint64_t oddSize = coarsest >= 1 ? plan.levels[1].size() : 0,
                   evenSize = coarsest >= 2 ? plan.levels[2].size() : 0;
    const int32_t w = desc->width;
    scratch<float> products(oddSize + evenSize + 1), rows(5 * size_t(w));
    if (!products || !rows)
        return kTmNoMemory;
    FILE* file = setup.tempFiles ? open_kept_pyramid(options) : nullptr;
    if (setup.tempFiles && !file)
        return kTmFileOpen;
    auto product_of = [&](int32_t k) { return products.get() + (k % 2 == 1 ? 0 : oddSize); };
    const int32_t reach = (*settings)[tm_slot::SolverTolerance] > 0 ? kNarrowLevelsToTop : kFinestLevelsToTop;
    const int32_t lastTarget = std::min(std::max(0, levels - 2), coarsest);

    for (int32_t F = 0; F <= lastTarget && result >= 0; ++F) {
        const int32_t top = std::min(F + reach, coarsest);
        for (int32_t k = top - 1; k >= F; --k) {
            const float* coarse = k + 1 == top ? output + plan.levels[top].offset : product_of(k + 1);
            float* out = k == F ? output + plan.levels[F].offset : product_of(k);
            combine_level(output + plan.levels[k].offset, plan.levels[k], coarse, plan.levels[k + 1], setup.panorama,
                out, setup.threads);
        }
        const level l = plan.levels[F];
        if (file && std::fseek(file, long(l.offset * sizeof(float)), SEEK_SET) != 0) {
            result = -1;
            break;
        }
        log_rows H{static_cast<const float*>(input) + l.offset, file, l.width, true,
            {rows.get() + 2 * w, rows.get() + 3 * w, rows.get() + 4 * w}};
        result = divergence(output + l.offset, l, H, false, rows.get(), rows.get() + w, setup.threads);
    }
    if (file)
        std::fclose(file);
    return result < 0 ? result : desc->height;
}
