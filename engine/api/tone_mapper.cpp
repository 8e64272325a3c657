#include "engine/api/tone_mapper.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <sched.h>
#include <unistd.h>

#include "engine/gradient/tm_tone_map.h"
#include "engine/local_contrast/lb1_row_bands.h"
#include "engine/local_contrast/lb1_settings.h"
#include "engine/local_contrast/lb1_tone_map.h"
#include "engine/support/scratch.h"

namespace {

constexpr int32_t kNoMemory = -4;
constexpr uint8_t kOpaque = 255;

// Packed 8-bit RGB of the picture and the numbers of the look, as both methods take them.
struct render_job {
    int32_t width;
    int32_t height;
    uint8_t* packed;
    optimParam options;
    tone_settings settings;

    image_desc packed_rgb() const { return {width, height, 3, 8, 8, 3 * width, 3 * width, 0, 0, 0}; }
    size_t packed_bytes() const { return size_t(3) * size_t(width) * size_t(height); }
};

struct engine_deleter {
    void operator()(uint8_t* memory) const { engine_free(memory); }
};
using engine_bytes = std::unique_ptr<uint8_t, engine_deleter>;

engine_bytes allocate_bytes(size_t count) { return engine_bytes(static_cast<uint8_t*>(engine_calloc(count, 1))); }

// A method's result and the packed RGB it left (none when it did not run or failed), in memory
// of its own or in the packed input.
struct render_result {
    int32_t code = 0;
    engine_bytes memory;
    const uint8_t* rgb = nullptr;
};

// The picture is rendered over the packed input: the run reads each pixel before writing it, and
// a separate output would be 3 bytes a pixel more of fresh memory to fault in.
render_result run_local_contrast(render_job& job)
{
    image_desc desc = job.packed_rgb();
    job.settings[lb1_slot::FastPath] = -1.0f;  // the fast path stays off
    int32_t code = lb1_tone_map(&desc, &job.options, nullptr, &job.settings, 0, nullptr, job.packed, 0, job.packed);
    if (code < 0)
        return {code, nullptr, nullptr};
    return {code, nullptr, job.packed};
}

render_result run_gradient_domain(render_job& job)
{
    float linearise[256];
    float exponents[256];
    lin_table_build(0, 256, linearise);
    exponent_table_build(exponents, -8);
    tm_stats stats{};
    image_desc desc = job.packed_rgb();
    uint64_t total = 0;
    tm_work_size(kToneMap8Bit, &desc, &job.settings, nullptr, &total);
    engine_bytes work = allocate_bytes(total);
    if (!work)
        return {kNoMemory, nullptr, nullptr};
    image_desc fresh = job.packed_rgb();
    int32_t code = tm_tone_map(kToneMap8Bit, &fresh, &job.options, &job.settings, &stats, exponents, linearise, nullptr,
        job.packed, work.get());
    if (code < 0)
        return {code, nullptr, nullptr};
    // The picture is left as packed RGB at the start of the work buffer.
    const uint8_t* rgb = work.get();
    return {code, std::move(work), rgb};
}

render_result run_method(int64_t method, render_job& job)
{
    if (method == kLocalContrastMethod)
        return run_local_contrast(job);
    if (method == kGradientMethod)
        return run_gradient_domain(job);
    return {};
}

// Every pixel but a row's last moves as one 4-byte word: the packed side's fourth byte is the next
// pixel's first (written over next, or read and replaced), so only the last needs its three bytes.
void pack_rows(const uint8_t* buffer, int32_t width, int32_t stride, int32_t first, int32_t end, uint8_t* packed)
{
    packed += size_t(3) * size_t(width) * size_t(first);
    for (int32_t r = first; r < end; ++r) {
        const uint8_t* pixel = buffer + size_t(r) * size_t(stride);
        for (int32_t c = 0; c + 1 < width; ++c, pixel += 4, packed += 3)
            std::memcpy(packed, pixel, 4);
        std::memcpy(packed, pixel, 3);
        packed += 3;
    }
}

// Byte 3 of every pixel and the row tails become 255; the colours only when there are new ones.
void write_back_rows(const uint8_t* rgb, int32_t width, int32_t stride, int32_t first, int32_t end, uint8_t* buffer)
{
    constexpr uint32_t kOpaqueByte3 = std::endian::native == std::endian::little ? 0xff000000u : 0xffu;
    if (rgb)
        rgb += size_t(3) * size_t(width) * size_t(first);
    for (int32_t r = first; r < end; ++r) {
        uint8_t* row = buffer + size_t(r) * size_t(stride);
        if (rgb) {
            for (int32_t c = 0; c + 1 < width; ++c, rgb += 3) {
                uint32_t word;
                std::memcpy(&word, rgb, 4);
                word |= kOpaqueByte3;
                std::memcpy(row + 4 * c, &word, 4);
            }
            std::memcpy(row + 4 * (width - 1), rgb, 3);
            row[4 * (width - 1) + 3] = kOpaque;
            rgb += 3;
        } else {
            for (int32_t c = 0; c < width; ++c)
                row[4 * c + 3] = kOpaque;
        }
        std::memset(row + 4 * size_t(width), kOpaque, size_t(stride) - 4 * size_t(width));
    }
}

// Both copies go over the rows on the workers: every row is its own.
void pack_rgb(const uint8_t* buffer, int32_t width, int32_t height, int32_t stride, int32_t threadCount,
    uint8_t* packed)
{
    lb1_in_row_chunks(lb1_row_band_count(threadCount, width, height), width, height,
        [&](int32_t first, int32_t end, int) { pack_rows(buffer, width, stride, first, end, packed); });
}

void write_back(const uint8_t* rgb, int32_t width, int32_t height, int32_t stride, int32_t threadCount, uint8_t* buffer)
{
    lb1_in_row_chunks(lb1_row_band_count(threadCount, width, height), width, height,
        [&](int32_t first, int32_t end, int) { write_back_rows(rgb, width, stride, first, end, buffer); });
}

}  // namespace

tone_settings tone_settings_from(const std::vector<float>& numbers)
{
    tone_settings settings{};
    size_t count = std::min<size_t>(numbers.size(), kToneSettingsCount);
    std::copy_n(numbers.begin(), count, settings.slot);
    return settings;
}

int32_t engine_processor_count()
{
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) > 0)
        return CPU_COUNT(&usable);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online > 0)
        return static_cast<int32_t>(std::min<long>(online, std::numeric_limits<int32_t>::max()));
    return 1;
}

ToneMapper::ToneMapper(int32_t threadCount) : threadCount_(threadCount > 0 ? threadCount : engine_processor_count()) {}

int32_t ToneMapper::processPhoto(const EffectPreset& preset, int32_t width, int32_t height, int32_t stride,
    uint8_t* buffer)
{
    if (width <= 0 || height <= 0)
        return 0;
    if (!buffer || stride < 0 || stride / 4 < width)
        return kToneMapperBadInput;

    render_job job{};
    job.width = width;
    job.height = height;
    job.options.threadCount = threadCount_;
    job.settings = tone_settings_from(preset.settings);

    render_result result;
    engine_bytes packed = allocate_bytes(job.packed_bytes());
    if (!packed) {
        result.code = kNoMemory;
    } else {
        const engine_range fresh{packed.get(), job.packed_bytes()};
        engine_populate(&fresh, 1, job.options.threadCount);
        pack_rgb(buffer, width, height, stride, job.options.threadCount, packed.get());
        job.packed = packed.get();
        result = run_method(preset.methodNumber, job);
    }
    // A failed or missing render never replaces the photo: its colours stay as they were.
    write_back(result.rgb, width, height, stride, job.options.threadCount, buffer);
    return result.code;
}
