#include "engine/api/pixel_utils.h"

#include <cmath>
#include <cstring>

#include "engine/support/luminance.h"

namespace {

constexpr int32_t kColourBytes = 3;  // red, green, blue; byte 3 is carried along or set opaque
constexpr int32_t kAlphaByte = 3;
constexpr uint8_t kOpaque = 255;

// D65 white (X/Y, 1, Z/Y) by which the temperature adjustment divides.
constexpr float kD65X = 0.950456f;
constexpr float kD65Z = 1.088754f;
constexpr float kNeutralKelvin = 6500.0f;
constexpr float kKelvinPerStep = 26.0f;

constexpr float kLinearExponent = 2.2f;
constexpr float kDelinearExponent = 0.45454544f;

// Truncates to a sample after clamping to 0 .. 255, so that no out-of-range or NaN value reaches
// the conversion (NaN becomes 0).
uint8_t to_byte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<uint8_t>(v);
}

float clamp_to(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }
float larger(float a, float b) { return a > b ? a : b; }
float smaller(float a, float b) { return a < b ? a : b; }

// Kelvin of an adjustment, truncated; 0 (no white point) for values that are no temperature.
// ---- Resize ----

struct bilinear_tap {
    int32_t near, far;  // source index and the next one (the last one again past the edge)
    float fraction;
};

bilinear_tap tap_at(float scale, int32_t index, int32_t sourceSize)
{
    const float position = scale * static_cast<float>(index);
    int32_t near = static_cast<int32_t>(position);
    const float fraction = position - static_cast<float>(near);
    if (near > sourceSize - 1)
        near = sourceSize - 1;
    const int32_t far = near + 1 < sourceSize ? near + 1 : sourceSize - 1;
    return {near, far, fraction};
}

void resize_pixel(const uint8_t* row0, const uint8_t* row1, bilinear_tap x, float fy, int32_t bytesPerPixel,
    uint8_t* out)
{
    const uint8_t* p00 = row0 + x.near * bytesPerPixel;
    const uint8_t* p01 = row0 + x.far * bytesPerPixel;
    const uint8_t* p10 = row1 + x.near * bytesPerPixel;
    const uint8_t* p11 = row1 + x.far * bytesPerPixel;
    const float fx = x.fraction;
    for (int32_t c = 0; c < kColourBytes; ++c)
        out[c] =
            to_byte((1 - fy) * (1 - fx) * p00[c] + (1 - fy) * fx * p01[c] + fy * (1 - fx) * p10[c] + fy * fx * p11[c]);
    if (bytesPerPixel > kAlphaByte)
        out[kAlphaByte] = p00[kAlphaByte];
}

// ---- Adjustments ----

struct rgb {
    float r, g, b;
};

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
    const float l = larger(lightness + a.beta, 0.0f);
    const float s = a.k * saturation;
    if (s == 0.0f) {
        store(pixel, {l, l, l});
        return;
    }
    const float q = l > 0.5f ? l + s - l * s : l * (1 + s);
    const float p = 2 * l - q;
    const float third = 1.0f / 3.0f;
    store(pixel, {hue_to_rgb(p, q, hue + third), hue_to_rgb(p, q, hue), hue_to_rgb(p, q, hue - third)});
}

void apply_contrast(const adjustment& a, uint8_t* pixel)
{
    for (int32_t c = 0; c < kColourBytes; ++c) {
        const uint16_t v = a.contrastTable[pixel[c]];
        pixel[c] = static_cast<uint8_t>(v < 255 ? v : 255);
    }
    pixel[kAlphaByte] = kOpaque;
}

}  // namespace

int32_t image_resize_bilinear(int32_t sourceWidth, int32_t sourceHeight, int32_t sourceRowBytes,
    int32_t destinationWidth, int32_t destinationHeight, int32_t destinationRowBytes, int32_t bytesPerPixel,
    int32_t bitsPerSample, const uint8_t* source, uint8_t* destination)
{
    if (bitsPerSample != 8 || sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
        return 0;
    const float sx = float(sourceWidth) / float(destinationWidth);
    const float sy = float(sourceHeight) / float(destinationHeight);
    // A single row or column has nothing to copy from, so it is sampled like the others.
    const int32_t sampledRows = destinationHeight > 1 ? destinationHeight - 1 : 1;
    const int32_t sampledColumns = destinationWidth > 1 ? destinationWidth - 1 : 1;
    for (int32_t i = 0; i < sampledRows; ++i) {
        const bilinear_tap y = tap_at(sy, i, sourceHeight);
        const uint8_t* row0 = source + int64_t{y.near} * sourceRowBytes;
        const uint8_t* row1 = source + int64_t{y.far} * sourceRowBytes;
        uint8_t* out = destination + int64_t{i} * destinationRowBytes;
        for (int32_t j = 0; j < sampledColumns; ++j)
            resize_pixel(row0, row1, tap_at(sx, j, sourceWidth), y.fraction, bytesPerPixel, out + j * bytesPerPixel);
        if (destinationWidth > 1) {
            uint8_t* last = out + (destinationWidth - 1) * bytesPerPixel;
            std::memcpy(last, last - bytesPerPixel, kColourBytes);
        }
    }
    if (destinationHeight > 1) {
        uint8_t* last = destination + int64_t{destinationHeight - 1} * destinationRowBytes;
        for (int32_t j = 0; j < destinationWidth; ++j)
            std::memcpy(last + j * bytesPerPixel, last - destinationRowBytes + j * bytesPerPixel, kColourBytes);
    }
    return destinationHeight > 1 ? destinationHeight - 1 : 0;
}

int32_t image_crop_copy(int32_t /*bitsPerSample*/, int32_t sourceRowBytes, int32_t width, int32_t height,
    int32_t destinationRowBytes, int32_t bytesPerPixel, int32_t left, int32_t top, const uint8_t* source,
    uint8_t* destination)
{
    if (width <= 0 || height <= 0)
        return 0;
    const int32_t firstRow = top > 0 ? top : 0;
    const int32_t firstColumn = left > 0 ? left : 0;
    const uint8_t* from = source + int64_t{firstRow} * sourceRowBytes + int64_t{firstColumn} * bytesPerPixel;
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(destination + int64_t{r} * destinationRowBytes, from + int64_t{r} * sourceRowBytes,
            size_t(width) * bytesPerPixel);
    return height;
}

void image_adjust_pixels(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
    const float* linearise, const float* delinearise, const uint16_t* contrastTable, const uint8_t* base,
    float brightness, float saturation, float temperature, float strength)
{
    if (width <= 0 || height <= 0)
        return;
    const white_balance wb = white_balance_for(kelvin_from(kNeutralKelvin - kKelvinPerStep * temperature));
    adjustment a{};
    a.linearise = linearise;
    a.delinearise = delinearise;
    a.contrastTable = contrastTable;
    a.kx = wb.kx;
    a.kz = wb.kz;
    a.blend = (0.5f * strength + 50) / 100;
    a.beta = 0.75f * brightness;
    a.k = (saturation + 100) / 100;
    a.strength = strength != 100;
    a.temperature = temperature != 0;
    a.lightness = !(saturation == 0 && a.beta == 0);

    const int64_t count = int64_t{width} * height;
    for (int64_t n = 0; n < count; ++n) {
        const int64_t at = 4 * n;
        uint8_t* pixel = destination + at;
        store(pixel, blend_strength(a, source + at, base + at));
        if (a.temperature)
            shift_temperature(a, pixel);
        if (a.lightness)
            shift_lightness(a, pixel);
        apply_contrast(a, pixel);
    }
}

void contrast_lut_build(uint16_t* table, float contrast)
{
    const float slope = contrast == 0 ? 1.0f : (0.0032f * contrast + 0.00006f * (contrast * contrast)) + 1.0063f;
    for (int32_t i = 0; i < 256; ++i)
        table[i] = to_byte(slope * float(i - 127) + 127);
}

void gamma_tables_build(float* linearise, float* delinearise, int32_t count)
{
    if (count < 2)
        return;
    const float n = float(count);
    const float step = 1.0f / n;
    for (int32_t i = 1; i < count; ++i) {
        const float q = float(i) * step;
        linearise[i] = clamp_to(n * std::pow(q, kLinearExponent), 0, n);
        delinearise[i] = clamp_to(n * std::pow(q, kDelinearExponent), 0, n);
    }
    linearise[0] = linearise[1];
    delinearise[0] = linearise[1];
}

void white_point_from_temperature(int32_t kelvin, float* whitePoint)
{
    // Not a temperature: no point on the locus.
    if (kelvin <= 0)
        return;
    const float t = float(kelvin);
    const float t2 = t * t;
    const float t3 = t2 * t;
    const double x = kelvin <= 7000 ? -4.607e9 / t3 + 2.9678e6 / t2 + 0.09911e3 / t + 0.244063
                                    : -2.0064e9 / t3 + 1.9018e6 / t2 + 0.24748e3 / t + 0.23704;
    const float xs = static_cast<float>(x);
    const float ys = -3.0f * xs * xs + 2.87f * xs - 0.275f;
    if (ys == 0.0f)
        return;
    whitePoint[0] = xs / ys;
    whitePoint[1] = 1.0f;
    whitePoint[2] = (1 - xs - ys) / ys;
}

float hue_to_rgb(float p, float q, float t)
{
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

int32_t kelvin_from(float temperature)
{
    constexpr float kHottest = 1.0e9f;
    if (!(temperature > 0.0f))
        return 0;
    return static_cast<int32_t>(temperature < kHottest ? temperature : kHottest);
}

white_balance white_balance_for(int32_t kelvin)
{
    float white[3] = {kD65X, 1.0f, kD65Z};
    white_point_from_temperature(kelvin, white);
    return {white[0] / kD65X, white[2] / kD65Z};
}
