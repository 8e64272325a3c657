#include "engine/local_contrast/lb1_tone_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/local_contrast/lb1_colour_output.h"
#include "engine/local_contrast/lb1_constants.h"
#include "engine/local_contrast/lb1_fast_path.h"
#include "engine/local_contrast/lb1_log_luminance.h"
#include "engine/local_contrast/lb1_pyramid.h"
#include "engine/local_contrast/lb1_remap_band.h"
#include "engine/local_contrast/lb1_remap_direct.h"
#include "engine/local_contrast/lb1_row_bands.h"
#include "engine/local_contrast/lb1_settings.h"
#include "engine/local_contrast/lb1_window.h"
#include "engine/support/fan_out.h"
#include "engine/support/scratch.h"
#include "engine/support/float_to_int.h"

namespace {

std::mutex lb1_run_lock;  // held for a whole run, so runs never share the module-level values

constexpr float kStartFraction = 0.03f;
constexpr float kLevelsShare = 0.8f;

void report(progress_cb progress, float fraction)
{
    if (!progress)
        return;
    int reserved = 0;
    progress(&reserved, fraction);
}

struct pyramid_level {
    int32_t width, height;
    int64_t offset;  // values from the start of the pyramid
};

// Levels 0 .. n + 1, back to back.
void pyramid_levels(int32_t width, int32_t height, int32_t n, pyramid_level* levels)
{
    int64_t offset = 0;
    for (int32_t k = 0; k <= n + 1; ++k) {
        levels[k] = {width, height, offset};
        offset += static_cast<int64_t>(width) * height;
        width = lb1_half_up(width);
        height = lb1_half_up(height);
    }
}

bool accepted(const image_desc& d)
{
    if (d.width <= 1 || d.height <= 1 || (d.inBits != 8 && d.inBits != 16))
        return false;
    return static_cast<int64_t>(d.width) * d.height <= INT32_MAX;  // a level's size is a 32-bit offset
}

// ---- Remapping of one level -------------------------------------------------------------------

struct band {
    int32_t low, high;  // inclusive bounds around g
    int32_t a, b;       // fixed-point weights of the value and of the bound
};

bool leaves_band(const int16_t* map, int32_t fullWidth, const lb1_window& w, const band& s)
{
    for (int32_t y = w.row0; y < w.row1; ++y) {
        const int16_t* row = map + static_cast<int64_t>(y) * fullWidth;
        for (int32_t x = w.col0; x < w.col1; ++x)
            if (row[x] < s.low || row[x] > s.high)
                return true;
    }
    return false;
}

// v' = (a * v + b * bound) >> 15 for a value outside the band. The products are formed in 64 bits:
// with sensible settings they fit 32 bits and give the same result.
int16_t compress(int32_t v, const band& s)
{
    if (v >= s.low && v <= s.high)
        return static_cast<int16_t>(v);
    const int64_t bound = v > s.high ? s.high : s.low;
    return lb1_compress_outside(v, bound, s.a, s.b);
}

void copy_compressed(const int16_t* map, int32_t fullWidth, const lb1_window& w, const band& s, int16_t* scratch)
{
    for (int32_t y = w.row0; y < w.row1; ++y) {
        const int16_t* row = map + static_cast<int64_t>(y) * fullWidth;
        for (int32_t x = w.col0; x < w.col1; ++x)
            *scratch++ = compress(row[x], s);
    }
}

// Reduces the window in scratch level + 1 times and returns the detail at (row, col) of its level
// `level`, between that level and the next.
int16_t window_detail(int32_t width, int32_t height, int32_t level, int32_t threadCount, int16_t* scratch, int32_t row,
    int32_t col)
{
    int16_t* fine = scratch;
    for (int32_t j = 0;; ++j) {
        const int32_t coarseWidth = lb1_half_up(width), coarseHeight = lb1_half_up(height);
        const int32_t fineSize = width * height;
        lb1_reduce(width, height, coarseWidth, coarseHeight, 0, 0, fineSize, threadCount, fine);
        if (j == level) {
            int16_t detail = 0;
            const int64_t index = static_cast<int64_t>(row >> level) * width + (col >> level);
            lb1_detail(width, height, coarseWidth, coarseHeight, 0, 1, index, fine + fineSize, fine, &detail);
            return detail;
        }
        fine += fineSize;
        width = coarseWidth;
        height = coarseHeight;
    }
}

// ---- Memory of a run --------------------------------------------------------------------------

// Pieces of a run's memory: taken from the caller's work memory while they fit, else allocated.
class run_memory {
public:
    run_memory(uint8_t* work, uint64_t length, bool usable) : work_(work), length_(usable ? length : 0) {}
    ~run_memory()
    {
        for (void* piece : allocated_)
            engine_free(piece);
    }
    run_memory(const run_memory&) = delete;
    run_memory& operator=(const run_memory&) = delete;

    int16_t* take(uint64_t values)
    {
        const uint64_t bytes = values * sizeof(int16_t);
        if (used_ + bytes <= length_) {
            void* piece = work_ + used_;
            used_ += bytes;
            return static_cast<int16_t*>(std::memset(piece, 0, bytes));
        }
        void* piece = engine_calloc(values, sizeof(int16_t));
        if (piece)
            allocated_[count_++] = piece;
        return static_cast<int16_t*>(piece);
    }

private:
    uint8_t* work_;
    uint64_t length_;
    uint64_t used_ = 0;
    void* allocated_[3] = {};
    int count_ = 0;
};

uint64_t output_area(const image_desc& d)
{
    const uint64_t pixels = static_cast<uint64_t>(d.width) * d.height;
    return std::max<uint64_t>(pixels * d.channels * (d.outBits / 8), 2 * pixels);
}

// ---- Stages of a run --------------------------------------------------------------------------

struct run {
    image_desc desc;
    tone_settings* settings;
    progress_cb progress;
    int32_t threadCount;
    int32_t panorama;
    int32_t n;  // levels 0 .. n are remapped, n + 1 is the residual
    pyramid_level levels[kLb1MaxLevels];
    int16_t* pyramid;
    int16_t* detail;   // one plane of width * height values
    int16_t* scratch;  // P values for the windows
    int16_t* fullMap;  // the full-resolution log map, at the start of the output
    float fraction;
    lb1_fast_path fast;
};

// lb1_reduce spreads a level only when every worker gets 100 rows; with fewer workers than the
// run's count it still does for the largest levels, with the same values.
void reduce_all(const run& r)
{
    for (int32_t k = 0; k <= r.n; ++k) {
        const pyramid_level& fine = r.levels[k];
        const pyramid_level& coarse = r.levels[k + 1];
        const int32_t threads = std::min(r.threadCount, coarse.height / 100);
        lb1_reduce(fine.width, fine.height, coarse.width, coarse.height, r.panorama, 0,
            static_cast<int32_t>(coarse.offset - fine.offset), threads, r.pyramid + fine.offset);
    }
}

// LevelThresholdWeight = q * LightingEffect * 0.015 and LevelFactorWeight = q * (2^(0.04 * LightingEffect) - 1),
// q = (k/n)^5.
void set_level_weights(tone_settings& s, int32_t k, int32_t n)
{
    const float q = static_cast<float>(std::pow(static_cast<float>(k) / static_cast<float>(n), 5.0));
    const float lighting = s[lb1_slot::LightingEffect];
    s[lb1_slot::LevelThresholdWeight] = static_cast<float>((q * lighting) * 0.015);
    s[lb1_slot::LevelFactorWeight] = static_cast<float>(q * (std::pow(2.0, 0.04 * lighting) - 1.0));
}

// The detail of level k against level k + 1 into `out`, as lb1_detail gives it, in row bands.
void level_detail(const run& r, int32_t k, int16_t* out)
{
    const pyramid_level& fine = r.levels[k];
    const pyramid_level& coarse = r.levels[k + 1];
    const int16_t* values = r.pyramid + fine.offset;
    lb1_in_row_bands(lb1_row_band_count(r.threadCount, fine.width, fine.height), fine.height,
        [&](int32_t first, int32_t end, int) {
            lb1_expand_rows(fine.width, fine.height, coarse.width, coarse.height, r.panorama, r.pyramid + coarse.offset,
                first, end, out);
            for (int64_t i = static_cast<int64_t>(first) * fine.width; i < static_cast<int64_t>(end) * fine.width; ++i)
                out[i] = static_cast<int16_t>(lb1_clamp_map(int32_t(values[i]) - out[i]));
        });
}

// Level k = its detail + the expansion of the collapsed level k + 1, into level k's place; the
// expansion goes into `expansion` (which may be that place, or the detail itself may be). Sums
// are clamped to the full signed range: a lower bound of 0 would floor every pixel darker than
// the centre to one value. Every fine row reads only the coarse level and writes only itself.
void collapse_level(const run& r, int32_t k, const int16_t* detail, int16_t* expansion)
{
    const pyramid_level& fine = r.levels[k];
    const pyramid_level& coarse = r.levels[k + 1];
    int16_t* level = r.pyramid + fine.offset;
    lb1_in_row_bands(lb1_row_band_count(r.threadCount, fine.width, fine.height), fine.height,
        [&](int32_t first, int32_t end, int) {
            lb1_expand_rows(fine.width, fine.height, coarse.width, coarse.height, r.panorama, r.pyramid + coarse.offset,
                first, end, expansion);
            for (int64_t i = static_cast<int64_t>(first) * fine.width; i < static_cast<int64_t>(end) * fine.width; ++i)
                level[i] = static_cast<int16_t>(lb1_clamp_map(int32_t(detail[i]) + expansion[i]));
        });
}

// Without the fast path every level goes the direct route, and all levels are remapped at once:
// level 0's detail in the detail plane, the others' one after another at the start of the scratch,
// the rest of the scratch for the remapping. The progress of each level is reported when all are
// done, in level order. False, with nothing changed but the details, when the scratch is too small for that.
bool remap_together(run& r)
{
    if (r.fast.requested)
        return false;
    const int32_t width = r.desc.width, height = r.desc.height;
    const uint64_t scratchValues = lb1_pyramid_values(width, height);
    const uint64_t upper = static_cast<uint64_t>(r.levels[r.n + 1].offset - r.levels[1].offset);
    const uint64_t needed = lb1_remap_direct_levels_minimum(width, height, r.n + 1);
    if (needed == UINT64_MAX || upper + needed > scratchValues)
        return false;
    lb1_direct_level levels[kLb1MaxLevels];
    for (int32_t k = 0; k <= r.n; ++k) {
        const pyramid_level& fine = r.levels[k];
        int16_t* detail = k == 0 ? r.detail : r.scratch + (fine.offset - r.levels[1].offset);
        level_detail(r, k, detail);
        set_level_weights(*r.settings, k, r.n);
        levels[k] = {fine.width, fine.height, lb1_level_weights(*r.settings), r.pyramid + fine.offset, detail};
    }
    if (!lb1_remap_direct_levels(width, height, r.n + 1, levels, r.threadCount, r.scratch + upper,
            scratchValues - upper, r.fullMap))
        return false;
    // Each report sees the slots of its level, as it does level by level.
    const float share = kLevelsShare / static_cast<float>(r.n + 1);
    for (int32_t k = 0; k <= r.n; ++k) {
        set_level_weights(*r.settings, k, r.n);
        r.fraction += share;
        report(r.progress, r.fraction);
    }
    for (int32_t k = r.n; k >= 0; --k)
        collapse_level(r, k, levels[k].detail, r.pyramid + r.levels[k].offset);
    return true;
}

// Level by level, each level's detail replacing its Gaussian values once remapped.
int32_t remap_levels(run& r)
{
    const float share =
        r.fast.requested ? lb1_fast_level_share(*r.settings, r.n + 1) : kLevelsShare / static_cast<float>(r.n + 1);
    for (int32_t k = 0; k <= r.n; ++k) {
        const pyramid_level& fine = r.levels[k];
        const pyramid_level& coarse = r.levels[k + 1];
        int16_t* gaussian = r.pyramid + fine.offset;
        lb1_detail(fine.width, fine.height, coarse.width, coarse.height, r.panorama, 0, 0, r.pyramid + coarse.offset,
            gaussian, r.detail);
        if (k == 0) {
            const int32_t code = lb1_fast_path_build(r.fast, r.desc.width, r.desc.height, r.n + 1, r.settings,
                r.threadCount, r.scratch, r.fullMap, r.progress, &r.fraction);
            if (code < 0)
                return code;
        }
        set_level_weights(*r.settings, k, r.n);
        lb1_remap_level(r.desc.width, r.desc.height, fine.width, fine.height, k, r.settings, r.fast.keyCount,
            r.fast.keyLevels, r.fast.keyOffsets, r.fast.keyPyramids, r.threadCount, r.scratch, r.fullMap, fine.offset,
            gaussian, r.detail);
        r.fraction += share;
        report(r.progress, r.fraction);
        std::memcpy(gaussian, r.detail, static_cast<size_t>(fine.width) * fine.height * sizeof(int16_t));
    }
    return 0;
}

// The details in the pyramid's levels, the detail plane free for the expansions.
void collapse(const run& r)
{
    for (int32_t k = r.n; k >= 0; --k)
        collapse_level(r, k, r.pyramid + r.levels[k].offset, r.detail);
}

// Map value v -> 257 * exp(v / scale + centre), the linear luminance on a 16-bit scale.
uint16_t linear_luminance(int16_t v)
{
    const float logLuminance = static_cast<float>(v) / lb1_log_scale + lb1_log_center;
    const float e = static_cast<float>(std::exp(static_cast<double>(logLuminance)));
    const float value = 257.0f * e;
    return value >= 65535.0f ? uint16_t(65535) : static_cast<uint16_t>(value);
}

// With room for a table of all 65536 map values (and more pixels than that), each exponential is
// taken once per value instead of once per pixel. Each value, and each pixel, depends on itself
// only: both go out in bands (the plane may be the map itself).
void exponentiate(const run& r, const int16_t* map, uint16_t* plane, uint16_t* table, uint64_t tableValues)
{
    constexpr int32_t values = 65536, offset = 32768;
    const int32_t width = r.desc.width, height = r.desc.height;
    const int64_t size = static_cast<int64_t>(width) * height;
    const int32_t bands = lb1_row_band_count(r.threadCount, width, height);
    if (tableValues < values || size <= values) {
        lb1_in_row_bands(bands, height, [&](int32_t first, int32_t end, int) {
            for (int64_t i = static_cast<int64_t>(first) * width; i < static_cast<int64_t>(end) * width; ++i)
                plane[i] = linear_luminance(map[i]);
        });
        return;
    }
    const int32_t tableBands = std::max(1, std::min(bands, 16));
    lb1_in_row_bands(tableBands, values, [&](int32_t first, int32_t end, int) {
        for (int32_t v = first; v < end; ++v)
            table[v] = linear_luminance(static_cast<int16_t>(v - offset));
    });
    lb1_in_row_bands(bands, height, [&](int32_t first, int32_t end, int) {
        for (int64_t i = static_cast<int64_t>(first) * width; i < static_cast<int64_t>(end) * width; ++i)
            plane[i] = table[map[i] + offset];
    });
}

void clip_stretch(const image_desc& d, const tone_settings& s, uint16_t* plane, int32_t threadCount)
{
    if (!(s[lb1_slot::WhiteClip] > 0.0f || s[lb1_slot::BlackClip] > 0.0f))
        return;
    const int32_t code = lb1_map_scaling_threads(d, &s, plane, threadCount);
    if (code < 0)
        std::fprintf(stderr, "lb1_map_scaling returned error code: %d\n", code);
}

int32_t finish(const run& r, const void* input, uint16_t* plane, void* output)
{
    clip_stretch(r.desc, *r.settings, plane, r.threadCount);
    return lb1_render_output_threads(r.desc, r.progress, r.settings, input, plane, output, r.fraction, r.threadCount);
}

int32_t tone_map(run& r, int32_t reuse, int16_t* map, const void* input, uint64_t workLength, void* output)
{
    const image_desc& d = r.desc;
    const int64_t pixels = static_cast<int64_t>(d.width) * d.height;
    const uint64_t area = output_area(d);
    uint8_t* const out = static_cast<uint8_t*>(output);

    if (map && reuse) {
        scratch<uint16_t> plane(static_cast<size_t>(pixels));
        if (!plane)
            return -4;
        std::memcpy(plane.get(), map, static_cast<size_t>(pixels) * sizeof(int16_t));
        return finish(r, input, plane.get(), output);
    }

    r.n = lb1_remapped_levels(d.width, d.height);
    pyramid_levels(d.width, d.height, r.n, r.levels);
    const uint64_t P = lb1_pyramid_values(d.width, d.height);
    // The work memory follows the output area; int16 pieces start on an even byte.
    const uint64_t pad = area % alignof(int16_t);
    const uint64_t usable = workLength > pad ? workLength - pad : 0;
    run_memory memory(out + area + pad, usable, workLength >= 4 * static_cast<uint64_t>(pixels));
    r.detail = memory.take(static_cast<uint64_t>(pixels));
    r.pyramid = map ? map : memory.take(P);
    r.scratch = memory.take(P);
    if (!r.detail || !r.pyramid || !r.scratch)
        return -4;

    const int32_t rows = lb1_log_luminance_threads(d, input, r.pyramid, r.threadCount);
    if (rows < 0)
        return rows;
    r.fullMap = reinterpret_cast<int16_t*>(out);
    lb1_in_row_bands(lb1_row_band_count(r.threadCount, d.width, d.height), d.height,
        [&](int32_t first, int32_t end, int) {
            const int64_t at = static_cast<int64_t>(first) * d.width;
            std::memcpy(r.fullMap + at, r.pyramid + at, static_cast<size_t>(end - first) * d.width * sizeof(int16_t));
        });
    reduce_all(r);
    const int32_t chosen = lb1_fast_path_choose(r.fast, r.n + 1, d.width, d.height, r.settings, r.pyramid);
    if (chosen < 0)
        return chosen;
    r.fraction = r.fast.requested ? kLb1FastStartFraction : kStartFraction;
    report(r.progress, r.fraction);
    if (!remap_together(r)) {
        const int32_t remapped = remap_levels(r);
        if (remapped < 0)
            return remapped;
        collapse(r);
    }
    uint16_t* plane = reinterpret_cast<uint16_t*>(r.pyramid);
    exponentiate(r, r.pyramid, plane, reinterpret_cast<uint16_t*>(r.scratch), P);  // the scratch is free now
    return finish(r, input, plane, output);
}

}  // namespace

int32_t lb1_work_size(int32_t, const image_desc* desc, uint64_t* size)
{
    const uint64_t pixels = static_cast<uint64_t>(std::max(desc->width, 0)) * std::max(desc->height, 0);
    *size = 4 * lb1_pyramid_values(desc->width, desc->height) + 2 * pixels;
    return 1;
}

int32_t lb1_remap_level(int32_t fullWidth, int32_t fullHeight, int32_t levelWidth, int32_t levelHeight, int32_t level,
    const tone_settings* settings, int32_t keyCount, const int16_t* keyLevels, const int64_t* keyOffsets,
    const int16_t* keyPyramids, int32_t threadCount, int16_t* scratch, const int16_t* fullMap, int64_t levelOffset,
    const int16_t* gaussian, int16_t* detail)
{
    const int32_t keys = (*settings)[lb1_slot::FastPath] >= 0.0f ? keyCount : 0;
    const lb1_remap_weights weights = lb1_level_weights(*settings);
    const int32_t a = weights.a, b = weights.b, threshold = weights.threshold;
    if (keys == 0 &&
        lb1_remap_direct(fullWidth, fullHeight, levelWidth, levelHeight, level, weights, threadCount, scratch,
            lb1_pyramid_values(fullWidth, fullHeight), fullMap, gaussian, detail))
        return levelHeight;
    for (int32_t r = 0; r < levelHeight; ++r)
        for (int32_t c = 0; c < levelWidth; ++c) {
            const int64_t index = static_cast<int64_t>(r) * levelWidth + c;
            const int32_t g = gaussian[index];
            if (lb1_key_interpolation(g, keys, keyLevels, keyOffsets, keyPyramids, levelOffset + index, &detail[index]))
                continue;
            const lb1_window w = coefficient_window(r, c, level, fullWidth, fullHeight);
            const band s{g - threshold, g + threshold, a, b};
            if (w.width() <= 0 || w.height() <= 0 || !leaves_band(fullMap, fullWidth, w, s))
                continue;
            copy_compressed(fullMap, fullWidth, w, s, scratch);
            const int32_t row = (r << level) - w.row0, col = (c << level) - w.col0;
            detail[index] = window_detail(w.width(), w.height(), level, threadCount, scratch, row, col);
        }
    return levelHeight;
}

int32_t lb1_tone_map(const image_desc* desc, const optimParam* options, progress_cb progress, tone_settings* settings,
    int32_t reuse, int16_t* map, const void* input, uint64_t workLength, void* output)
{
    std::lock_guard<std::mutex> hold(lb1_run_lock);
    if (!desc || !settings || !input || !output || !accepted(*desc))
        return kLb1BadInput;
    run r{};
    r.desc = *desc;
    r.settings = settings;
    r.progress = progress;
    r.threadCount = options && options->useTempFiles == 0 ? options->threadCount : 1;
    r.panorama = engine_trunc<int32_t>((*settings)[lb1_slot::IsPano360]);
    return tone_map(r, reuse, map, input, workLength, output);
}

void lb1_log_values(float* scale, float* center)
{
    std::lock_guard<std::mutex> hold(lb1_run_lock);
    *scale = lb1_log_scale;
    *center = lb1_log_center;
}

void lb1_set_log_values(float scale, float center)
{
    std::lock_guard<std::mutex> hold(lb1_run_lock);
    lb1_log_scale = scale;
    lb1_log_center = center;
}
