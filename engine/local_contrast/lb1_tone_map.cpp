#include "engine/local_contrast/lb1_tone_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "engine/local_contrast/lb1_fast_path.h"
#include "engine/local_contrast/lb1_pyramid.h"
#include "engine/local_contrast/lb1_remap_direct.h"
#include "engine/local_contrast/lb1_row_bands.h"
#include "engine/local_contrast/lb1_window.h"
#include "engine/support/fan_out.h"
#include "engine/support/scratch.h"

float lb1_log_scale = kLb1InitialLogScale;
float lb1_log_center = kLb1InitialLogCenter;

namespace {

std::mutex lb1_run_lock;  // held for a whole run, so runs never share the module-level values

constexpr int32_t kMapMax = 32767;  // map values, details and collapsed sums lie in -kMapMax .. kMapMax
constexpr int32_t kBins = 65536;
constexpr double kDisplayGamma = 2.2;
constexpr float kStartFraction = 0.03f;
constexpr float kLevelsShare = 0.8f;
constexpr int32_t kFixedOne = 32768;  // 15-bit fixed point of the remapping
constexpr int32_t kFixedShift = 15;
constexpr int32_t kMaxLevels = 34;    // n <= 30 for any int32 side, plus the residual and room

int32_t clamp_map(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, -kMapMax, kMapMax)); }

void report(progress_cb progress, float fraction)
{
    if (!progress)
        return;
    int reserved = 0;
    progress(&reserved, fraction);
}

// n = floor(log2 of the shorter side), through the natural log as the method defines it.
int32_t remapped_levels(int32_t width, int32_t height)
{
    const double side = std::min(width, height);
    return static_cast<int32_t>(static_cast<float>(std::log(side) / 0.6931471805599453));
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

// ---- Log luminance ----------------------------------------------------------------------------

// First bin from `start` after which the running count exceeds `threshold`; 65536 when none.
int32_t walk_bins(const uint32_t* histogram, int32_t start, uint64_t threshold, uint64_t& count)
{
    for (int32_t bin = start; bin < kBins; ++bin) {
        count += histogram[bin];
        if (count > threshold)
            return bin;
    }
    return kBins;
}

double log_display_level(double level) { return std::log(std::pow(level / 255.0, kDisplayGamma) * 255.0); }

// Scale and centre from the 0.001 %, median and 99.99 % bins; an empty range keeps the old ones.
void set_log_values(const uint32_t* histogram, uint64_t pixels)
{
    const uint64_t low = static_cast<uint64_t>(pixels * 0.001 / 100);
    const uint64_t half = static_cast<uint64_t>(pixels * 0.5);
    const uint64_t high = static_cast<uint64_t>(pixels * 99.99 / 100);
    uint64_t count = 0;
    const int32_t lowBin = walk_bins(histogram, 0, low, count);
    const int32_t medianBin = walk_bins(histogram, lowBin + 1, half, count);
    const int32_t highBin = walk_bins(histogram, medianBin + 1, high, count);
    const float t = static_cast<float>(log_display_level(std::max(lowBin, 256) >> 8));
    const float u = static_cast<float>(log_display_level(highBin / 256.0));
    if (u > t) {
        lb1_log_scale = 65534.0f / (u - t);
        lb1_log_center = (t + u) * 0.5f;
    }
}

int16_t log_map_value(float luminance)
{
    if (luminance <= 0.0f)
        return -kMapMax;
    const double value = (std::log(static_cast<double>(luminance)) - lb1_log_center) * lb1_log_scale + 0.5;
    return static_cast<int16_t>(std::clamp(std::trunc(value), -double(kMapMax), double(kMapMax)));
}

// Bin of a pixel on the 8-bit scale (R + 2G + B) * 64; 16-bit samples fall on it as (R + 2G + B) / 4.
template <class Sample>
int32_t luminance_bin(int32_t r, int32_t g, int32_t b)
{
    return sizeof(Sample) == 1 ? (r + 2 * g + b) * 64 : (r + 2 * g + b) / 4;
}

// Map values of luminances met before, by their bit pattern: a photo has far fewer distinct
// luminances than pixels, and a value found here is the one log_map_value gave for it. Each entry
// holds the pattern in its high half and the map value in its low 16 bits.
class log_map_cache {
public:
    // `entries` (a power of two) 64-bit words, filled with empty entries on first use.
    log_map_cache(uint64_t* entries, int32_t slotBits) : entries_(entries), shift_(32 - slotBits)
    {
        std::fill(entries_, entries_ + (size_t(1) << slotBits), kEmpty);
    }
    int16_t operator()(float luminance)
    {
        uint32_t bits;
        std::memcpy(&bits, &luminance, sizeof bits);
        uint64_t& entry = entries_[(bits * 2654435761u) >> shift_];
        if (static_cast<uint32_t>(entry >> 32) != bits)
            entry = (uint64_t(bits) << 32) | static_cast<uint16_t>(log_map_value(luminance));
        return static_cast<int16_t>(static_cast<uint16_t>(entry));
    }

private:
    static constexpr uint64_t kEmpty = ~uint64_t(0);  // a NaN pattern; luminances are sums of table values
    uint64_t* entries_;
    int32_t shift_;
};

// Slot bits of each worker's cache in `bytes` shared by `workers`: 2 .. 2^15 entries (a 65536-bin
// histogram leaves at least 2^10 to each of 32 workers).
int32_t cache_slot_bits(uint64_t bytes, int32_t workers)
{
    const uint64_t each = bytes / sizeof(uint64_t) / static_cast<uint64_t>(std::max(workers, 1));
    int32_t bits = 1;
    while (bits < 15 && (uint64_t(2) << bits) <= each)
        ++bits;
    return bits;
}

template <class Sample>
int32_t log_luminance(const image_desc& d, const Sample* input, int16_t* map, int32_t threadCount)
{
    constexpr int32_t levels = 1 << (8 * sizeof(Sample));
    const int32_t bands = lb1_histogram_band_count(threadCount, d.width, d.height);
    scratch<float> table(levels);
    scratch<uint32_t> histogram(static_cast<size_t>(kBins) * bands);  // one per worker, added up
    if (!table || !histogram)
        return -4;
    lb1_linear_table(table.get(), levels, 255.0);
    const lb1_channel_offsets at = lb1_channels(d.channels, d.bgr);
    auto row = [&](int32_t y) { return input + static_cast<int64_t>(y) * d.inStride; };

    lb1_in_row_chunks(bands, d.width, d.height, [&](int32_t first, int32_t end, int worker) {
        uint32_t* counts = histogram.get() + static_cast<size_t>(kBins) * worker;
        for (int32_t y = first; y < end; ++y) {
            const Sample* p = row(y);
            for (int32_t x = 0; x < d.width; ++x, p += d.channels)
                ++counts[luminance_bin<Sample>(p[at.red], p[at.green], p[at.blue])];
        }
    });
    for (int32_t band = 1; band < bands; ++band)
        for (int32_t bin = 0; bin < kBins; ++bin)
            histogram[bin] += histogram[static_cast<size_t>(kBins) * band + bin];
    set_log_values(histogram.get(), static_cast<uint64_t>(d.width) * d.height);

    // Every map value depends on its own pixel only. The histograms' memory is free now: it holds
    // one cache per worker, set up by the worker on its first chunk.
    const int32_t workers = lb1_row_band_count(threadCount, d.width, d.height);
    const int32_t slotBits = cache_slot_bits(static_cast<uint64_t>(kBins) * bands * sizeof(uint32_t), workers);
    uint64_t* caches = reinterpret_cast<uint64_t*>(histogram.get());
    std::optional<log_map_cache> cache[kMaxWorkers];
    const float* linear = table.get();
    lb1_in_row_chunks(workers, d.width, d.height, [&](int32_t first, int32_t end, int worker) {
        std::optional<log_map_cache>& cached = cache[worker];
        if (!cached)
            cached.emplace(caches + (size_t(worker) << slotBits), slotBits);
        for (int32_t y = first; y < end; ++y) {
            const Sample* p = row(y);
            int16_t* out = map + static_cast<int64_t>(y) * d.width;
            for (int32_t x = 0; x < d.width; ++x, p += d.channels) {
                const float luminance = 0.2126f * linear[p[at.red]] + 0.7152f * linear[p[at.green]] + 0.0722f * linear[p[at.blue]];
                out[x] = luminance <= 0.0f ? int16_t(-kMapMax) : (*cached)(luminance);
            }
        }
    });
    return d.height;
}

// ---- Remapping of one level -------------------------------------------------------------------

// The 15-bit fixed-point factors and the threshold of a level from its settings.
lb1_remap_weights remap_weights(const tone_settings& s)
{
    const float f = lb1_compression_factor(s);
    return {static_cast<int32_t>(f * kFixedOne), static_cast<int32_t>((1.0f - f) * kFixedOne), lb1_band_threshold(s)};
}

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
    return static_cast<int16_t>(clamp_map((int64_t(s.a) * v + int64_t(s.b) * bound) >> kFixedShift));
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
int16_t window_detail(int32_t width, int32_t height, int32_t level, int32_t threadCount, int16_t* scratch,
    int32_t row, int32_t col)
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
    pyramid_level levels[kMaxLevels];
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

// Slot 5 = q * LightingEffect * 0.015 and slot 7 = q * (2^(0.04 * LightingEffect) - 1), q = (k/n)^5.
void set_level_weights(tone_settings& s, int32_t k, int32_t n)
{
    const float q = static_cast<float>(std::pow(static_cast<float>(k) / static_cast<float>(n), 5.0));
    const float lighting = s[2];
    s[5] = static_cast<float>((q * lighting) * 0.015);
    s[7] = static_cast<float>(q * (std::pow(2.0, 0.04 * lighting) - 1.0));
}

// The detail of level k against level k + 1 into `out`, as lb1_detail gives it, in row bands.
void level_detail(const run& r, int32_t k, int16_t* out)
{
    const pyramid_level& fine = r.levels[k];
    const pyramid_level& coarse = r.levels[k + 1];
    const int16_t* values = r.pyramid + fine.offset;
    lb1_in_row_bands(lb1_row_band_count(r.threadCount, fine.width, fine.height), fine.height, [&](int32_t first, int32_t end, int) {
        lb1_expand_rows(fine.width, fine.height, coarse.width, coarse.height, r.panorama, r.pyramid + coarse.offset,
            first, end, out);
        for (int64_t i = static_cast<int64_t>(first) * fine.width; i < static_cast<int64_t>(end) * fine.width; ++i)
            out[i] = static_cast<int16_t>(clamp_map(int32_t(values[i]) - out[i]));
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
    lb1_in_row_bands(lb1_row_band_count(r.threadCount, fine.width, fine.height), fine.height, [&](int32_t first, int32_t end, int) {
        lb1_expand_rows(fine.width, fine.height, coarse.width, coarse.height, r.panorama, r.pyramid + coarse.offset,
            first, end, expansion);
        for (int64_t i = static_cast<int64_t>(first) * fine.width; i < static_cast<int64_t>(end) * fine.width; ++i)
            level[i] = static_cast<int16_t>(clamp_map(int32_t(detail[i]) + expansion[i]));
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
    lb1_direct_level levels[kMaxLevels];
    for (int32_t k = 0; k <= r.n; ++k) {
        const pyramid_level& fine = r.levels[k];
        int16_t* detail = k == 0 ? r.detail : r.scratch + (fine.offset - r.levels[1].offset);
        level_detail(r, k, detail);
        set_level_weights(*r.settings, k, r.n);
        levels[k] = {fine.width, fine.height, remap_weights(*r.settings), r.pyramid + fine.offset, detail};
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
    const float share = r.fast.requested ? lb1_fast_level_share(*r.settings, r.n + 1)
                                         : kLevelsShare / static_cast<float>(r.n + 1);
    for (int32_t k = 0; k <= r.n; ++k) {
        const pyramid_level& fine = r.levels[k];
        const pyramid_level& coarse = r.levels[k + 1];
        int16_t* gaussian = r.pyramid + fine.offset;
        lb1_detail(fine.width, fine.height, coarse.width, coarse.height, r.panorama, 0, 0,
            r.pyramid + coarse.offset, gaussian, r.detail);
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
    if (!(s[3] > 0.0f || s[4] > 0.0f))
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

    r.n = remapped_levels(d.width, d.height);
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
    lb1_in_row_bands(lb1_row_band_count(r.threadCount, d.width, d.height), d.height, [&](int32_t first, int32_t end, int) {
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

void lb1_linear_table(float* table, int32_t count, double top)
{
    table[0] = 0.0f;
    for (int32_t i = 1; i < count; ++i)
        table[i] = static_cast<float>(top * std::pow(static_cast<double>(i) / (count - 1), kDisplayGamma));
}

uint64_t lb1_pyramid_values(int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return 0;
    return std::max(pyramid_buffer_size(width, height), pyramid_exact_size(width, height, remapped_levels(width, height) + 2));
}

int32_t lb1_work_size(int32_t, const image_desc* desc, uint64_t* size)
{
    const uint64_t pixels = static_cast<uint64_t>(std::max(desc->width, 0)) * std::max(desc->height, 0);
    *size = 4 * lb1_pyramid_values(desc->width, desc->height) + 2 * pixels;
    return 1;
}

int32_t lb1_log_luminance(image_desc desc, const void* input, int16_t* map)
{
    return lb1_log_luminance_threads(desc, input, map, 1);
}

int32_t lb1_log_luminance_threads(image_desc desc, const void* input, int16_t* map, int32_t threadCount)
{
    if (desc.height <= 0 || desc.width <= 0)
        return 0;
    if (desc.inBits == 16)
        return log_luminance(desc, static_cast<const uint16_t*>(input), map, threadCount);
    return log_luminance(desc, static_cast<const uint8_t*>(input), map, threadCount);
}

float lb1_compression_factor(const tone_settings& s)
{
    const double strength = s[0];
    const float f0 = static_cast<float>(strength < 50 ? 0.9 - 0.007 * strength : 1.1 - 0.011 * strength);
    const float f = static_cast<float>(static_cast<double>(f0) / (static_cast<double>(s[7]) + 1.0));
    return f > 0.0f ? std::min(f, 1.0f) : 0.0f;
}

int32_t lb1_band_threshold(const tone_settings& s)
{
    const double tone = s[1];
    const float span = static_cast<float>(0.92 - (tone <= 0 ? tone / 10 : tone / 20));
    const double threshold = static_cast<double>(lb1_log_scale) * span / (static_cast<double>(s[5]) + 1.0);
    // Beyond 2 * kMapMax every value lies in the band anyway; the clamp only keeps the conversion defined.
    if (!(threshold == threshold))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(threshold), -2.0 * kFixedOne, 2.0 * kFixedOne));
}

int32_t lb1_remap_level(int32_t fullWidth, int32_t fullHeight, int32_t levelWidth, int32_t levelHeight,
    int32_t level, const tone_settings* settings, int32_t keyCount, const int16_t* keyLevels, const int64_t* keyOffsets,
    const int16_t* keyPyramids, int32_t threadCount, int16_t* scratch, const int16_t* fullMap, int64_t levelOffset,
    const int16_t* gaussian, int16_t* detail)
{
    const int32_t keys = (*settings)[10] >= 0.0f ? keyCount : 0;
    const lb1_remap_weights weights = remap_weights(*settings);
    const int32_t a = weights.a, b = weights.b, threshold = weights.threshold;
    if (keys == 0 && lb1_remap_direct(fullWidth, fullHeight, levelWidth, levelHeight, level, weights,
                         threadCount, scratch, lb1_pyramid_values(fullWidth, fullHeight), fullMap, gaussian, detail))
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

int32_t lb1_tone_map(const image_desc* desc, const optimParam* options, progress_cb progress,
    tone_settings* settings, int32_t reuse, int16_t* map, const void* input, uint64_t workLength, void* output)
{
    std::lock_guard<std::mutex> hold(lb1_run_lock);
    if (!desc || !settings || !input || !output || !accepted(*desc))
        return kLb1BadInput;
    run r{};
    r.desc = *desc;
    r.settings = settings;
    r.progress = progress;
    r.threadCount = options && options->useTempFiles == 0 ? options->threadCount : 1;
    r.panorama = static_cast<int32_t>((*settings)[15]);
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
