#include "engine/gradient/tm3_colour.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <immintrin.h>

#include "engine/api/pixel_utils.h"
#include "engine/gradient/tm_codes.h"
#include "engine/gradient/tm_pyramid_sizes.h"
#include "engine/gradient/tm_settings.h"
#include "engine/support/fan_out.h"
#include "engine/support/luminance.h"
#include "engine/support/scratch.h"
#include "engine/support/float_to_int.h"

namespace {

constexpr int kBins = 65536;
constexpr float kClampAbove = 5.0f;  // brighter samples of the plane count as 5
constexpr int32_t kNeutralKelvin = 6500;
constexpr float kKelvinPerStep = 260.0f;
constexpr int32_t kLowestKelvin = 2000;  // below this the daylight-locus polynomial bends back
constexpr float kShadowFloor = 0.02f;
constexpr float kProgressStart = 0.8f;
constexpr float kProgressStep = 0.02f;
constexpr int kModeRgbe = 0;
constexpr int kModeFloat = 10;
constexpr int kLayoutPlanar = 3;

float smooth_step(float e0, float e1, float v)
{
    if (v <= e0)
        return 0.0f;
    if (v >= e1)
        return 1.0f;
    float t = (v - e0) / (e1 - e0);
    return 3.0f * t * t - 2.0f * t * t * t;
}

float power(float base, double exponent) { return static_cast<float>(std::pow(static_cast<double>(base), exponent)); }

// The settings that the colour stage reads, by name.
struct colour_look {
    float strength, colorSaturation, whiteClip, gamma;
    float highlightsSmoothing, shadowsSmoothing, shadowsClipping;
    float colorTemperature, saturationHighlights, saturationShadows;
};

colour_look colour_look_of(const tone_settings& s)
{
    return {s[tm_slot::Strength], s[tm_slot::ColorSaturation], s[tm_slot::WhiteClip], s[tm_slot::Gamma],
        s[tm_slot::HighlightsSmoothing], s[tm_slot::ShadowsSmoothing], s[tm_slot::ShadowsClipping],
        s[tm_slot::ColorTemperature], s[tm_slot::SaturationHighlights], s[tm_slot::SaturationShadows]};
}

// Everything of tm3 that depends only on the settings and statistics, computed once per call.
struct tm3_constants {
    bool linear;
    float exponentL;     // E_L
    double exponentLog;  // E_log of the logarithmic mapping
    float saturation;    // sat0
    int hslStep;         // k
    float saturationFactor;
    double smoothingGamma;
    float logWeight;  // f
    float mean;
    float relativeScale[256];
    float cLog, rMax;
    float clipLow, clipHigh;
    float kX, kZ;
    float smoothingScale;
    float ampHighlights, ampShadows;
    float fullScale;
};

tm3_constants tm3_prepare(int32_t mode, const image_desc& desc, const colour_look& look, const tm_stats& st,
    const float* exponentTable)
{
    tm3_constants c{};
    c.linear = mode == kModeFloat || look.gamma < 0.0f;
    const double a = (look.gamma < 0.0f && mode != kModeFloat) ? -1.0 : 1.0;
    const float g = static_cast<float>(std::exp((50.0 - a * look.gamma) * 0.6931471805599453 / 50.0));
    c.exponentL = (c.linear ? 2.2f : 1.0f) * ((g > 0.24f && g < 2.01f) ? g : 1.0f);
    c.exponentLog = look.colorSaturation > 50.0f ? 0.45 - 0.1 + 0.011 * (look.colorSaturation - 50.0f) : 0.45;

    c.saturation = look.colorSaturation / 100.0f;
    c.hslStep = (look.colorSaturation < 40.0f || look.colorSaturation > 50.0f)
        ? engine_trunc<int>((look.colorSaturation - 50.0f) / 5.0f)
        : 0;
    c.saturationFactor = 1.0f + 0.1f * static_cast<float>(c.hslStep);
    c.smoothingGamma = c.linear ? 1.0 : 0.45;

    const float strength = std::max(look.strength, 1.0f);
    if (mode == 1 || mode == 2)
        c.logWeight = strength > 40.0f ? (129.4f - strength) * 0.0051f : (100.0f - strength) * 0.0076f;
    else if (mode == kModeRgbe || mode == kModeFloat)
        c.logWeight = (100.0f - strength) * 0.009f;

    c.mean = st.meanLuminance > 0.0f ? st.meanLuminance : 1.0f;
    for (int e = 0; e < 256; ++e)
        c.relativeScale[e] = exponentTable ? exponentTable[e] / c.mean : 0.0f;
    c.cLog = 1.0f;
    c.rMax = 1.0f;
    if (st.maxOverMean > 0.0f) {
        c.cLog = static_cast<float>(std::log(10.0) / std::log(st.maxOverMean + 1.0));
        c.rMax = 1.0f / st.maxOverMean;
    }

    const float lnMin = std::log(st.minLuminance);
    const float lnMax = std::log(st.meanLuminance * st.maxOverMean);
    c.clipHigh = lnMin + look.shadowsClipping * 0.01f * (st.logKey - lnMin);
    c.clipLow = c.clipHigh - 0.4f * (lnMax - st.logKey);

    c.kX = 1.0f;
    c.kZ = 1.0f;
    if (look.colorTemperature != 0.0f) {
        const int32_t kelvin = kelvin_from(static_cast<float>(kNeutralKelvin) - kKelvinPerStep * look.colorTemperature);
        const white_balance wb = white_balance_for(std::max(kelvin, kLowestKelvin));
        c.kX = wb.kx;
        c.kZ = wb.kz;
    }

    c.smoothingScale = 1.0f;
    if (look.highlightsSmoothing > 0.0f) {
        float w = (look.whiteClip >= 0.0f && look.whiteClip <= 10.0f) ? look.whiteClip : 0.25f;
        c.smoothingScale = static_cast<float>(((100.0f - (w + 0.001f)) / 100.0f) / std::exp(st.logWhite));
    }
    c.ampHighlights =
        (look.saturationHighlights / 10.0f) * (look.saturationHighlights > 0.0f ? 1.0f - c.saturation : c.saturation);
    c.ampShadows =
        (look.saturationShadows / 10.0f) * (look.saturationShadows > 0.0f ? 1.0f - c.saturation : c.saturation);
    c.fullScale = desc.outBits == 16 ? 65535.0f : 255.0f;
    return c;
}

// Red, green and blue sample positions within an interleaved pixel.
struct channel_order {
    int red, green, blue;
};

channel_order order_of(const image_desc& desc)
{
    int last = desc.channels - 1;
    return desc.bgr ? channel_order{last, last / 2, 0} : channel_order{0, last / 2, last};
}

// What a pixel's output takes from its input colour alone (everything but its luminance): a
// function of the input samples, so pixels of one colour share it.
struct colour_terms {
    float ell;       // log luminance of the input
    float A;         // the logarithmic mapping
    float ratio[3];  // (channel / Y)^sigma
    float copy[3];   // the smoothing copy, before its saturation step
};

float luminance_of(float R, float G, float B) { return kLumaRed * R + kLumaGreen * G + kLumaBlue * B; }

colour_terms colour_terms_of(const tm3_constants& c, const colour_look& look, const tm_stats& st, int32_t mode,
    const float* exponentTable, float R, float G, float B, float Y, int e)
{
    colour_terms t{};
    const float scale = mode == kModeRgbe ? exponentTable[e] : 1.0f;
    t.ell = static_cast<float>(std::log(static_cast<double>(Y) * scale));

    float Xw = 0.0f, Zw = 0.0f;
    if (look.colorTemperature != 0.0f) {
        Xw = c.kX * (0.4124f * R + 0.3576f * G + 0.1805f * B);
        Zw = c.kZ * (0.0193f * R + 0.1192f * G + 0.9505f * B);
    }
    if (look.shadowsClipping > 0.0f || c.logWeight > 0.0f) {
        const float x = mode == kModeRgbe ? Y * c.relativeScale[e] : Y / c.mean;
        const float numerator = static_cast<float>(std::log(x + 1.0f)) * c.cLog;
        const float denominator = static_cast<float>(std::log(8.0f * power(c.rMax * x, 0.23) + 2.0f));
        t.A = power(numerator / denominator, c.exponentLog);
    }
    if (look.colorTemperature != 0.0f) {
        R = std::max(0.0f, 3.2406f * Xw - 1.5372f * Y - 0.4986f * Zw);
        G = std::max(0.0f, -0.9689f * Xw + 1.8758f * Y + 0.0415f * Zw);
        B = std::max(0.0f, 0.0557f * Xw - 0.2040f * Y + 1.0570f * Zw);
    }

    float boost = 0.0f;
    if (look.saturationHighlights != 0.0f && t.ell >= st.logKey)
        boost = c.ampHighlights * smooth_step(st.logKey, st.logKeyHigh, t.ell);
    if (look.saturationShadows != 0.0f && t.ell < st.logKey)
        boost = c.ampShadows * (1.0f - smooth_step(st.logKeyLow, st.logKey, t.ell));
    float sigma = std::clamp(c.saturation + boost, 0.0f, 1.0f);
    if (c.linear)
        sigma *= 2.2f;
    t.ratio[0] = power(R / Y, sigma);
    t.ratio[1] = power(G / Y, sigma);
    t.ratio[2] = power(B / Y, sigma);

    if (look.highlightsSmoothing > 0.0f || look.shadowsSmoothing > 0.0f) {
        const float s = c.smoothingScale * scale;
        t.copy[0] = power(R * s, c.smoothingGamma);
        t.copy[1] = power(G * s, c.smoothingGamma);
        t.copy[2] = power(B * s, c.smoothingGamma);
    }
    return t;
}

// One output pixel of a colour with luminance above 0 from its colour's terms and its normalised
// luminance.
void tm3_pixel(const tm3_constants& c, const colour_look& look, const colour_terms& t, float L, float out[3])
{
    float b = L;
    if (look.shadowsClipping > 0.0f || c.logWeight > 0.0f)
        b = (1.0f - c.logWeight) * L + c.logWeight * t.A;
    if (look.shadowsClipping > 0.0f && t.ell < c.clipHigh) {
        if (t.ell < c.clipLow) {
            b = kShadowFloor;
        } else {
            float w = 1.0f - smooth_step(c.clipLow, c.clipHigh, t.ell);
            b = kShadowFloor * w + (1.0f - w) * b;
        }
    }
    const float Lout = power(b, c.exponentL);

    out[0] = Lout * t.ratio[0];
    out[1] = Lout * t.ratio[1];
    out[2] = Lout * t.ratio[2];

    if (look.highlightsSmoothing > 0.0f || look.shadowsSmoothing > 0.0f) {
        float copy[3] = {t.copy[0], t.copy[1], t.copy[2]};
        const float brightness = 0.1f * copy[2] + (0.2f * copy[0] + 0.7f * copy[1]);
        float beta = -1.0f;
        if (look.shadowsSmoothing > 0.0f && Lout > brightness)
            beta = look.shadowsSmoothing / 200.0f;
        else if (Lout < brightness && look.highlightsSmoothing > 0.0f)
            beta = look.highlightsSmoothing / 100.0f;
        if (beta >= 0.0f) {
            if (c.hslStep != 0) {
                float hsl[3];
                rgb_to_hsl(copy, hsl);
                hsl[1] = std::min(hsl[1] * c.saturationFactor, 1.0f);
                hsl_to_rgb(hsl, copy);
            }
            for (int k = 0; k < 3; ++k)
                out[k] = (1.0f - beta) * out[k] + beta * copy[k];
        }
    }
}

// The terms of recently seen colours, by their input samples: most of a photo's pixels repeat a
// colour met shortly before, and the powers are most of the stage's work. Direct-mapped; a slot
// holds its key plus one, so that zero-filled memory is empty. All workers of a run share one
// cache: a colour's terms are then made about once per run rather than once per worker, and the
// slots fit the shared processor cache where a cache per worker would not. The terms depend only
// on the key, so which worker makes them, or whether a slot keeps them, changes no output.
struct colour_slot {
    uint32_t version;  // odd while a worker writes the slot
    uint64_t tag;
    colour_terms terms;
    float unused[4];  // a slot to a cache line (the large caches start on a page)
};
static_assert(sizeof(colour_slot) == 64);

constexpr int32_t kColourCacheMaxBits = 18;
constexpr int32_t kColourCacheMinBits = 8;
constexpr int32_t kPrefetchAhead = 8;  // pixels
// A colour chunk is the rows left / (kColourChunksPerWorker * workers), but at least the rows /
// (kColourSmallestChunkPerWorker * workers).
constexpr int32_t kColourChunksPerWorker = 2;
constexpr int32_t kColourSmallestChunkPerWorker = 32;
constexpr std::size_t kColourSlotsPerZeroChunk = 256;  // 16 KiB; the smallest cache is one chunk
constexpr int32_t kZeroWaitSpins = 4096;

// Slots for `pixels` pixels: about one for every two, within the bounds above.
std::size_t colour_cache_slots(std::size_t pixels)
{
    int32_t bits = kColourCacheMinBits;
    while (bits < kColourCacheMaxBits && (std::size_t(1) << (bits + 1)) <= pixels)
        ++bits;
    return std::size_t(1) << bits;
}

// Applies f to each pair of fields of two sets of terms.
template <class F>
void each_term(colour_terms& a, colour_terms& b, F&& f)
{
    f(a.ell, b.ell);
    f(a.A, b.A);
    for (int k = 0; k < 3; ++k) {
        f(a.ratio[k], b.ratio[k]);
        f(a.copy[k], b.copy[k]);
    }
}

struct colour_cache {
    colour_slot* slots = nullptr;  // none: every pixel computes its terms
    int32_t bits = 0;

    colour_cache() = default;
    colour_cache(colour_slot* s, std::size_t count) : slots(s), bits(std::countr_zero(count)) {}

    colour_slot& slot_of(uint64_t key) const { return slots[(key * 0x9E3779B97F4A7C15ull) >> (64 - bits)]; }

    // Asks for a coming pixel's slot early: the slots are scattered over more memory than the
    // caches hold, and a pixel's work is too long for the processor to reach the next one's slot
    // on its own.
    void prefetch(uint64_t key) const
    {
        if (!slots)
            return;
        __builtin_prefetch(&slot_of(key));
    }

    // The slot's terms into `out` when it holds the key and no worker wrote it meanwhile (the
    // version before and after the copy are the same even). The writer's stores release and these
    // loads acquire, so a load that sees a newer write is followed by a version that has changed.
    static bool read(colour_slot& slot, uint64_t key, colour_terms& out)
    {
        std::atomic_ref<uint32_t> version(slot.version);
        const uint32_t before = version.load(std::memory_order_acquire);
        if (before % 2 != 0 || std::atomic_ref<uint64_t>(slot.tag).load(std::memory_order_acquire) != key + 1)
            return false;
        each_term(slot.terms, out,
            [](float& from, float& to) { to = std::atomic_ref<float>(from).load(std::memory_order_acquire); });
        return version.load(std::memory_order_relaxed) == before;
    }

    // The terms into the slot, unless another worker is writing it (then it keeps that one's).
    static void write(colour_slot& slot, uint64_t key, colour_terms& terms)
    {
        std::atomic_ref<uint32_t> version(slot.version);
        uint32_t seen = version.load(std::memory_order_relaxed);
        // Acquire: this writer's stores then come after the last writer's in every reader's view.
        if (seen % 2 != 0 ||
            !version.compare_exchange_strong(seen, seen + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        std::atomic_ref<uint64_t>(slot.tag).store(key + 1, std::memory_order_release);
        each_term(terms, slot.terms,
            [](float& from, float& to) { std::atomic_ref<float>(to).store(from, std::memory_order_release); });
        version.store(seen + 2, std::memory_order_release);
    }

    template <class Compute>
    const colour_terms& find(uint64_t key, colour_terms& own, Compute&& compute) const
    {
        if (slots) {
            colour_slot& slot = slot_of(key);
            if (read(slot, key, own))
                return own;
            own = compute();
            write(slot, key, own);
            return own;
        }
        own = compute();
        return own;
    }
};

// F * v truncated to 0 .. F; negative and not-a-number values give 0.
uint32_t to_sample(float v, float fullScale)
{
    float scaled = fullScale * v;
    if (!(scaled >= 0.0f))
        return 0;
    return static_cast<uint32_t>(std::min(scaled, fullScale));
}

void store(void* output, bool wide, std::size_t index, uint32_t value)
{
    if (wide)
        static_cast<uint16_t*>(output)[index] = static_cast<uint16_t>(value);
    else
        static_cast<uint8_t*>(output)[index] = static_cast<uint8_t>(value);
}

// Reports after rows 0, K, 2K, ... (K = round(H / 10)), 0.02 more each time from 0.8, never above 1.
struct tm3_progress {
    progress_cb callback;
    int32_t every;
    float fraction = kProgressStart;

    tm3_progress(progress_cb cb, int32_t height) : callback(cb), every(static_cast<int32_t>(height / 10.0 + 0.5)) {}
    void row_done(int32_t y)
    {
        if (!callback || (every == 0 ? y != 0 : y % every != 0))
            return;
        fraction = std::min(fraction + kProgressStep, 1.0f);
        int reserved = 0;
        callback(&reserved, fraction);
    }
};

// Closes the input-row file of the temporary-file variant on every way out.
struct row_file {
    FILE* file = nullptr;
    ~row_file()
    {
        if (file)
            std::fclose(file);
    }
};

}  // namespace

std::size_t tm3_luminance_offset(const image_desc* desc)
{
    int64_t bytes = 2 * static_cast<int64_t>(desc->height) * (static_cast<int64_t>(desc->outStride) - 2 * desc->width);
    if (bytes < 0)
        bytes = 0;
    return static_cast<std::size_t>((bytes + 3) / 4 * 4);
}

namespace {

// The linear map of the normalisation: v to max((v - lo) * scale, 0).
struct luminance_stretch {
    float lo, scale;
    float of(float v) const { return std::max((v - lo) * scale, 0.0f); }
};

// tm_normalize_luminance; given `leave`, the map goes there and the plane is left unstretched.
int32_t normalize_luminance(const image_desc* desc, const tone_settings* settings, float* luminance, int32_t threads,
    luminance_stretch* leave)
{
    const int64_t W = desc->width, H = desc->height;
    const std::size_t count = static_cast<std::size_t>(W * H);
    const float whiteClip = std::max((*settings)[tm_slot::WhiteClip], 0.0f);
    const float blackClip = std::clamp((*settings)[tm_slot::BlackClip], 0.0f, 10.0f);
    // Bands of whole rows; the extremes and the counts combine exactly in band order.
    const int bands = engine_row_band_count(threads, static_cast<int32_t>(W), static_cast<int32_t>(H), kTmMinBandRows,
        kTmMinBandSamples);
    auto band_of = [&](int b, std::size_t* first, std::size_t* last) {
        *first = static_cast<std::size_t>(H * b / bands) * static_cast<std::size_t>(W);
        *last = static_cast<std::size_t>(H * (b + 1) / bands) * static_cast<std::size_t>(W);
    };
    auto banded = [&](auto&& body) {
        auto one = [&](int b) {
            std::size_t first, last;
            band_of(b, &first, &last);
            body(b, first, last);
        };
        engine_run_bands(bands, one);
    };

    // Every value above kClampAbove is above the running highest (which never exceeds it), so the
    // clamp does not depend on the order.
    auto extremes = [&](std::size_t first, std::size_t last, float* low, float* high) {
        float lowest = 1e9f, highest = -1e9f;
        for (std::size_t i = first; i < last; ++i) {
            float v = luminance[i];
            lowest = std::min(lowest, v);
            if (v > highest) {
                if (v > kClampAbove)
                    luminance[i] = v = kClampAbove;
                highest = v;
            }
        }
        *low = lowest, *high = highest;
    };
    float lowest = 1e9f, highest = -1e9f;
    if (bands < 2) {
        extremes(0, count, &lowest, &highest);
    } else {
        float lows[kMaxWorkers], highs[kMaxWorkers];
        banded([&](int b, std::size_t first, std::size_t last) { extremes(first, last, &lows[b], &highs[b]); });
        for (int b = 0; b < bands; ++b) {
            lowest = std::min(lowest, lows[b]);
            if (highs[b] > highest)
                highest = highs[b];
        }
    }
    float offset = 0.0f, gain;
    if (highest > lowest) {
        offset = lowest;
        gain = 65535.0f / (highest - lowest);
    } else {
        gain = 32767.5f / (highest < 1e-30f ? 1e-4f : highest);
    }

    scratch<int32_t> histogram(kBins);
    if (!histogram)
        return kTmNoMemory;
    auto count_into = [&](std::size_t first, std::size_t last, int32_t* bins) {
        for (std::size_t i = first; i < last; ++i) {
            double position = static_cast<double>(gain * (luminance[i] - offset)) + 0.5;
            // Clamped before the cast, so that no value (nor a NaN) is out of an integer's range.
            position = position >= 0.0 ? std::min(position, static_cast<double>(kBins - 1)) : 0.0;
            bins[static_cast<int64_t>(position)] += 1;
        }
    };
    // Further bands count into histograms of their own (the serial route when there is no room).
    auto count_banded = [&]() {
        scratch<int32_t> bandCounts(static_cast<std::size_t>(bands - 1) * kBins);
        if (!bandCounts)
            return false;
        banded([&](int b, std::size_t first, std::size_t last) {
            count_into(first, last,
                b == 0 ? histogram.get() : bandCounts.get() + static_cast<std::size_t>(b - 1) * kBins);
        });
        // Counts add up the same in any order, so the workers take a share of the bins each.
        banded([&](int part, std::size_t, std::size_t) {
            const int first = kBins / bands * part, end = part == bands - 1 ? kBins : kBins / bands * (part + 1);
            for (int b = 1; b < bands; ++b)
                for (int k = first; k < end; ++k)
                    histogram[k] += bandCounts[static_cast<std::size_t>(b - 1) * kBins + k];
        });
        return true;
    };
    if (bands < 2 || !count_banded())
        count_into(0, count, histogram.get());

    const uint64_t blackCount =
        engine_trunc<uint64_t>(static_cast<float>(H) * (static_cast<float>(W) * (blackClip / 200.0f)));
    int64_t lowBin = kBins;
    uint64_t running = 0;
    for (int b = 0; b < kBins; ++b) {
        running += static_cast<uint64_t>(histogram[b]);
        if (running >= blackCount) {
            lowBin = b;
            break;
        }
    }

    const float kept = static_cast<float>((100.0 - static_cast<float>(std::min(whiteClip, 10.0f) + 0.0001f)) / 100.0);
    const uint64_t keptCount = engine_trunc<uint64_t>(static_cast<float>(H) * (static_cast<float>(W) * kept));
    int64_t highBin = kBins - 2;
    if (count > keptCount) {
        // The walk starts below the top bin, which always holds the brightest sample.
        uint64_t remaining = count;
        highBin = -1;
        for (int b = kBins - 2; b >= 0; --b) {
            remaining -= static_cast<uint64_t>(histogram[b]);
            if (remaining <= keptCount) {
                highBin = b - 1;
                break;
            }
        }
    }

    const float lo = offset + static_cast<float>(lowBin) / gain;
    const float hi = offset + static_cast<float>(highBin) / gain;
    if (lo >= hi)
        return kTmFlatLuminance;
    const luminance_stretch stretch{lo, 1.0f / (hi - lo)};
    if (leave) {
        *leave = stretch;
        return static_cast<int32_t>(H);
    }
    auto stretch_rows = [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            luminance[i] = stretch.of(luminance[i]);
    };
    if (bands < 2)
        stretch_rows(0, count);
    else
        banded([&](int, std::size_t first, std::size_t last) { stretch_rows(first, last); });
    return static_cast<int32_t>(H);
}

}  // namespace

int32_t tm_normalize_luminance(const image_desc* desc, const tone_settings* settings, float* luminance, int32_t threads)
{
    return normalize_luminance(desc, settings, luminance, threads, nullptr);
}

int32_t rgb_to_hsl(const float* rgb, float* hsl)
{
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    const float M = std::max({r, g, b}), m = std::min({r, g, b});
    const float L = (M + m) * 0.5f;
    const float d = M - m;
    float H = 0.0f, S = 0.0f;
    if (d != 0.0f) {
        S = L < 0.5f ? d / (M + m) : static_cast<float>(d / (2.0 - M - m + 1e-5));
        if (r == M)
            H = (g - b) / d;
        else if (g == M)
            H = 2.0f + (b - r) / d;
        else
            H = 4.0f + (r - g) / d;
        H /= 6.0f;
        if (H < 0.0f)
            H += 1.0f;
        if (H > 1.0f)
            H -= 1.0f;
    }
    hsl[0] = H;
    hsl[1] = S;
    hsl[2] = L;
    return 1;
}

int32_t hsl_to_rgb(const float* hsl, float* rgb)
{
    const float H = hsl[0], S = hsl[1], L = hsl[2];
    if (S == 0.0f) {
        rgb[0] = rgb[1] = rgb[2] = L;
        return 1;
    }
    const float q = L > 0.5f ? L + S - L * S : L * (1.0f + S);
    const float p = 2.0f * L - q;
    const float shifts[3] = {1.0f / 3.0f, 0.0f, -1.0f / 3.0f};
    for (int k = 0; k < 3; ++k) {
        float t = H + shifts[k];
        if (t < 0.0f)
            t += 1.0f;
        if (t > 1.0f)
            t -= 1.0f;
        if (6.0f * t < 1.0f)
            rgb[k] = p + (q - p) * 6.0f * t;
        else if (2.0f * t < 1.0f)
            rgb[k] = q;
        else if (3.0f * t < 2.0f)
            rgb[k] = p + (q - p) * (4.0f - 6.0f * t);
        else
            rgb[k] = p;
    }
    return 1;
}

namespace {

int32_t tm3_rows(int32_t mode, const image_desc* desc, const tone_settings* settings, const tm_stats* stats,
    const float* exponentTable, const float* linTable, const optimParam* options, progress_cb progress,
    const void* input, float* luminance, void* output, colour_cache cache, const luminance_stretch* stretch = nullptr)
{
    const int32_t W = desc->width, H = desc->height;
    const std::size_t w = static_cast<std::size_t>(W);
    const bool fromFile = options->useTempFiles != 0;

    row_file rows;
    scratch<uint8_t> rowBuffer(fromFile ? 4 * w : 0);
    if (fromFile) {
        rows.file = options->tm3InputPath ? std::fopen(options->tm3InputPath, "rb") : nullptr;
        if (!rows.file)
            return kTmFileOpen;
        if (!rowBuffer)
            return kTmNoMemory;
        luminance = reinterpret_cast<float*>(static_cast<uint8_t*>(output) + tm3_luminance_offset(desc));
        int32_t normalised = tm_normalize_luminance(desc, settings, luminance);
        if (normalised < 0)
            return normalised;
    }

    const colour_look look = colour_look_of(*settings);
    const tm3_constants c = tm3_prepare(mode, *desc, look, *stats, exponentTable);
    const channel_order in = order_of(*desc);
    const bool planar = desc->layout == kLayoutPlanar;
    const bool wide = desc->outBits == 16;
    const std::size_t plane = w * static_cast<std::size_t>(H);
    tm3_progress reports(progress, H);

    for (int32_t y = 0; y < H; ++y) {
        const uint8_t* rgbe = static_cast<const uint8_t*>(input) + static_cast<std::size_t>(y) * 4 * w;
        if (fromFile) {
            std::size_t parts = std::fread(rowBuffer.get(), w, 4, rows.file);
            if (parts != 4) {
                std::printf("tm3 could not read from input file at %zu  - returned  %d  instead of 4\n",
                    static_cast<std::size_t>(y), static_cast<int>(parts));
                return kTmInputRowRead;
            }
            if (mode == kModeRgbe)
                rgbe = rowBuffer.get();
        }
        const std::size_t rowStart = static_cast<std::size_t>(y) * desc->outStride;
        const float* lum = luminance + static_cast<std::size_t>(y) * w;
        // The cache key of pixel x: its input samples (none for floats).
        auto key_of = [&](int32_t x) -> uint64_t {
            const std::size_t at = rowStart + static_cast<std::size_t>(x) * desc->channels;
            if (mode == kModeRgbe)
                return uint64_t(rgbe[3 * w + x]) << 24 | uint64_t(rgbe[2 * w + x]) << 16 | uint64_t(rgbe[w + x]) << 8 |
                    rgbe[x];
            if (mode == 1) {
                const uint16_t* px = static_cast<const uint16_t*>(input) + at;
                return uint64_t(px[in.blue]) << 32 | uint64_t(px[in.green]) << 16 | px[in.red];
            }
            const uint8_t* px = static_cast<const uint8_t*>(input) + at;
            return uint64_t(px[in.blue]) << 16 | uint64_t(px[in.green]) << 8 | px[in.red];
        };
        for (int32_t x = 0; x < W; ++x) {
            if (mode != kModeFloat && x + kPrefetchAhead < W)
                cache.prefetch(key_of(x + kPrefetchAhead));
            float R, G, B;
            int e = 0;
            const uint64_t key = mode == kModeFloat ? 0 : key_of(x);
            const std::size_t at = rowStart + static_cast<std::size_t>(x) * desc->channels;
            if (mode == kModeRgbe) {
                e = rgbe[3 * w + x];
                R = e ? rgbe[x] : 0.0f;
                G = e ? rgbe[w + x] : 0.0f;
                B = e ? rgbe[2 * w + x] : 0.0f;
            } else if (mode == kModeFloat) {
                const float* px = static_cast<const float*>(input) + at;
                R = px[in.red], G = px[in.green], B = px[in.blue];
            } else if (mode == 1) {
                const uint16_t* px = static_cast<const uint16_t*>(input) + at;
                R = linTable[px[in.red]], G = linTable[px[in.green]], B = linTable[px[in.blue]];
            } else {
                const uint8_t* px = static_cast<const uint8_t*>(input) + at;
                R = linTable[px[in.red]], G = linTable[px[in.green]], B = linTable[px[in.blue]];
            }
            float colour[3] = {0.0f, 0.0f, 0.0f};
            const float Y = luminance_of(R, G, B);
            if (Y > 0.0f) {
                colour_terms own;
                auto compute = [&] { return colour_terms_of(c, look, *stats, mode, exponentTable, R, G, B, Y, e); };
                tm3_pixel(c, look, mode == kModeFloat ? (own = compute()) : cache.find(key, own, compute),
                    stretch ? stretch->of(lum[x]) : lum[x], colour);
            }
            if (planar) {
                const std::size_t p = static_cast<std::size_t>(y) * w + x;
                for (int k = 0; k < 3; ++k)
                    store(output, wide, k * plane + p, to_sample(colour[k], c.fullScale));
            } else {
                store(output, wide, at + in.red, to_sample(colour[0], c.fullScale));
                store(output, wide, at + in.green, to_sample(colour[1], c.fullScale));
                store(output, wide, at + in.blue, to_sample(colour[2], c.fullScale));
            }
        }
        reports.row_done(y);
    }
    return H;
}

}  // namespace

int32_t tm3(int32_t mode, const image_desc* desc, const tone_settings* settings, const tm_stats* stats,
    const float* exponentTable, const float* linTable, const optimParam* options, progress_cb progress,
    const void* input, float* luminance, void* output)
{
    const std::size_t slots = colour_cache_slots(
        static_cast<std::size_t>(std::max(desc->width, 0)) * static_cast<std::size_t>(std::max(desc->height, 0)));
    scratch<colour_slot> cache(slots);
    if (!cache)
        return kTmNoMemory;
    return tm3_rows(mode, desc, settings, stats, exponentTable, linTable, options, progress, input, luminance, output,
        colour_cache(cache.get(), slots));
}

int32_t tm_to_planar(const image_desc* desc, void* scratchArea, void* output)
{
    const int32_t W = desc->width, H = desc->height;
    if (H < 1)
        return 0;
    const std::size_t bytes = desc->outBits == 16 ? 2 : 1;
    const std::size_t plane = static_cast<std::size_t>(W) * H;
    const std::size_t channels = static_cast<std::size_t>(desc->channels);
    std::memcpy(scratchArea, output, plane * channels * bytes);
    const channel_order in = order_of(*desc);
    const int from[3] = {in.red, in.green, in.blue};
    for (std::size_t p = 0; p < plane; ++p)
        for (int k = 0; k < 3; ++k) {
            const std::size_t source = p * channels + from[k];
            if (bytes == 2)
                static_cast<uint16_t*>(output)[k * plane + p] = static_cast<const uint16_t*>(scratchArea)[source];
            else
                static_cast<uint8_t*>(output)[k * plane + p] = static_cast<const uint8_t*>(scratchArea)[source];
        }
    return H;
}

std::size_t tm3_colour_cache_bytes(const image_desc* desc)
{
    return sizeof(colour_slot) *
        colour_cache_slots(
            static_cast<std::size_t>(std::max(desc->width, 0)) * static_cast<std::size_t>(std::max(desc->height, 0)));
}

int32_t calc_tm3(int32_t mode, const image_desc* desc, const tone_settings* settings, const tm_stats* stats,
    const float* exponentTable, const float* linTable, const optimParam* options, progress_cb progress,
    const void* input, float* luminance, void* output, void* cacheRoom, std::size_t cacheRoomBytes)
{
    const int32_t W = desc->width, H = desc->height;
    const bool planar = desc->layout == kLayoutPlanar;
    auto make_planar = [&](int32_t rows) -> int32_t {
        if (!planar || rows < 0)
            return rows;
        const std::size_t bytes = desc->outBits == 16 ? 2 : 1;
        scratch<uint8_t> copy(static_cast<std::size_t>(W) * H * desc->channels * bytes);
        if (!copy)
            return kTmNoMemory;
        return tm_to_planar(desc, copy.get(), output);
    };
    image_desc interleaved = *desc;
    interleaved.layout = 0;

    if (options->useTempFiles > 0) {
        // Written interleaved first: planes written directly would run over luminance rows that
        // are still to be read.
        return make_planar(tm3(mode, &interleaved, settings, stats, exponentTable, linTable, options, progress, input,
            luminance, output));
    }
    int workers = std::min(engine_worker_count(options->threadCount), H);
    // On workers each row is stretched as it is coloured, which saves a pass over the plane.
    luminance_stretch stretch{};
    int32_t normalised =
        normalize_luminance(desc, settings, luminance, options->threadCount, workers < 2 ? nullptr : &stretch);
    if (normalised < 0)
        return normalised;
    // The caller's room for the cache: pages already in, where fresh ones would first be zeroed by
    // the system, which takes longer than the zeroing here.
    const std::size_t slots = colour_cache_slots(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
    auto* room = cacheRoomBytes >= slots * sizeof(colour_slot) ? static_cast<colour_slot*>(cacheRoom) : nullptr;
    if (workers < 2 && !room)
        return tm3(mode, desc, settings, stats, exponentTable, linTable, options, progress, input, luminance, output);
    if (workers < 2) {
        std::memset(static_cast<void*>(room), 0, slots * sizeof(colour_slot));
        return tm3_rows(mode, desc, settings, stats, exponentTable, linTable, options, progress, input, luminance,
            output, colour_cache(room, slots));
    }

    const int32_t f = H / workers;
    std::size_t rowBytes = static_cast<std::size_t>(desc->inStride);
    if (mode == kModeRgbe)
        rowBytes = 4 * static_cast<std::size_t>(W);
    else if (mode == 1)
        rowBytes = 2 * rowBytes;
    else if (mode == kModeFloat)
        rowBytes = 4 * rowBytes;
    const std::size_t outRowBytes = static_cast<std::size_t>(desc->outStride) * (desc->outBits / 8);
    // The shared colour cache, zeroed in chunks by the workers before any of them colours a row:
    // the caller's room holds old data, and memory of its own, though zero already, is written
    // before it is read (a first read maps the shared zero page, and replacing it at the first
    // write stops every worker to flush its address translations).
    scratch<colour_slot> ownSlots(room ? 0 : slots);
    colour_slot* slotArea = room ? room : ownSlots.get();
    if (!slotArea)
        return kTmNoMemory;
    const int32_t zeroChunks = static_cast<int32_t>(slots / kColourSlotsPerZeroChunk);
    std::atomic<int32_t> nextZeroChunk{0}, zeroedChunks{0};
    // Only a running worker takes a chunk, so one that starts late (or not at all) holds up nothing.
    auto zero_cache = [&] {
        for (int32_t c = nextZeroChunk.fetch_add(1, std::memory_order_relaxed); c < zeroChunks;
             c = nextZeroChunk.fetch_add(1, std::memory_order_relaxed)) {
            std::memset(static_cast<void*>(slotArea + std::size_t(c) * kColourSlotsPerZeroChunk), 0,
                kColourSlotsPerZeroChunk * sizeof(colour_slot));
            if (zeroedChunks.fetch_add(1, std::memory_order_acq_rel) + 1 == zeroChunks)
                zeroedChunks.notify_all();
        }
        // The last chunks are microseconds away unless their worker lost its core: then the others
        // sleep, which gives it a core back sooner.
        for (int32_t spin = 0; spin < kZeroWaitSpins; ++spin) {
            if (zeroedChunks.load(std::memory_order_acquire) == zeroChunks)
                return;
            _mm_pause();
        }
        for (int32_t seen = zeroedChunks.load(std::memory_order_acquire); seen < zeroChunks;
             seen = zeroedChunks.load(std::memory_order_acquire))
            zeroedChunks.wait(seen, std::memory_order_acquire);
    };
    const colour_cache cache(slotArea, slots);
    // Rows first .. first+count-1 on the calling worker (none of them read from a file, so none fail).
    auto colour_rows = [&](int32_t first, int32_t count, progress_cb reportTo) {
        image_desc band = interleaved;
        band.height = count;
        tm3_rows(mode, &band, settings, stats, exponentTable, linTable, options, reportTo,
            static_cast<const uint8_t*>(input) + first * rowBytes, luminance + static_cast<std::size_t>(first) * W,
            static_cast<uint8_t*>(output) + first * outRowBytes, cache, &stretch);
    };
    // The first f rows, which report the progress, stay one band on worker 0; the rows after them
    // go out in chunks to whichever worker is free, so that a worker held up elsewhere does not
    // hold up the stage. Each chunk is a share of the rows still left, so the chunks shrink toward
    // the end and the workers finish close together.
    const int32_t smallestChunk = std::max(1, (H - f) / (kColourSmallestChunkPerWorker * workers));
    auto chunk_after = [&](int32_t first) {
        return std::max(smallestChunk, (H - first) / (kColourChunksPerWorker * workers));
    };
    std::atomic<int32_t> nextRow{f};
    fan_out_result started = engine_fan_out(workers, [&](int k) {
        zero_cache();
        if (k == 0)
            colour_rows(0, f, progress);
        for (int32_t first = nextRow.load(std::memory_order_relaxed); first < H;) {
            const int32_t count = std::min(chunk_after(first), H - first);
            if (!nextRow.compare_exchange_weak(first, first + count, std::memory_order_relaxed))
                continue;  // another worker took rows from `first`, which now holds the next free row
            colour_rows(first, count, nullptr);
            first = nextRow.load(std::memory_order_relaxed);
        }
    });
    if (!started.complete(workers))
        return kTmWorkerStart;
    // The row count of the last of `workers` equal bands, as the stage has always answered.
    return make_planar(H - (workers - 1) * f);
}
