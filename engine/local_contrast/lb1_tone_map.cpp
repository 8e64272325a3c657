#include "engine/local_contrast/lb1_tone_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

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
    void* allocated_[4] = {};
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
    int16_t* fullMap;  // the full-resolution log map: level 0, or a copy at the start of the output
    float fraction;
    lb1_fast_path fast;
};

// Level k's detail rows first .. end - 1 against level k + 1, as lb1_detail gives them.
void detail_rows(const run& r, int32_t k, int32_t first, int32_t end, int16_t* out)
{
    const pyramid_level& fine = r.levels[k];
    const pyramid_level& coarse = r.levels[k + 1];
    const int16_t* values = r.pyramid + fine.offset;
    lb1_expand_rows(fine.width, fine.height, coarse.width, coarse.height, r.panorama, r.pyramid + coarse.offset, first,
        end, out);
    for (int64_t i = static_cast<int64_t>(first) * fine.width; i < static_cast<int64_t>(end) * fine.width; ++i)
        out[i] = static_cast<int16_t>(lb1_clamp_map(int32_t(values[i]) - out[i]));
}

// Levels 1 .. n + 1, each reduced from the one below, then (with `details`) the detail of every
// level 0 .. n into details[k]: one fan-out, a step per level and one for all the details. Every
// output row of a reduction reads only the level below, so chunks of rows give the level's values.
void build_levels(const run& r, int16_t* const* details)
{
    lb1_steps steps;
    for (int32_t k = 0; k <= r.n; ++k)
        steps.add(lb1_row_chunk_count(r.levels[k + 1].width, r.levels[k + 1].height));
    int32_t firstChunk[kLb1MaxLevels + 1] = {};
    if (details) {
        for (int32_t k = 0; k <= r.n; ++k)
            firstChunk[k + 1] = firstChunk[k] + lb1_row_chunk_count(r.levels[k].width, r.levels[k].height);
        steps.add(firstChunk[r.n + 1]);
    }
    steps.run(lb1_row_band_count(r.threadCount, r.desc.width, r.desc.height), [&](int32_t step, int32_t chunk, int) {
        if (step <= r.n) {
            const pyramid_level& fine = r.levels[step];
            const pyramid_level& coarse = r.levels[step + 1];
            const int32_t first = lb1_chunk_first_row(coarse.width, chunk);
            const int32_t end = lb1_chunk_end_row(coarse.width, coarse.height, chunk);
            const bool last = end == coarse.height;
            const int32_t kind =
                first == 0 ? (last ? kBandWhole : kBandFirst) : (last && fine.height % 2 ? kBandLastOdd : kBandMiddle);
            lb1_reduce_rows(fine.width, fine.height, coarse.width, end - first, kind, r.panorama,
                fine.offset + int64_t{2} * first * fine.width, coarse.offset + int64_t{first} * coarse.width,
                r.pyramid);
            return;
        }
        int32_t k = 0;
        while (chunk >= firstChunk[k + 1])
            ++k;
        const pyramid_level& fine = r.levels[k];
        const int32_t local = chunk - firstChunk[k];
        detail_rows(r, k, lb1_chunk_first_row(fine.width, local), lb1_chunk_end_row(fine.width, fine.height, local),
            details[k]);
    });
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

// Rows first .. end - 1 of level k = its detail + the expansion of the collapsed level k + 1, into
// level k's place; the expansion goes into `expansion` (which may be that place, or the detail
// itself may be). Sums are clamped to the full signed range: a lower bound of 0 would floor every
// pixel darker than the centre to one value. Every fine row reads only the coarse level and
// writes only itself.
void collapse_rows(const run& r, int32_t k, const int16_t* detail, int16_t* expansion, int32_t first, int32_t end)
{
    const pyramid_level& fine = r.levels[k];
    const pyramid_level& coarse = r.levels[k + 1];
    int16_t* level = r.pyramid + fine.offset;
    lb1_expand_rows(fine.width, fine.height, coarse.width, coarse.height, r.panorama, r.pyramid + coarse.offset, first,
        end, expansion);
    for (int64_t i = static_cast<int64_t>(first) * fine.width; i < static_cast<int64_t>(end) * fine.width; ++i)
        level[i] = static_cast<int16_t>(lb1_clamp_map(int32_t(detail[i]) + expansion[i]));
}

// Values at the start of the scratch that hold levels 1 .. n's details when all levels are
// remapped at once; the remapping's own room follows them.
uint64_t upper_details(const run& r) { return static_cast<uint64_t>(r.levels[r.n + 1].offset - r.levels[1].offset); }

// Without the fast path every level goes the direct route, and all levels are remapped at once:
// level 0's detail in the detail plane, the others' one after another at the start of the scratch,
// the rest of the scratch for the remapping. True when the settings and the scratch allow that;
// the places of the details then go into `details`.
bool remaps_together(const run& r, int16_t** details)
{
    if ((*r.settings)[lb1_slot::FastPath] >= 0.0f)
        return false;
    const uint64_t upper = upper_details(r);
    const uint64_t needed = lb1_remap_direct_levels_minimum(r.desc.width, r.desc.height, r.n + 1);
    if (needed == UINT64_MAX || upper + needed > lb1_pyramid_values(r.desc.width, r.desc.height))
        return false;
    for (int32_t k = 0; k <= r.n; ++k)
        details[k] = k == 0 ? r.detail : r.scratch + (r.levels[k].offset - r.levels[1].offset);
    return true;
}

// All levels remapped at once from the details build_levels left in `details`. The progress of
// each level is reported when all are done, in level order. False, with nothing changed but the
// details, when the remapping cannot take the scratch.
bool remap_together(run& r, int16_t* const* details)
{
    const int32_t width = r.desc.width, height = r.desc.height;
    const uint64_t scratchValues = lb1_pyramid_values(width, height);
    const uint64_t upper = upper_details(r);
    lb1_direct_level levels[kLb1MaxLevels];
    for (int32_t k = 0; k <= r.n; ++k) {
        const pyramid_level& fine = r.levels[k];
        set_level_weights(*r.settings, k, r.n);
        levels[k] = {fine.width, fine.height, lb1_level_weights(*r.settings), r.pyramid + fine.offset, details[k]};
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

// Map value v -> 257 * exp(v / scale + centre), the linear luminance on a 16-bit scale.
uint16_t linear_luminance(int16_t v)
{
    const float logLuminance = static_cast<float>(v) / lb1_log_scale + lb1_log_center;
    const float e = static_cast<float>(std::exp(static_cast<double>(logLuminance)));
    const float value = 257.0f * e;
    return value >= 65535.0f ? uint16_t(65535) : static_cast<uint16_t>(value);
}

// The pyramid collapsed from level n down to level 0, whose values go straight into the plane (a
// table of all 65536 exponentials when there are more pixels than that, each value's own
// otherwise; the plane is the pyramid's start), and, when the settings clip and each worker can
// keep a histogram, the plane counted as it is written and stretched as lb1_map_scaling does it:
// one fan-out. Level k's
// detail is details[k]; its expansion goes into its own place (inPlace) or the detail plane.
// Returns 0 when the plane is stretched or needs no stretch, 1 when clip_stretch is still to do,
// else the error code of the stretch (the plane is then unstretched).
int32_t collapse_to_plane(const run& r, int16_t* const* details, bool inPlace)
{
    constexpr int32_t kValues = 65536, kOffset = 32768, kValuesPerChunk = 4096;
    const image_desc& d = r.desc;
    const int64_t pixels = static_cast<int64_t>(d.width) * d.height;
    const int32_t workers = lb1_row_band_count(r.threadCount, d.width, d.height);
    const tone_settings& s = *r.settings;
    const bool clips = s[lb1_slot::WhiteClip] > 0.0f || s[lb1_slot::BlackClip] > 0.0f;
    const bool counted =
        clips && pixels > kLb1Bins && lb1_histogram_band_count(r.threadCount, d.width, d.height) == workers;
    const bool tabled = lb1_pyramid_values(d.width, d.height) >= kValues && pixels > kValues;
    uint16_t* const plane = reinterpret_cast<uint16_t*>(r.pyramid);
    uint16_t* const table = reinterpret_cast<uint16_t*>(r.scratch);  // free once level 1 is collapsed
    std::optional<scratch<uint32_t>> histograms;  // one per worker, added up; allocated only when counted
    if (counted && !histograms.emplace(static_cast<size_t>(kLb1Bins) * workers))
        return -4;
    uint32_t* const histogram = counted ? histograms->get() : nullptr;
    auto expansion_of = [&](int32_t k) { return inPlace ? r.pyramid + r.levels[k].offset : r.detail; };

    // Steps: levels n .. 1, the exponential table, level 0 into the plane; with the counts, their
    // sum bin by bin, the stretch table and the stretch.
    lb1_steps steps;
    for (int32_t k = r.n; k >= 1; --k)
        steps.add(lb1_row_chunk_count(r.levels[k].width, r.levels[k].height));
    const int32_t tableStep = steps.count(), planeStep = tableStep + 1, addStep = planeStep + 1;
    const int32_t stretchTableStep = addStep + 1, stretchStep = addStep + 2;
    const int32_t planeChunks = lb1_row_chunk_count(d.width, d.height);
    steps.add(tabled ? kValues / kValuesPerChunk : 0);
    steps.add(planeChunks);
    if (counted) {
        steps.add(workers > 1 ? kLb1Bins / kValuesPerChunk : 0);
        steps.add(1);
        steps.add(planeChunks);
    }
    bool stretchable = false;
    uint16_t* const stretchTable = reinterpret_cast<uint16_t*>(histogram);
    steps.run(workers, [&](int32_t step, int32_t chunk, int worker) {
        if (step < tableStep) {
            const int32_t k = r.n - step;
            const pyramid_level& level = r.levels[k];
            collapse_rows(r, k, details[k], expansion_of(k), lb1_chunk_first_row(level.width, chunk),
                lb1_chunk_end_row(level.width, level.height, chunk));
        } else if (step == tableStep) {
            for (int32_t v = chunk * kValuesPerChunk; v < (chunk + 1) * kValuesPerChunk; ++v)
                table[v] = linear_luminance(static_cast<int16_t>(v - kOffset));
        } else if (step == planeStep) {
            const pyramid_level& coarse = r.levels[1];
            const int32_t first = lb1_chunk_first_row(d.width, chunk);
            const int32_t end = lb1_chunk_end_row(d.width, d.height, chunk);
            const int16_t* detail = details[0];
            int16_t* expansion = expansion_of(0);
            lb1_expand_rows(d.width, d.height, coarse.width, coarse.height, r.panorama, r.pyramid + coarse.offset,
                first, end, expansion);
            uint32_t* counts = counted ? histogram + static_cast<size_t>(kLb1Bins) * worker : nullptr;
            for (int64_t i = static_cast<int64_t>(first) * d.width; i < static_cast<int64_t>(end) * d.width; ++i) {
                const int16_t v = static_cast<int16_t>(lb1_clamp_map(int32_t(detail[i]) + expansion[i]));
                plane[i] = tabled ? table[v + kOffset] : linear_luminance(v);
                if (counts)
                    ++counts[plane[i]];
            }
        } else if (step == addStep) {
            for (int32_t bin = chunk * kValuesPerChunk; bin < (chunk + 1) * kValuesPerChunk; ++bin)
                for (int32_t band = 1; band < workers; ++band)
                    histogram[bin] += histogram[static_cast<size_t>(kLb1Bins) * band + bin];
        } else if (step == stretchTableStep) {
            stretchable = lb1_stretch_table(histogram, static_cast<uint64_t>(pixels), r.settings, stretchTable) == 0;
        } else if (step == stretchStep && stretchable) {
            const int64_t first = static_cast<int64_t>(lb1_chunk_first_row(d.width, chunk)) * d.width;
            const int64_t end = static_cast<int64_t>(lb1_chunk_end_row(d.width, d.height, chunk)) * d.width;
            for (int64_t i = first; i < end; ++i)
                plane[i] = stretchTable[plane[i]];
        }
    });
    if (!counted)
        return clips ? 1 : 0;
    return stretchable ? 0 : -5;
}

void stretch_failed(int32_t code) { std::fprintf(stderr, "lb1_map_scaling returned error code: %d\n", code); }

void clip_stretch(const image_desc& d, const tone_settings& s, uint16_t* plane, int32_t threadCount)
{
    if (!(s[lb1_slot::WhiteClip] > 0.0f || s[lb1_slot::BlackClip] > 0.0f))
        return;
    const int32_t code = lb1_map_scaling_threads(d, &s, plane, threadCount);
    if (code < 0)
        stretch_failed(code);
}

int32_t finish(const run& r, const void* input, uint16_t* plane, void* output)
{
    clip_stretch(r.desc, *r.settings, plane, r.threadCount);
    return lb1_render_output_threads(r.desc, r.progress, r.settings, input, plane, output, r.fraction, r.threadCount);
}

// The output area (unless it is the input, whose pages are present), the detail plane, the
// pyramid's levels and (remapping together) the scratch the details, tables and rings take: every
// page the run writes, faulted in before the first banded pass.
void populate(const run& r, uint8_t* out, uint64_t area, bool together)
{
    const image_desc& d = r.desc;
    const uint64_t pixels = static_cast<uint64_t>(d.width) * d.height;
    const pyramid_level& top = r.levels[r.n + 1];
    const uint64_t levelValues = static_cast<uint64_t>(top.offset) + static_cast<uint64_t>(top.width) * top.height;
    uint64_t scratchValues = 0;
    if (together) {
        const uint64_t upper = upper_details(r);
        scratchValues = upper +
            lb1_remap_direct_levels_used(d.width, d.height, r.n + 1, r.threadCount,
                lb1_pyramid_values(d.width, d.height) - upper);
    }
    const engine_range ranges[] = {{out, out ? area : 0}, {r.detail, pixels * sizeof(int16_t)},
        {r.pyramid, levelValues * sizeof(int16_t)}, {r.scratch, scratchValues * sizeof(int16_t)}};
    engine_populate(ranges, 4, r.threadCount);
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

    // The full-resolution map is level 0 itself when all levels are remapped at once, as nothing
    // writes level 0 before the collapse; level by level, each level's detail replaces its values,
    // so the map is kept at the start of the output, written beside level 0. An output that is the
    // input is read up to the last row rendered, so the copy then takes a piece of its own.
    int16_t* details[kLb1MaxLevels];
    const bool together = remaps_together(r, details);
    const bool overwritesInput = output == input;
    int16_t* mapCopy = overwritesInput ? nullptr : reinterpret_cast<int16_t*>(out);
    auto map_copy = [&] {
        if (!mapCopy)
            mapCopy = memory.take(static_cast<uint64_t>(pixels));
        return mapCopy;
    };
    if (!together && !map_copy())
        return -4;
    r.fullMap = together ? r.pyramid : mapCopy;
    populate(r, overwritesInput ? nullptr : out, area, together);
    const int32_t rows = lb1_log_luminance_threads(d, input, r.pyramid, r.threadCount, together ? nullptr : mapCopy);
    if (rows < 0)
        return rows;
    build_levels(r, together ? details : nullptr);
    const int32_t chosen = lb1_fast_path_choose(r.fast, r.n + 1, d.width, d.height, r.settings, r.pyramid);
    if (chosen < 0)
        return chosen;
    r.fraction = r.fast.requested ? kLb1FastStartFraction : kStartFraction;
    report(r.progress, r.fraction);
    const bool inPlace = together && remap_together(r, details);
    if (!inPlace) {
        if (r.fullMap != mapCopy) {  // the levels at once gave up; one by one they write over level 0
            if (!map_copy())
                return -4;
            std::memcpy(mapCopy, r.pyramid, static_cast<size_t>(pixels) * sizeof(int16_t));
            r.fullMap = mapCopy;
        }
        const int32_t remapped = remap_levels(r);
        if (remapped < 0)
            return remapped;
        for (int32_t k = 0; k <= r.n; ++k)
            details[k] = r.pyramid + r.levels[k].offset;  // the detail plane is free for the expansions
    }
    uint16_t* plane = reinterpret_cast<uint16_t*>(r.pyramid);
    const int32_t stretch = collapse_to_plane(r, details, inPlace);
    if (stretch == 1)
        clip_stretch(r.desc, *r.settings, plane, r.threadCount);
    else if (stretch < 0)
        stretch_failed(stretch);
    return lb1_render_output_threads(r.desc, r.progress, r.settings, input, plane, output, r.fraction, r.threadCount);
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
