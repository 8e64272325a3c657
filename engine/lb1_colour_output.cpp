// The last two stages of the local-contrast method: the clip stretch of the luminance plane and the
// colour output.
#include <algorithm>
#include <cmath>

#include "engine/lb1_tone_map.h"
#include "engine/pixel_utils.h"
#include "engine/scratch.h"

namespace {

constexpr int32_t kBins = 65536;
constexpr int32_t kWhite = 32767;  // the plane value of full white after the stretch
constexpr double kDisplayGamma = 2.2;
constexpr int32_t kPlanar = 3;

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

// M * (V / Y)^s * Lg, clamped and truncated; not-a-number gives 0.
float output_sample(float v, float y, float lg, const colour_setup& c)
{
    const float ratio = v / y;
    const float power = c.saturation == 1.0 ? ratio : static_cast<float>(std::pow(static_cast<double>(ratio), c.saturation));
    const float value = c.maxOut * power * lg;
    if (!(value == value))
        return 0.0f;
    return std::trunc(std::clamp(value, 0.0f, c.maxOut));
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

template <class In, class Out>
void render_rows(const image_desc& d, progress_cb progress, const colour_setup& c, const float* table,
    const In* input, const uint16_t* plane, Out* output, float fraction)
{
    const lb1_channel_offsets at = lb1_channels(d.channels, d.bgr);
    const int32_t step = static_cast<int32_t>(d.height / 10.0 + 0.5);
    const float increment = (1.0f - fraction) / 10;
    for (int32_t y = 0; y < d.height; ++y) {
        for (int32_t x = 0; x < d.width; ++x) {
            const In* p = input + static_cast<int64_t>(y) * d.inStride + static_cast<int64_t>(x) * d.channels;
            rgb v{table[p[at.red]], table[p[at.green]], table[p[at.blue]]};
            const float luminance = 0.7152f * v.g + 0.2126f * v.r + 0.0722f * v.b;
            const float l = plane[static_cast<int64_t>(y) * d.width + x] / static_cast<float>(kWhite);
            rgb out{0.0f, 0.0f, 0.0f};
            if (luminance > 0.0f && l > 0.0f) {
                if (c.whiteBalance)
                    v = white_balanced(v, luminance, c);
                const float lg = std::min(static_cast<float>(std::pow(static_cast<double>(l), c.gamma)), 1.0f);
                out = {output_sample(v.r, luminance, lg, c), output_sample(v.g, luminance, lg, c),
                    output_sample(v.b, luminance, lg, c)};
            }
            const output_places o = output_at(d, at, x, y);
            output[o.red] = static_cast<Out>(out.r);
            output[o.green] = static_cast<Out>(out.g);
            output[o.blue] = static_cast<Out>(out.b);
        }
        if (step > 0 && y % step == step - 1 && progress) {
            fraction = std::min(fraction + increment, 1.0f);
            int reserved = 0;
            progress(&reserved, fraction);
        }
    }
}

template <class In>
void render_as(const image_desc& d, progress_cb progress, const colour_setup& c, const float* table,
    const In* input, const uint16_t* plane, void* output, float fraction)
{
    if (d.outBits == 8)
        render_rows(d, progress, c, table, input, plane, static_cast<uint8_t*>(output), fraction);
    else if (d.outBits == 16)
        render_rows(d, progress, c, table, input, plane, static_cast<uint16_t*>(output), fraction);
}

}  // namespace

int32_t lb1_map_scaling(image_desc desc, const tone_settings* settings, uint16_t* plane)
{
    if (desc.width <= 0 || desc.height <= 0)
        return 0;
    scratch<uint32_t> histogram(kBins);
    if (!histogram)
        return -4;
    const uint64_t pixels = static_cast<uint64_t>(desc.width) * desc.height;
    for (uint64_t i = 0; i < pixels; ++i)
        ++histogram[plane[i]];
    const tone_settings& s = *settings;
    const int32_t black = black_point(histogram.get(), percent_of(s[4], pixels));
    const int32_t white = white_point(histogram.get(), pixels, percent_of(100.0f - s[3], pixels));
    if (white <= black)
        return -5;
    const float gain = static_cast<float>(kWhite) / static_cast<float>(white - black);
    for (uint64_t i = 0; i < pixels; ++i)
        plane[i] = stretch(plane[i], gain, black);
    return desc.height;
}

int32_t lb1_render_output(image_desc desc, progress_cb progress, const tone_settings* settings,
    const void* input, const uint16_t* plane, void* output, float fraction)
{
    if (desc.width <= 0 || desc.height <= 0)
        return 0;
    if (desc.inBits != 8 && desc.inBits != 16)
        return kLb1BadInput;
    const int32_t levels = 1 << desc.inBits;
    scratch<float> table(levels);
    if (!table)
        return -4;
    lb1_linear_table(table.get(), levels, levels - 1);
    const colour_setup c = colour_settings(*settings, desc.outBits);
    if (desc.inBits == 8)
        render_as(desc, progress, c, table.get(), static_cast<const uint8_t*>(input), plane, output, fraction);
    else
        render_as(desc, progress, c, table.get(), static_cast<const uint16_t*>(input), plane, output, fraction);
    return desc.height;
}
