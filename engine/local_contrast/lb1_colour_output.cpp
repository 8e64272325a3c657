#include "engine/local_contrast/lb1_colour_output.h"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/api/pixel_utils.h"
#include "engine/local_contrast/lb1_constants.h"
#include "engine/local_contrast/lb1_log_luminance.h"
#include "engine/local_contrast/lb1_row_bands.h"
#include "engine/local_contrast/lb1_settings.h"
#include "engine/support/cpu_features.h"
#include "engine/support/luminance.h"
#include "engine/support/scratch.h"
#include "engine/support/float_to_int.h"

namespace {

constexpr int32_t kWhite = 32767;  // the plane value of full white after the stretch
constexpr int32_t kPlanar = 3;
constexpr int32_t kPlaneValues = 65536;

// ---- Clip stretch -----------------------------------------------------------------------------

uint64_t percent_of(double percent, uint64_t pixels)
{
    return engine_trunc<uint64_t>(percent / 100 * static_cast<double>(pixels));
}

// Bins taken from bin 0 upward until they hold `clipped` pixels (at most 65535).
int32_t black_point(const uint32_t* histogram, uint64_t clipped)
{
    if (clipped == 0)
        return 0;
    uint64_t count = 0;
    int32_t bins = 0;
    while (bins < kLb1Bins - 1 && count < clipped)
        count += histogram[bins++];
    return bins;
}

// One below the last bin taken off the top while more than `kept` pixels remain (never below bin 1).
int32_t white_point(const uint32_t* histogram, uint64_t pixels, uint64_t kept)
{
    int32_t k = kLb1Bins - 1;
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

struct stretch_setup {
    int32_t black;
    float gain;
};

// The black point and gain from the plane's histogram; false when the black point is not below
// the white point.
bool stretch_of(const uint32_t* histogram, uint64_t pixels, const tone_settings& s, stretch_setup& setup)
{
    const int32_t black = black_point(histogram, percent_of(s[lb1_slot::BlackClip], pixels));
    const int32_t white =
        white_point(histogram, pixels, percent_of(100.0 - static_cast<double>(s[lb1_slot::WhiteClip]), pixels));
    if (white <= black)
        return false;
    setup = {black, static_cast<float>(kWhite) / static_cast<float>(white - black)};
    return true;
}

// ---- Colour output ----------------------------------------------------------------------------

struct colour_setup {
    double gamma;       // applied to the plane's luminance
    double saturation;  // exponent of the colour ratios
    bool whiteBalance;
    float kx, kz;  // white-point factors of X and Z
    float maxOut;  // largest output sample
};

colour_setup colour_settings(const tone_settings& s, int32_t outBits)
{
    colour_setup c{};
    const float m = static_cast<float>(0.045 * s[lb1_slot::Midtone] + 0.8);
    // The bounds are the decimal ones: 1.41f is above 1.41 and would refuse an m of 1.40999997.
    c.gamma = m > 0.2 && m < 1.41 ? 1.0 / (kDisplayGamma * m) : 1.0 / kDisplayGamma;
    c.saturation = (static_cast<double>(s[lb1_slot::Saturation]) + 10) / 20;
    c.whiteBalance = s[lb1_slot::ColorTemperature] != 0.0f;
    c.kx = c.kz = 1.0f;
    if (c.whiteBalance) {
        const white_balance wb = white_balance_for(kelvin_from(6500.0f - 260.0f * s[lb1_slot::ColorTemperature]));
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

// How the colour ratio V / Y is raised to the saturation s: s = 1 and s = 1/2 are common.
enum class ratio_power { same, root, general };

ratio_power power_of(const colour_setup& c)
{
    return c.saturation == 1.0 ? ratio_power::same : c.saturation == 0.5 ? ratio_power::root : ratio_power::general;
}

// M * (V / Y)^s * Lg, clamped and truncated; not-a-number gives 0. For s = 1/2 the square root
// gives the same single-precision power: a square root of a float is never within a rounding
// error of the double closest to a float rounding midpoint. For the same reason the float square
// root is the double one rounded to float (a double carries more than twice a float's digits), so
// it is taken in single precision, four lanes to an instruction. The clamped value lies in
// 0 .. 65535, so truncating it is its conversion to an integer.
template <ratio_power Power>
int32_t output_sample(float v, float y, float lg, const colour_setup& c)
{
    const float ratio = v / y;
    float power;
    if constexpr (Power == ratio_power::same)
        power = ratio;
    else if constexpr (Power == ratio_power::root)
        power = std::sqrt(ratio);
    else
        power = static_cast<float>(std::pow(static_cast<double>(ratio), c.saturation));
    const float value = c.maxOut * power * lg;
    if (!(value == value))
        return 0;
    return static_cast<int32_t>(std::clamp(value, 0.0f, c.maxOut));
}

#if defined(__SSE2__)
// Four samples of output_sample<root> at once: the same operations, lane by lane. max(value, 0)
// gives 0 for not-a-number as the scalar test does.
inline __m128i root_samples(__m128 v, __m128 y, __m128 lg, __m128 maxOut)
{
    const __m128 power = _mm_sqrt_ps(_mm_div_ps(v, y));
    const __m128 value = _mm_mul_ps(_mm_mul_ps(maxOut, power), lg);
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(value, _mm_setzero_ps()), maxOut));
}
#endif

#if defined(__x86_64__)
// Eight samples of output_sample<root> at once, as root_samples does four.
__attribute__((target("avx2"))) inline __m256i root_samples8(__m256 v, __m256 y, __m256 lg, __m256 maxOut)
{
    const __m256 value = _mm256_mul_ps(_mm256_mul_ps(maxOut, _mm256_sqrt_ps(_mm256_div_ps(v, y))), lg);
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(value, _mm256_setzero_ps()), maxOut));
}
#endif

// Lg = min((v / 32767)^gamma, 1) of plane values v = first .. end - 1; entry 0 is never read.
void gamma_entries(const colour_setup& c, float* table, int32_t first, int32_t end)
{
    for (int32_t v = first; v < end; ++v) {
        const float l = static_cast<float>(v) / static_cast<float>(kWhite);
        table[v] = v == 0 ? 0.0f : std::min(static_cast<float>(std::pow(static_cast<double>(l), c.gamma)), 1.0f);
    }
}

struct render_tables {
    float* linear;  // 2^inBits entries
    float* gamma;   // kPlaneValues entries
    int32_t levels;

    // Entries first .. end - 1 of both tables one after the other (the linearisation's first).
    void make(const colour_setup& c, int32_t first, int32_t end) const
    {
        if (first < levels)
            lb1_linear_entries(linear, first, std::min(end, levels), levels, levels - 1);
        if (end > levels)
            gamma_entries(c, gamma, std::max(first, levels) - levels, end - levels);
    }
    int32_t size() const { return levels + kPlaneValues; }
};

constexpr int32_t kSpan = 256;  // pixels of a row taken through each step together

// The samples of up to kSpan pixels, one array per colour; lit is 0 for a pixel that stays black.
// Aligned for loads of eight lanes.
struct span_samples {
    alignas(32) float r[kSpan], g[kSpan], b[kSpan], y[kSpan], lg[kSpan];
    alignas(32) int32_t lit[kSpan];
    alignas(32) int32_t out[3][kSpan];
};

#if defined(__x86_64__)
// The whole blocks of eight of output_sample<root>; returns the pixels done.
__attribute__((target("avx2"))) int32_t root_span_avx2(const colour_setup& c, span_samples& s, int32_t n)
{
    const __m256 maxOut = _mm256_set1_ps(c.maxOut);
    int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256 y = _mm256_load_ps(s.y + x), lg = _mm256_load_ps(s.lg + x);
        const __m256i lit = _mm256_load_si256(reinterpret_cast<const __m256i*>(s.lit + x));
        _mm256_store_si256(reinterpret_cast<__m256i*>(s.out[0] + x),
            _mm256_and_si256(lit, root_samples8(_mm256_load_ps(s.r + x), y, lg, maxOut)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(s.out[1] + x),
            _mm256_and_si256(lit, root_samples8(_mm256_load_ps(s.g + x), y, lg, maxOut)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(s.out[2] + x),
            _mm256_and_si256(lit, root_samples8(_mm256_load_ps(s.b + x), y, lg, maxOut)));
    }
    return x;
}
#endif

template <ratio_power Power>
void span_output(const colour_setup& c, span_samples& s, int32_t n)
{
    int32_t x = 0;
#if defined(__x86_64__)
    if constexpr (Power == ratio_power::root)
        if (kHasAvx2)
            x = root_span_avx2(c, s, n);
#endif
#if defined(__SSE2__)
    if constexpr (Power == ratio_power::root) {
        const __m128 maxOut = _mm_set1_ps(c.maxOut);
        for (; x + 4 <= n; x += 4) {
            const __m128 y = _mm_load_ps(s.y + x), lg = _mm_load_ps(s.lg + x);
            const __m128i lit = _mm_load_si128(reinterpret_cast<const __m128i*>(s.lit + x));
            _mm_store_si128(reinterpret_cast<__m128i*>(s.out[0] + x),
                _mm_and_si128(lit, root_samples(_mm_load_ps(s.r + x), y, lg, maxOut)));
            _mm_store_si128(reinterpret_cast<__m128i*>(s.out[1] + x),
                _mm_and_si128(lit, root_samples(_mm_load_ps(s.g + x), y, lg, maxOut)));
            _mm_store_si128(reinterpret_cast<__m128i*>(s.out[2] + x),
                _mm_and_si128(lit, root_samples(_mm_load_ps(s.b + x), y, lg, maxOut)));
        }
    }
#endif
    for (; x < n; ++x) {
        if (!s.lit[x]) {
            s.out[0][x] = s.out[1][x] = s.out[2][x] = 0;
            continue;
        }
        s.out[0][x] = output_sample<Power>(s.r[x], s.y[x], s.lg[x], c);
        s.out[1][x] = output_sample<Power>(s.g[x], s.y[x], s.lg[x], c);
        s.out[2][x] = output_sample<Power>(s.b[x], s.y[x], s.lg[x], c);
    }
}

// Pixels x0 .. x0 + n - 1 of row y: linear colours, luminance and Lg, then the samples, then
// their places, interleaved as on input or in three planes of width * height samples (red,
// green, blue, whatever the channel order).
template <class In, class Out>
void render_span(const image_desc& d, const colour_setup& c, const render_tables& t, const In* input,
    const uint16_t* plane, Out* output, int32_t y, int32_t x0, int32_t n, span_samples& s)
{
    const lb1_channel_offsets at = lb1_channels(d.channels, d.bgr);
    const In* p = input + static_cast<int64_t>(y) * d.inStride + static_cast<int64_t>(x0) * d.channels;
    const uint16_t* levels = plane + static_cast<int64_t>(y) * d.width + x0;
    for (int32_t x = 0; x < n; ++x, p += d.channels) {
        rgb v{t.linear[p[at.red]], t.linear[p[at.green]], t.linear[p[at.blue]]};
        const float luminance = kLumaGreen * v.g + kLumaRed * v.r + kLumaBlue * v.b;
        const uint16_t level = levels[x];
        s.lit[x] = luminance > 0.0f && level > 0 ? -1 : 0;
        if (c.whiteBalance && s.lit[x])
            v = white_balanced(v, luminance, c);
        s.r[x] = v.r;
        s.g[x] = v.g;
        s.b[x] = v.b;
        s.y[x] = luminance;
        s.lg[x] = t.gamma[level];
    }
    switch (power_of(c)) {
    case ratio_power::same: span_output<ratio_power::same>(c, s, n); break;
    case ratio_power::root: span_output<ratio_power::root>(c, s, n); break;
    case ratio_power::general: span_output<ratio_power::general>(c, s, n); break;
    }
    if (d.layout == kPlanar) {
        const int64_t size = static_cast<int64_t>(d.width) * d.height;
        Out* o = output + static_cast<int64_t>(y) * d.width + x0;
        for (int32_t x = 0; x < n; ++x) {
            o[x] = static_cast<Out>(s.out[0][x]);
            o[size + x] = static_cast<Out>(s.out[1][x]);
            o[2 * size + x] = static_cast<Out>(s.out[2][x]);
        }
        return;
    }
    Out* o = output + static_cast<int64_t>(y) * d.outStride + static_cast<int64_t>(x0) * d.channels;
    for (int32_t x = 0; x < n; ++x, o += d.channels) {
        o[at.red] = static_cast<Out>(s.out[0][x]);
        o[at.green] = static_cast<Out>(s.out[1][x]);
        o[at.blue] = static_cast<Out>(s.out[2][x]);
    }
}

template <class In, class Out>
void render_row(const image_desc& d, const colour_setup& c, const render_tables& t, const In* input,
    const uint16_t* plane, Out* output, int32_t y, span_samples& s)
{
    for (int32_t x0 = 0; x0 < d.width; x0 += kSpan)
        render_span(d, c, t, input, plane, output, y, x0, std::min(kSpan, d.width - x0), s);
}

// Rows first .. end - 1, in chunks on the workers when there are enough pixels.
template <class In, class Out>
void render_band(const image_desc& d, const colour_setup& c, const render_tables& t, const In* input,
    const uint16_t* plane, Out* output, int32_t first, int32_t end, int32_t threadCount)
{
    lb1_in_row_chunks(lb1_row_band_count(threadCount, d.width, end - first), d.width, end - first,
        [&](int32_t from, int32_t to, int) {
            span_samples s;
            for (int32_t y = first + from; y < first + to; ++y)
                render_row(d, c, t, input, plane, output, y, s);
        });
}

// The rows between two progress reports go out together; reports stay on the calling thread.
// Without a callback all rows go out at once.
// Without a callback the tables and all rows go out in one fan-out; with one, the tables are made
// first.
template <class In, class Out>
void render_rows(const image_desc& d, progress_cb progress, const colour_setup& c, const render_tables& t,
    const In* input, const uint16_t* plane, Out* output, float fraction, int32_t threadCount)
{
    if (!progress) {
        constexpr int32_t kEntriesPerChunk = 4096;
        lb1_steps steps;
        steps.add((t.size() + kEntriesPerChunk - 1) / kEntriesPerChunk);
        steps.add(lb1_row_chunk_count(d.width, d.height));
        steps.run(lb1_row_band_count(threadCount, d.width, d.height), [&](int32_t step, int32_t chunk, int) {
            if (step == 0) {
                t.make(c, chunk * kEntriesPerChunk, std::min((chunk + 1) * kEntriesPerChunk, t.size()));
                return;
            }
            span_samples s;
            for (int32_t y = lb1_chunk_first_row(d.width, chunk); y < lb1_chunk_end_row(d.width, d.height, chunk); ++y)
                render_row(d, c, t, input, plane, output, y, s);
        });
        return;
    }
    t.make(c, 0, t.size());
    const int32_t step = static_cast<int32_t>(d.height / 10.0 + 0.5);
    const float increment = (1.0f - fraction) / 10;
    for (int32_t first = 0; first < d.height;) {
        const int32_t end = step > 0 ? std::min(d.height, (first / step + 1) * step) : d.height;
        render_band(d, c, t, input, plane, output, first, end, threadCount);
        if (step > 0 && (end - 1) % step == step - 1) {
            fraction = std::min(fraction + increment, 1.0f);
            int reserved = 0;
            progress(&reserved, fraction);
        }
        first = end;
    }
}

template <class In>
void render_as(const image_desc& d, progress_cb progress, const colour_setup& c, const render_tables& t,
    const In* input, const uint16_t* plane, void* output, float fraction, int32_t threadCount)
{
    if (d.outBits == 8)
        render_rows(d, progress, c, t, input, plane, static_cast<uint8_t*>(output), fraction, threadCount);
    else if (d.outBits == 16)
        render_rows(d, progress, c, t, input, plane, static_cast<uint16_t*>(output), fraction, threadCount);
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
    scratch<uint32_t> histogram(static_cast<size_t>(kLb1Bins) * bands);  // one per worker, added up
    if (!histogram)
        return -4;
    const int64_t width = desc.width;
    lb1_in_row_chunks(bands, desc.width, desc.height, [&](int32_t first, int32_t end, int worker) {
        uint32_t* counts = histogram.get() + static_cast<size_t>(kLb1Bins) * worker;
        for (int64_t i = first * width; i < end * width; ++i)
            ++counts[plane[i]];
    });
    for (int32_t band = 1; band < bands; ++band)
        for (int32_t bin = 0; bin < kLb1Bins; ++bin)
            histogram[bin] += histogram[static_cast<size_t>(kLb1Bins) * band + bin];
    const uint64_t pixels = static_cast<uint64_t>(desc.width) * desc.height;
    // Each value's stretch once when the plane is larger than the table: the histogram's memory
    // holds it.
    uint16_t* stretched = reinterpret_cast<uint16_t*>(histogram.get());
    if (pixels <= kLb1Bins) {
        stretch_setup setup;
        if (!stretch_of(histogram.get(), pixels, *settings, setup))
            return -5;
        for (uint64_t i = 0; i < pixels; ++i)
            plane[i] = stretch(plane[i], setup.gain, setup.black);
        return desc.height;
    }
    if (lb1_stretch_table(histogram.get(), pixels, settings, stretched) < 0)
        return -5;
    lb1_in_row_chunks(lb1_row_band_count(threadCount, desc.width, desc.height), desc.width, desc.height,
        [&](int32_t first, int32_t end, int) {
            for (int64_t i = first * width; i < end * width; ++i)
                plane[i] = stretched[plane[i]];
        });
    return desc.height;
}

int32_t lb1_stretch_table(const uint32_t* histogram, uint64_t pixels, const tone_settings* settings, uint16_t* table)
{
    stretch_setup setup;
    if (!stretch_of(histogram, pixels, *settings, setup))
        return -5;
    for (int32_t v = 0; v < kLb1Bins; ++v)
        table[v] = stretch(static_cast<uint16_t>(v), setup.gain, setup.black);
    return 0;
}

int32_t lb1_render_output(image_desc desc, progress_cb progress, const tone_settings* settings, const void* input,
    const uint16_t* plane, void* output, float fraction)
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
    const colour_setup c = colour_settings(*settings, desc.outBits);
    const render_tables t{table.get(), table.get() + levels, levels};
    if (desc.inBits == 8)
        render_as(desc, progress, c, t, static_cast<const uint8_t*>(input), plane, output, fraction, threadCount);
    else
        render_as(desc, progress, c, t, static_cast<const uint16_t*>(input), plane, output, fraction, threadCount);
    return desc.height;
}
