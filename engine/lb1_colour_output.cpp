// The last two stages of the local-contrast method: the clip stretch of the luminance plane and the
// colour output.
#include <algorithm>
#include <cmath>

#include "engine/fan_out.h"
#include "engine/lb1_row_bands.h"
#include "engine/lb1_tone_map.h"
#include "engine/pixel_utils.h"
#include "engine/scratch.h"

namespace {

constexpr int32_t kBins = 65536;
constexpr int32_t kWhite = 32767;  // the plane value of full white after the stretch
constexpr double kDisplayGamma = 2.2;
constexpr int32_t kPlanar = 3;
constexpr int32_t kPlaneValues = 65536;
constexpr int64_t kMinPixelsPerWorker = 4096;  // fewer are written sooner than a worker starts

// ---- Clip stretch -----------------------------------------------------------------------------

uint64_t percent_of(float percent, uint64_t pixels)
{
    return static_cast<uint64_t>(static_cast<double>(percent) / 100 * static_cast<double>(pixels));
}

// Bins taken from bin 0 upward until they hold `clipped` pixels (at most 65535).
int32_t black_point(const uint32_t* histogram, uint64_t clipped)
{
    if (clipped == 0)
        return 0;
    uint64_t count = 0;
    int32_t bins = 0;
    while (bins < kBins - 1 && count < clipped)
        count += histogram[bins++];
    return bins;
}

// One below the last bin taken off the top while more than `kept` pixels remain (never below bin 1).
int32_t white_point(const uint32_t* histogram, uint64_t pixels, uint64_t kept)
{
    int32_t k = kBins - 1;
    uint64_t count = pixels;
    if (count <= kept)
        return k;
    for (;; --k) {
        count -= histogram[k];
        if (count <= kept || k == 1)
            return k - 1;
    }
}

uint16_t stretch(uint16_t v, float gain, int32_t black)
{
    const float value = std::trunc(gain * static_cast<float>(int32_t(v) - black));
    return static_cast<uint16_t>(std::clamp(value, 0.0f, 65535.0f));
}

// ---- Colour output ----------------------------------------------------------------------------

struct colour_setup {
    double gamma;          // applied to the plane's luminance
    double saturation;     // exponent of the colour ratios
    bool whiteBalance;
    float kx, kz;          // white-point factors of X and Z
    float maxOut;          // largest output sample
};

colour_setup colour_settings(const tone_settings& s, int32_t outBits)
{
    colour_setup c{};
    const float m = static_cast<float>(0.045 * s[8] + 0.8);
    c.gamma = m > 0.2f && m < 1.41f ? 1.0 / (kDisplayGamma * m) : 1.0 / kDisplayGamma;
    c.saturation = (static_cast<double>(s[13]) + 10) / 20;
    c.whiteBalance = s[12] != 0.0f;
    c.kx = c.kz = 1.0f;
    if (c.whiteBalance) {
        const white_balance wb = white_balance_for(kelvin_from(6500.0f - 260.0f * s[12]));
        c.kx = wb.kx;
        c.kz = wb.kz;
    }
    c.maxOut = static_cast<float>((1u << std::clamp(outBits, 0, 16)) - 1);
    return c;
}

struct rgb {
    float r, g, b;
};

// Scales X and Z by the white point and goes back to RGB; Y keeps its value.
rgb white_balanced(rgb v, float y, const colour_setup& c)
{
    const float x = c.kx * (0.4124f * v.r + 0.3576f * v.g + 0.1805f * v.b);
    const float z = c.kz * (0.0193f * v.r + 0.1192f * v.g + 0.9505f * v.b);
    return {std::max(3.2406f * x - 1.5372f * y - 0.4986f * z, 0.0f),
        std::max(-0.9689f * x + 1.8758f * y + 0.0415f * z, 0.0f),
        std::max(0.0557f * x - 0.2040f * y + 1.0570f * z, 0.0f)};
}

// M * (V / Y)^s * Lg, clamped and truncated; not-a-number gives 0. For s = 1/2 the square root
// gives the same single-precision power: a square root of a float is never within a rounding
// error of the double closest to a float rounding midpoint.
float output_sample(float v, float y, float lg, const colour_setup& c)
{
    const float ratio = v / y;
    float power;
    if (c.saturation == 1.0)
        power = ratio;
    else if (c.saturation == 0.5)
        power = static_cast<float>(std::sqrt(static_cast<double>(ratio)));
    else
        power = static_cast<float>(std::pow(static_cast<double>(ratio), c.saturation));
    const float value = c.maxOut * power * lg;
    if (!(value == value))
        return 0.0f;
    return std::trunc(std::clamp(value, 0.0f, c.maxOut));
}

// Lg = min((v / 32767)^gamma, 1) of every plane value v > 0; entry 0 is never read.
void gamma_table(const colour_setup& c, float* table)
{
    table[0] = 0.0f;
    for (int32_t v = 1; v < kPlaneValues; ++v) {
        const float l = static_cast<float>(v) / static_cast<float>(kWhite);
        table[v] = std::min(static_cast<float>(std::pow(static_cast<double>(l), c.gamma)), 1.0f);
    }
}

// Where the three samples of pixel (x, y) go: interleaved as on input, or three planes of
// width * height samples (red, green, blue, whatever the channel order).
struct output_places {
    int64_t red, green, blue;
};

output_places output_at(const image_desc& d, const lb1_channel_offsets& at, int32_t x, int32_t y)
{
    if (d.layout == kPlanar) {
        const int64_t plane = static_cast<int64_t>(d.width) * d.height;
        const int64_t i = static_cast<int64_t>(y) * d.width + x;
        return {i, plane + i, 2 * plane + i};
    }
    const int64_t p = static_cast<int64_t>(y) * d.outStride + static_cast<int64_t>(x) * d.channels;
    return {p + at.red, p + at.green, p + at.blue};
}

struct render_tables {
    const float* linear;  // 2^inBits entries
    const float* gamma;   // kPlaneValues entries
};

template <class In, class Out>
void render_row(const image_desc& d, const colour_setup& c, const render_tables& t, const In* input,
    const uint16_t* plane, Out* output, int32_t y)
{
    const lb1_channel_offsets at = lb1_channels(d.channels, d.bgr);
    for (int32_t x = 0; x < d.width; ++x) {
        const In* p = input + static_cast<int64_t>(y) * d.inStride + static_cast<int64_t>(x) * d.channels;
        rgb v{t.linear[p[at.red]], t.linear[p[at.green]], t.linear[p[at.blue]]};
        const float luminance = 0.7152f * v.g + 0.2126f * v.r + 0.0722f * v.b;
        const uint16_t level = plane[static_cast<int64_t>(y) * d.width + x];
        rgb out{0.0f, 0.0f, 0.0f};
        if (luminance > 0.0f && level > 0) {
            if (c.whiteBalance)
                v = white_balanced(v, luminance, c);
            const float lg = t.gamma[level];
            out = {output_sample(v.r, luminance, lg, c), output_sample(v.g, luminance, lg, c),
                output_sample(v.b, luminance, lg, c)};
        }
        const output_places o = output_at(d, at, x, y);
        output[o.red] = static_cast<Out>(out.r);
        output[o.green] = static_cast<Out>(out.g);
        output[o.blue] = static_cast<Out>(out.b);
    }
}

// Rows first .. end - 1, in row bands on the workers when there are enough pixels; the calling
// thread writes the bands whose worker did not start.
template <class In, class Out>
void render_band(const image_desc& d, const colour_setup& c, const render_tables& t, const In* input,
    const uint16_t* plane, Out* output, int32_t first, int32_t end, int32_t workers)
{
    const int32_t rows = end - first;
    const int64_t pixels = static_cast<int64_t>(rows) * d.width;
    const int32_t bands = static_cast<int32_t>(std::min<int64_t>({workers, rows, pixels / kMinPixelsPerWorker}));
    auto band = [&](int b) {
        const int32_t from = first + static_cast<int32_t>(int64_t(rows) * b / bands);
        const int32_t to = first + static_cast<int32_t>(int64_t(rows) * (b + 1) / bands);
        for (int32_t y = from; y < to; ++y)
            render_row(d, c, t, input, plane, output, y);
    };
    if (bands < 2) {
        for (int32_t y = first; y < end; ++y)
            render_row(d, c, t, input, plane, output, y);
        return;
    }
    const int32_t started = engine_fan_out(bands, [&band](int b) { band(b); }).started;
    for (int32_t b = started; b < bands; ++b)
        band(b);
}

// The rows between two progress reports go out together; reports stay on the calling thread.
template <class In, class Out>
void render_rows(const image_desc& d, progress_cb progress, const colour_setup& c, const render_tables& t,
    const In* input, const uint16_t* plane, Out* output, float fraction, int32_t workers)
{
    const int32_t step = static_cast<int32_t>(d.height / 10.0 + 0.5);
    const float increment = (1.0f - fraction) / 10;
    for (int32_t first = 0; first < d.height;) {
        const int32_t end = step > 0 ? std::min(d.height, (first / step + 1) * step) : d.height;
        render_band(d, c, t, input, plane, output, first, end, workers);
        if (step > 0 && (end - 1) % step == step - 1 && progress) {
            fraction = std::min(fraction + increment, 1.0f);
            int reserved = 0;
            progress(&reserved, fraction);
        }
        first = end;
    }
}

template <class In>
void render_as(const image_desc& d, progress_cb progress, const colour_setup& c, const render_tables& t,
    const In* input, const uint16_t* plane, void* output, float fraction, int32_t workers)
{
    if (d.outBits == 8)
        render_rows(d, progress, c, t, input, plane, static_cast<uint8_t*>(output), fraction, workers);
    else if (d.outBits == 16)
        render_rows(d, progress, c, t, input, plane, static_cast<uint16_t*>(output), fraction, workers);
}

}  // namespace

int32_t lb1_map_scaling(image_desc desc, const tone_settings* settings, uint16_t* plane)
{
    return lb1_map_scaling_threads(desc, settings, plane, 1);
}

int32_t lb1_map_scaling_threads(image_desc desc, const tone_settings* settings, uint16_t* plane, int32_t threadCount)
{
    if (desc.width <= 0 || desc.height <= 0)
        return 0;
    const int32_t bands = lb1_histogram_band_count(threadCount, desc.width, desc.height);
    scratch<uint32_t> histogram(static_cast<size_t>(kBins) * bands);  // one per band, added up in band order
    if (!histogram)
        return -4;
    const int64_t width = desc.width;
    lb1_in_row_bands(bands, desc.height, [&](int32_t first, int32_t end, int band) {
        uint32_t* counts = histogram.get() + static_cast<size_t>(kBins) * band;
        for (int64_t i = first * width; i < end * width; ++i)
            ++counts[plane[i]];
    });
    for (int32_t band = 1; band < bands; ++band)
        for (int32_t bin = 0; bin < kBins; ++bin)
            histogram[bin] += histogram[static_cast<size_t>(kBins) * band + bin];
    const uint64_t pixels = static_cast<uint64_t>(desc.width) * desc.height;
    const tone_settings& s = *settings;
    const int32_t black = black_point(histogram.get(), percent_of(s[4], pixels));
    const int32_t white = white_point(histogram.get(), pixels, percent_of(100.0f - s[3], pixels));
    if (white <= black)
        return -5;
    const float gain = static_cast<float>(kWhite) / static_cast<float>(white - black);
    lb1_in_row_bands(lb1_row_band_count(threadCount, desc.width, desc.height), desc.height, [&](int32_t first, int32_t end, int) {
        for (int64_t i = first * width; i < end * width; ++i)
            plane[i] = stretch(plane[i], gain, black);
    });
    return desc.height;
}

int32_t lb1_render_output(image_desc desc, progress_cb progress, const tone_settings* settings,
    const void* input, const uint16_t* plane, void* output, float fraction)
{
    return lb1_render_output_threads(desc, progress, settings, input, plane, output, fraction, 1);
}

int32_t lb1_render_output_threads(image_desc desc, progress_cb progress, const tone_settings* settings,
    const void* input, const uint16_t* plane, void* output, float fraction, int32_t threadCount)
{
    if (desc.width <= 0 || desc.height <= 0)
        return 0;
    if (desc.inBits != 8 && desc.inBits != 16)
        return kLb1BadInput;
    const int32_t levels = 1 << desc.inBits;
    scratch<float> table(static_cast<size_t>(levels) + kPlaneValues);  // linearisation, then gamma
    if (!table)
        return -4;
    lb1_linear_table(table.get(), levels, levels - 1);
    const colour_setup c = colour_settings(*settings, desc.outBits);
    gamma_table(c, table.get() + levels);
    const render_tables t{table.get(), table.get() + levels};
    const int32_t workers = engine_worker_count(threadCount);
    if (desc.inBits == 8)
        render_as(desc, progress, c, t, static_cast<const uint8_t*>(input), plane, output, fraction, workers);
    else
        render_as(desc, progress, c, t, static_cast<const uint16_t*>(input), plane, output, fraction, workers);
    return desc.height;
}
