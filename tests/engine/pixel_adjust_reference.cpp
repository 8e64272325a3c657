/*
 * Computes adjusted pixels one at a time in plain float arithmetic, as the expected bytes for the
 * match tests. Each pixel is blended into the destination, then changed there by temperature,
 * lightness and contrast in that order. Every stage ends in whole bytes that the next one reads
 * back, so both the order and the truncation between stages are part of the result.
 */
#include "pixel_adjust_reference.h"

#include <cmath>

#include "engine/api/pixel_utils.h"
#include "engine/support/luminance.h"

namespace {

constexpr int32_t kColourBytes = 3;
constexpr int32_t kAlphaByte = 3;
constexpr uint8_t kOpaque = 255;
constexpr float kNeutralKelvin = 6500.0f;
constexpr float kKelvinPerStep = 26.0f;

uint8_t to_byte(float v)
{
    // Written as a negation so that NaN also gives 0; converting NaN or an out-of-range float to a
    // byte is undefined.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    // Drops the fraction: 254.9 gives 254.
    return static_cast<uint8_t>(v);
}

float larger(float a, float b) { return a > b ? a : b; }
float smaller(float a, float b) { return a < b ? a : b; }

float reference_hue_to_rgb(float p, float q, float t)
{
    // Hue plus or minus a third can leave 0 .. 1 by less than one turn, so a single wrap is
    // enough.
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (6 * t < 1)
        return p + (q - p) * (6 * t);
    if (2 * t < 1)
        return q;
    if (3 * t < 2)
        return p + (q - p) * (4 - 6 * t);
    return p;
}

struct rgb {
    float r, g, b;
};

// Filled once per call and the same for every pixel; the tables stay the caller's.
struct adjustment {
    const float* linearise;
    const float* delinearise;
    const uint16_t* contrastTable;
    float kx, kz;  // white point over D65
    float blend;   // share of the tone-mapped picture
    float beta;    // lightness offset on the 0 .. 255 scale
    float k;       // saturation factor
    bool strength, temperature, lightness;
};

void store(uint8_t* pixel, rgb v)
{
    pixel[0] = to_byte(v.r);
    pixel[1] = to_byte(v.g);
    pixel[2] = to_byte(v.b);
    pixel[kAlphaByte] = kOpaque;
}

// Reads three bytes only, so source and base may end before their last pixel's fourth byte, while
// store needs it in the destination.
rgb stored(const uint8_t* pixel) { return {float(pixel[0]), float(pixel[1]), float(pixel[2])}; }

// Strength: blend the tone-mapped pixel with the picture before tone mapping.
rgb blend_strength(const adjustment& a, const uint8_t* source, const uint8_t* base)
{
    rgb v = stored(source);
    if (!a.strength)
        return v;
    const float t = a.blend, u = 1 - a.blend;
    return {t * v.r + u * base[0], t * v.g + u * base[1], t * v.b + u * base[2]};
}

// Temperature: scale X and Z of the linear colour by the white point's ratios to D65.
void shift_temperature(const adjustment& a, uint8_t* pixel)
{
    // All three channels are read before the loop below overwrites them.
    const float r = a.linearise[pixel[0]], g = a.linearise[pixel[1]], b = a.linearise[pixel[2]];
    const float x = 0.4124f * r + 0.3576f * g + 0.1805f * b;
    const float y = kLumaRed * r + kLumaGreen * g + kLumaBlue * b;
    const float z = 0.0193f * r + 0.1192f * g + 0.9505f * b;
    const float xs = a.kx * x, zs = a.kz * z;
    const float linear[kColourBytes] = {
        3.2406f * xs - 1.5372f * y - 0.4986f * zs,
        -0.9689f * xs + 1.8758f * y + 0.0415f * zs,
        0.0557f * xs - 0.2040f * y + 1.0570f * zs,
    };
    // The clamp to a byte keeps out-of-range colours inside the 256 table entries.
    for (int32_t c = 0; c < kColourBytes; ++c)
        pixel[c] = to_byte(a.delinearise[to_byte(linear[c])]);
    pixel[kAlphaByte] = kOpaque;
}

// Brightness and saturation in hue, saturation, lightness on the 0 .. 255 scale.
void shift_lightness(const adjustment& a, uint8_t* pixel)
{
    const rgb v = stored(pixel);
    const float high = larger(v.r, larger(v.g, v.b));
    const float low = smaller(v.r, smaller(v.g, v.b));
    const float d = high - low;
    const float lightness = (high + low) / 2;
    float hue = 0, saturation = 0;
    // The channels are whole numbers, so this skips just the greys, which would divide by zero
    // below.
    if (std::fabs(d) >= 0.00001f) {
        // Compared on the 0 .. 255 scale, so all but nearly black pixels take the second form.
        const float denominator = lightness < 0.5f ? high + low : 2 - high - low;
        if (denominator == 0.0f) {
            // max + min = 2 makes the second form infinite. Only a grey result (saturation
            // -100) has a limit; any other change leaves the pixel as it is.
            if (a.k != 0.0f)
                return;
        } else {
            saturation = d / denominator;
        }
        // An exact comparison works because high is a copy of one channel; on a tie red goes
        // before green.
        if (v.r == high)
            hue = (v.g - v.b) / d;
        else if (v.g == high)
            hue = (v.b - v.r) / d + 2;
        else
            hue = (v.r - v.g) / d + 4;
        hue = hue / 6;
        if (hue < 0)
            hue += 1;
        if (hue > 1)
            hue -= 1;
    }
    // Only the lower end is limited here; store caps the upper one. A NaN sum becomes 0, as larger
    // then returns its second argument.
    const float l = larger(lightness + a.beta, 0.0f);
    const float s = a.k * saturation;
    if (s == 0.0f) {
        store(pixel, {l, l, l});
        return;
    }
    // Above lightness 1 the negative saturation and the negative 1 - l cancel. With no change,
    // (200, 100, 50) has l = 125 and s = 150 / -248, so q = 200, p = 50 and, with hue 1/18, the
    // same three channels come back.
    const float q = l > 0.5f ? l + s - l * s : l * (1 + s);
    const float p = 2 * l - q;
    const float third = 1.0f / 3.0f;
    store(pixel,
        {reference_hue_to_rgb(p, q, hue + third), reference_hue_to_rgb(p, q, hue),
            reference_hue_to_rgb(p, q, hue - third)});
}

void apply_contrast(const adjustment& a, uint8_t* pixel)
{
    for (int32_t c = 0; c < kColourBytes; ++c) {
        // Table entries are 16 bits wide and may exceed 255.
        const uint16_t v = a.contrastTable[pixel[c]];
        pixel[c] = static_cast<uint8_t>(v < 255 ? v : 255);
    }
    pixel[kAlphaByte] = kOpaque;
}

}  // namespace

void reference_adjust_pixels(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
    const float* linearise, const float* delinearise, const uint16_t* contrastTable, const uint8_t* base,
    float brightness, float saturation, float temperature, float strength)
{
    if (width <= 0 || height <= 0)
        return;
    // Temperature 100 gives 3900 and -100 gives 9100.
    const white_balance wb = white_balance_for(kelvin_from(kNeutralKelvin - kKelvinPerStep * temperature));
    adjustment a{};
    a.linearise = linearise;
    a.delinearise = delinearise;
    a.contrastTable = contrastTable;
    a.kx = wb.kx;
    a.kz = wb.kz;
    // Strength 0 still keeps half of the tone-mapped picture; 100 keeps all of it.
    a.blend = (0.5f * strength + 50) / 100;
    a.beta = 0.75f * brightness;
    a.k = (saturation + 100) / 100;
    a.strength = strength != 100;
    // A neutral temperature skips the stage, since even then its two truncations could change
    // bytes.
    a.temperature = temperature != 0;
    a.lightness = !(saturation == 0 && a.beta == 0);

    // Widened before multiplying so that large pictures do not overflow 32 bits.
    const int64_t count = int64_t{width} * height;
    for (int64_t n = 0; n < count; ++n) {
        const int64_t at = 4 * n;
        uint8_t* pixel = destination + at;
        // Source and base are read before this pixel is written, so either may share the
        // destination's buffer at the same position.
        store(pixel, blend_strength(a, source + at, base + at));
        if (a.temperature)
            shift_temperature(a, pixel);
        if (a.lightness)
            shift_lightness(a, pixel);
        apply_contrast(a, pixel);
    }
}
