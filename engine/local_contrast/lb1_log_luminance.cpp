#include "engine/local_contrast/lb1_log_luminance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/local_contrast/lb1_constants.h"
#include "engine/local_contrast/lb1_row_bands.h"
#include "engine/support/fan_out.h"
#include "engine/support/luminance.h"
#include "engine/support/scratch.h"

float lb1_log_scale = kLb1InitialLogScale;
float lb1_log_center = kLb1InitialLogCenter;

namespace {

// First bin from `start` after which the running count exceeds `threshold`; 65536 when none.
int32_t walk_bins(const uint32_t* histogram, int32_t start, uint64_t threshold, uint64_t& count)
{
    for (int32_t bin = start; bin < kLb1Bins; ++bin) {
        count += histogram[bin];
        if (count > threshold)
            return bin;
    }
    return kLb1Bins;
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
        return -kLb1MapMax;
    const double value = (std::log(static_cast<double>(luminance)) - lb1_log_center) * lb1_log_scale + 0.5;
    return static_cast<int16_t>(std::clamp(std::trunc(value), -double(kLb1MapMax), double(kLb1MapMax)));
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
int32_t log_luminance(const image_desc& d, const Sample* input, int16_t* map, int16_t* copy, int32_t threadCount)
{
    constexpr int32_t levels = 1 << (8 * sizeof(Sample));
    constexpr int32_t kBinsPerChunk = 4096;
    const int32_t bands = lb1_histogram_band_count(threadCount, d.width, d.height);
    const int32_t workers = lb1_row_band_count(threadCount, d.width, d.height);
    scratch<float> table(levels);
    scratch<uint32_t> histogram(static_cast<size_t>(kLb1Bins) * bands);  // one per worker, added up
    if (!table || !histogram)
        return -4;
    lb1_linear_table(table.get(), levels, 255.0);
    const lb1_channel_offsets at = lb1_channels(d.channels, d.bgr);
    auto row = [&](int32_t y) { return input + static_cast<int64_t>(y) * d.inStride; };

    // The histograms' memory holds one cache per worker once the counts are used, set up by each
    // worker on its first chunk of the map.
    const int32_t slotBits = cache_slot_bits(static_cast<uint64_t>(kLb1Bins) * bands * sizeof(uint32_t), workers);
    uint64_t* caches = reinterpret_cast<uint64_t*>(histogram.get());
    std::optional<log_map_cache> cache[kMaxWorkers];
    const float* linear = table.get();

    // The counts (by the first `bands` workers only, one histogram each), their sum bin by bin,
    // the scale and centre, then the map: every map value depends on its own pixel only.
    enum : int32_t { kCount, kAdd, kValues, kMap };
    const int32_t chunks = lb1_row_chunk_count(d.width, d.height);
    lb1_steps steps;
    steps.add(chunks, bands);
    steps.add(bands > 1 ? kLb1Bins / kBinsPerChunk : 0);
    steps.add(1);
    steps.add(chunks);
    steps.run(workers, [&](int32_t step, int32_t chunk, int worker) {
        if (step == kCount) {
            uint32_t* counts = histogram.get() + static_cast<size_t>(kLb1Bins) * worker;
            for (int32_t y = lb1_chunk_first_row(d.width, chunk); y < lb1_chunk_end_row(d.width, d.height, chunk);
                 ++y) {
                const Sample* p = row(y);
                for (int32_t x = 0; x < d.width; ++x, p += d.channels)
                    ++counts[luminance_bin<Sample>(p[at.red], p[at.green], p[at.blue])];
            }
        } else if (step == kAdd) {
            for (int32_t bin = chunk * kBinsPerChunk; bin < (chunk + 1) * kBinsPerChunk; ++bin)
                for (int32_t band = 1; band < bands; ++band)
                    histogram[bin] += histogram[static_cast<size_t>(kLb1Bins) * band + bin];
        } else if (step == kValues) {
            set_log_values(histogram.get(), static_cast<uint64_t>(d.width) * d.height);
        } else {
            std::optional<log_map_cache>& cached = cache[worker];
            if (!cached)
                cached.emplace(caches + (size_t(worker) << slotBits), slotBits);
            for (int32_t y = lb1_chunk_first_row(d.width, chunk); y < lb1_chunk_end_row(d.width, d.height, chunk);
                 ++y) {
                const Sample* p = row(y);
                int16_t* out = map + static_cast<int64_t>(y) * d.width;
                for (int32_t x = 0; x < d.width; ++x, p += d.channels) {
                    const float luminance = kLumaRed * linear[p[at.red]] + kLumaGreen * linear[p[at.green]] +
                        kLumaBlue * linear[p[at.blue]];
                    out[x] = luminance <= 0.0f ? int16_t(-kLb1MapMax) : (*cached)(luminance);
                }
                if (copy)
                    std::memcpy(copy + static_cast<int64_t>(y) * d.width, out,
                        static_cast<size_t>(d.width) * sizeof(int16_t));
            }
        }
    });
    return d.height;
}

}  // namespace

void lb1_linear_table(float* table, int32_t count, double top) { lb1_linear_entries(table, 0, count, count, top); }

void lb1_linear_entries(float* table, int32_t first, int32_t end, int32_t count, double top)
{
    for (int32_t i = first; i < end; ++i)
        table[i] =
            i == 0 ? 0.0f : static_cast<float>(top * std::pow(static_cast<double>(i) / (count - 1), kDisplayGamma));
}

int32_t lb1_log_luminance(image_desc desc, const void* input, int16_t* map)
{
    return lb1_log_luminance_threads(desc, input, map, 1);
}

int32_t lb1_log_luminance_threads(image_desc desc, const void* input, int16_t* map, int32_t threadCount, int16_t* copy)
{
    if (desc.height <= 0 || desc.width <= 0)
        return 0;
    if (desc.inBits == 16)
        return log_luminance(desc, static_cast<const uint16_t*>(input), map, copy, threadCount);
    return log_luminance(desc, static_cast<const uint8_t*>(input), map, copy, threadCount);
}
