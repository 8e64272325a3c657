#include "engine/api/pixel_utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <vector>

#include "engine/api/tone_mapper.h"
#include "engine/support/cpu_features.h"
#include "engine/support/fan_out.h"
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

// Fewest pixels worth a worker of their own: about a tenth of a millisecond of adjusting.
constexpr int64_t kAdjustBandPixels = 32768;
// The same for resizing: about a tenth of a millisecond.
constexpr int64_t kResizeBandPixels = 8192;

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
    float kx, kz;  // white point over D65
    float blend;   // share of the tone-mapped picture
    float beta;    // lightness offset on the 0 .. 255 scale
    float k;       // saturation factor
    bool strength, temperature, lightness;
    // The byte each linear value's delinearised entry truncates to, and each contrast entry capped
    // at 255, as 32-bit values that the vector loop gathers.
    int32_t delinearised[256];
    int32_t contrast[256];
    // The same as bytes, which AVX-512 byte permutes look up 32 at a time.
    alignas(64) uint8_t delinearisedBytes[256];
    alignas(64) uint8_t contrastBytes[256];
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
        pixel[c] = static_cast<uint8_t>(a.delinearised[to_byte(linear[c])]);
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
    for (int32_t c = 0; c < kColourBytes; ++c)
        pixel[c] = static_cast<uint8_t>(a.contrast[pixel[c]]);
    pixel[kAlphaByte] = kOpaque;
}

void adjust_pixel(const adjustment& a, const uint8_t* source, const uint8_t* base, uint8_t* pixel)
{
    store(pixel, blend_strength(a, source, base));
    if (a.temperature)
        shift_temperature(a, pixel);
    if (a.lightness)
        shift_lightness(a, pixel);
    apply_contrast(a, pixel);
}

// ---- Adjustments, eight pixels at a time ----
//
// The same single-precision operations in the same order as the per-pixel steps above, on eight
// pixels in the lanes of AVX2 registers; every branch is computed and its lanes selected, so each
// lane's result is the per-pixel one to the bit. The vector minimum and maximum take their second
// operand unless the comparison holds, as `smaller` and `larger` do, NaN included.

const bool kHasBytePermutes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512vbmi") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
        __builtin_cpu_supports("avx512vl") != 0;
}();

struct lanes {
    __m256i r, g, b;
};

struct float_lanes {
    __m256 r, g, b;
};

__attribute__((target("avx2"))) inline __m256 splat(float v) { return _mm256_set1_ps(v); }

// to_byte on each lane: max(v, 0) is 0 for NaN, then min(., 255) and truncation.
__attribute__((target("avx2"))) inline __m256i to_bytes(__m256 v)
{
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), splat(255.0f)));
}

__attribute__((target("avx2"))) inline __m256 pick(__m256 mask, __m256 ifSet, __m256 otherwise)
{
    return _mm256_blendv_ps(otherwise, ifSet, mask);
}

__attribute__((target("avx2"))) inline lanes load_pixels(const uint8_t* at)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i low = _mm256_set1_epi32(0xFF);
    return {_mm256_and_si256(v, low), _mm256_and_si256(_mm256_srli_epi32(v, 8), low),
        _mm256_and_si256(_mm256_srli_epi32(v, 16), low)};
}

// Entries 64 q .. 64 q + 63 of a 256-byte table at the low six bits of each byte of `index`.
__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi"))) inline __m256i permute_quarter(
    const uint8_t* table, int32_t q, __m256i index)
{
    const auto* at = reinterpret_cast<const __m256i*>(table + 64 * q);
    return _mm256_permutex2var_epi8(_mm256_load_si256(at), index, _mm256_load_si256(at + 1));
}

// Byte i of `index` becomes table[byte i], bits 6 and 7 of the index choosing among the four
// quarters. Not inlined, so that the loop around it stays AVX2 only.
__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi"), noinline)) __m256i permute_bytes(
    const uint8_t* table, __m256i index)
{
    const __mmask32 second = _mm256_test_epi8_mask(index, _mm256_set1_epi8(0x40));
    const __mmask32 upper = _mm256_movepi8_mask(index);
    const __m256i low =
        _mm256_mask_blend_epi8(second, permute_quarter(table, 0, index), permute_quarter(table, 1, index));
    const __m256i high =
        _mm256_mask_blend_epi8(second, permute_quarter(table, 2, index), permute_quarter(table, 3, index));
    return _mm256_mask_blend_epi8(upper, low, high);
}

// Red, green and blue back in bytes 0, 1 and 2 of each pixel, byte 3 zero.
__attribute__((target("avx2"))) inline __m256i packed(const lanes& v)
{
    return _mm256_or_si256(_mm256_or_si256(v.r, _mm256_slli_epi32(v.g, 8)), _mm256_slli_epi32(v.b, 16));
}

// Each channel's value looked up in a table of 256: by byte permutes where the processor has them,
// else by gathers.
__attribute__((target("avx2"))) inline lanes look_up(const int32_t* table, const uint8_t* bytes, const lanes& v)
{
    if (kHasBytePermutes) {
        const __m256i out = permute_bytes(bytes, packed(v));
        const __m256i low = _mm256_set1_epi32(0xFF);
        return {_mm256_and_si256(out, low), _mm256_and_si256(_mm256_srli_epi32(out, 8), low),
            _mm256_and_si256(_mm256_srli_epi32(out, 16), low)};
    }
    return {_mm256_i32gather_epi32(table, v.r, 4), _mm256_i32gather_epi32(table, v.g, 4),
        _mm256_i32gather_epi32(table, v.b, 4)};
}

__attribute__((target("avx2"))) inline float_lanes as_floats(const lanes& v)
{
    return {_mm256_cvtepi32_ps(v.r), _mm256_cvtepi32_ps(v.g), _mm256_cvtepi32_ps(v.b)};
}

__attribute__((target("avx2"))) inline lanes blend_strength8(const adjustment& a, const uint8_t* source,
    const uint8_t* base)
{
    const lanes v = load_pixels(source);
    if (!a.strength)
        return v;
    const float_lanes tone = as_floats(v), before = as_floats(load_pixels(base));
    const __m256 t = splat(a.blend), u = splat(1 - a.blend);
    return {to_bytes(_mm256_add_ps(_mm256_mul_ps(t, tone.r), _mm256_mul_ps(u, before.r))),
        to_bytes(_mm256_add_ps(_mm256_mul_ps(t, tone.g), _mm256_mul_ps(u, before.g))),
        to_bytes(_mm256_add_ps(_mm256_mul_ps(t, tone.b), _mm256_mul_ps(u, before.b)))};
}

// (c0 * p + c1 * q) + c2 * s, in that order.
__attribute__((target("avx2"))) inline __m256 weighted(float c0, __m256 p, float c1, __m256 q, float c2, __m256 s)
{
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(splat(c0), p), _mm256_mul_ps(splat(c1), q)),
        _mm256_mul_ps(splat(c2), s));
}

__attribute__((target("avx2"))) inline lanes shift_temperature8(const adjustment& a, const lanes& v)
{
    const __m256 r = _mm256_i32gather_ps(a.linearise, v.r, 4);
    const __m256 g = _mm256_i32gather_ps(a.linearise, v.g, 4);
    const __m256 b = _mm256_i32gather_ps(a.linearise, v.b, 4);
    const __m256 x = weighted(0.4124f, r, 0.3576f, g, 0.1805f, b);
    const __m256 y = weighted(kLumaRed, r, kLumaGreen, g, kLumaBlue, b);
    const __m256 z = weighted(0.0193f, r, 0.1192f, g, 0.9505f, b);
    const __m256 xs = _mm256_mul_ps(splat(a.kx), x), zs = _mm256_mul_ps(splat(a.kz), z);
    // A subtraction of c * y is the addition of (-c) * y to the bit.
    const lanes linear = {to_bytes(weighted(3.2406f, xs, -1.5372f, y, -0.4986f, zs)),
        to_bytes(weighted(-0.9689f, xs, 1.8758f, y, 0.0415f, zs)),
        to_bytes(weighted(0.0557f, xs, -0.2040f, y, 1.0570f, zs))};
    return look_up(a.delinearised, a.delinearisedBytes, linear);
}

__attribute__((target("avx2"))) inline __m256 hue_to_rgb8(__m256 p, __m256 q, __m256 t)
{
    const __m256 zero = _mm256_setzero_ps(), one = splat(1.0f);
    t = pick(_mm256_cmp_ps(t, zero, _CMP_LT_OQ), _mm256_add_ps(t, one), t);
    t = pick(_mm256_cmp_ps(t, one, _CMP_GT_OQ), _mm256_sub_ps(t, one), t);
    const __m256 six = _mm256_mul_ps(splat(6.0f), t);
    const __m256 span = _mm256_sub_ps(q, p);
    const __m256 rising = _mm256_add_ps(p, _mm256_mul_ps(span, six));
    const __m256 falling = _mm256_add_ps(p, _mm256_mul_ps(span, _mm256_sub_ps(splat(4.0f), six)));
    __m256 v = pick(_mm256_cmp_ps(_mm256_mul_ps(splat(3.0f), t), splat(2.0f), _CMP_LT_OQ), falling, p);
    v = pick(_mm256_cmp_ps(_mm256_mul_ps(splat(2.0f), t), one, _CMP_LT_OQ), q, v);
    return pick(_mm256_cmp_ps(six, one, _CMP_LT_OQ), rising, v);
}

__attribute__((target("avx2"))) inline lanes shift_lightness8(const adjustment& a, const lanes& in)
{
    const float_lanes v = as_floats(in);
    const __m256 zero = _mm256_setzero_ps(), one = splat(1.0f);
    const __m256 high = _mm256_max_ps(v.r, _mm256_max_ps(v.g, v.b));
    const __m256 low = _mm256_min_ps(v.r, _mm256_min_ps(v.g, v.b));
    const __m256 d = _mm256_sub_ps(high, low);
    const __m256 sum = _mm256_add_ps(high, low);
    const __m256 lightness = _mm256_mul_ps(sum, splat(0.5f));  // halving is exact, as the division by 2
    const __m256 magnitude = _mm256_andnot_ps(splat(-0.0f), d);
    const __m256 chroma = _mm256_cmp_ps(magnitude, splat(0.00001f), _CMP_GE_OQ);
    const __m256 denominator = pick(_mm256_cmp_ps(lightness, splat(0.5f), _CMP_LT_OQ), sum,
        _mm256_sub_ps(_mm256_sub_ps(splat(2.0f), high), low));
    const __m256 infinite = _mm256_and_ps(chroma, _mm256_cmp_ps(denominator, zero, _CMP_EQ_OQ));
    // Lanes without chroma or with a zero denominator divide by zero here; their values are not
    // taken.
    const __m256 saturation = _mm256_and_ps(_mm256_andnot_ps(infinite, chroma), _mm256_div_ps(d, denominator));
    const __m256 redHigh = _mm256_cmp_ps(v.r, high, _CMP_EQ_OQ);
    const __m256 greenHigh = _mm256_cmp_ps(v.g, high, _CMP_EQ_OQ);
    const __m256 quotient = _mm256_div_ps(
        pick(redHigh, _mm256_sub_ps(v.g, v.b), pick(greenHigh, _mm256_sub_ps(v.b, v.r), _mm256_sub_ps(v.r, v.g))), d);
    __m256 hue = pick(redHigh, quotient, _mm256_add_ps(quotient, pick(greenHigh, splat(2.0f), splat(4.0f))));
    hue = _mm256_div_ps(hue, splat(6.0f));
    hue = pick(_mm256_cmp_ps(hue, zero, _CMP_LT_OQ), _mm256_add_ps(hue, one), hue);
    hue = pick(_mm256_cmp_ps(hue, one, _CMP_GT_OQ), _mm256_sub_ps(hue, one), hue);
    hue = _mm256_and_ps(chroma, hue);

    const __m256 l = _mm256_max_ps(_mm256_add_ps(lightness, splat(a.beta)), zero);
    const __m256 s = _mm256_mul_ps(splat(a.k), saturation);
    const __m256 q = pick(_mm256_cmp_ps(l, splat(0.5f), _CMP_GT_OQ),
        _mm256_sub_ps(_mm256_add_ps(l, s), _mm256_mul_ps(l, s)), _mm256_mul_ps(l, _mm256_add_ps(one, s)));
    const __m256 p = _mm256_sub_ps(_mm256_mul_ps(splat(2.0f), l), q);
    const __m256 third = splat(1.0f / 3.0f);
    const __m256 grey = _mm256_cmp_ps(s, zero, _CMP_EQ_OQ);
    const lanes out = {to_bytes(pick(grey, l, hue_to_rgb8(p, q, _mm256_add_ps(hue, third)))),
        to_bytes(pick(grey, l, hue_to_rgb8(p, q, hue))),
        to_bytes(pick(grey, l, hue_to_rgb8(p, q, _mm256_sub_ps(hue, third))))};
    if (a.k == 0.0f)
        return out;
    // Only a grey result has a limit where the denominator is zero: any other change keeps the pixel.
    const __m256i keep = _mm256_castps_si256(infinite);
    return {_mm256_blendv_epi8(out.r, in.r, keep), _mm256_blendv_epi8(out.g, in.g, keep),
        _mm256_blendv_epi8(out.b, in.b, keep)};
}

// Adjusts pixels first .. last-1 in blocks of eight and returns the first pixel left over.
__attribute__((target("avx2"))) int64_t adjust_blocks(const adjustment& a, const uint8_t* source, const uint8_t* base,
    uint8_t* destination, int64_t first, int64_t last)
{
    int64_t n = first;
    for (; n + 8 <= last; n += 8) {
        lanes v = blend_strength8(a, source + 4 * n, base + 4 * n);
        if (a.temperature)
            v = shift_temperature8(a, v);
        if (a.lightness)
            v = shift_lightness8(a, v);
        const lanes c = look_up(a.contrast, a.contrastBytes, v);
        const __m256i r = c.r, g = c.g, b = c.b;
        const __m256i opaque = _mm256_set1_epi32(int32_t(uint32_t{kOpaque} << 24));
        const __m256i packed = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
            _mm256_or_si256(_mm256_slli_epi32(b, 16), opaque));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 4 * n), packed);
    }
    return n;
}

// A block loads all four bytes of its pixels, the per-pixel steps only the three colours: the image's
// last pixel stays with the per-pixel steps, so the one-byte offset never reads past the buffer.
void adjust_range(const adjustment& a, const uint8_t* source, const uint8_t* base, uint8_t* destination, int64_t first,
    int64_t last, int64_t lastPixel)
{
    int64_t n = kHasAvx2 ? adjust_blocks(a, source, base, destination, first, std::min(last, lastPixel)) : first;
    for (; n < last; ++n)
        adjust_pixel(a, source + 4 * n, base + 4 * n, destination + 4 * n);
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
    // The columns' taps are the same on every row.
    std::vector<bilinear_tap> columns(static_cast<size_t>(sampledColumns));
    for (int32_t j = 0; j < sampledColumns; ++j)
        columns[size_t(j)] = tap_at(sx, j, sourceWidth);
    // Every row is computed from the source alone, so the rows go to the workers in bands.
    engine_over_rows(engine_processor_count(), destinationWidth, sampledRows, 1, kResizeBandPixels,
        [&](int32_t first, int32_t end) {
            for (int32_t i = first; i < end; ++i) {
                const bilinear_tap y = tap_at(sy, i, sourceHeight);
                const uint8_t* row0 = source + int64_t{y.near} * sourceRowBytes;
                const uint8_t* row1 = source + int64_t{y.far} * sourceRowBytes;
                uint8_t* out = destination + int64_t{i} * destinationRowBytes;
                for (int32_t j = 0; j < sampledColumns; ++j)
                    resize_pixel(row0, row1, columns[size_t(j)], y.fraction, bytesPerPixel, out + j * bytesPerPixel);
                if (destinationWidth > 1) {
                    uint8_t* last = out + (destinationWidth - 1) * bytesPerPixel;
                    std::memcpy(last, last - bytesPerPixel, kColourBytes);
                }
            }
        });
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
    a.kx = wb.kx;
    a.kz = wb.kz;
    a.blend = (0.5f * strength + 50) / 100;
    a.beta = 0.75f * brightness;
    a.k = (saturation + 100) / 100;
    a.strength = strength != 100;
    a.temperature = temperature != 0;
    a.lightness = !(saturation == 0 && a.beta == 0);
    if (a.temperature)
        for (int32_t i = 0; i < 256; ++i)
            a.delinearisedBytes[i] = static_cast<uint8_t>(a.delinearised[i] = to_byte(delinearise[i]));
    for (int32_t i = 0; i < 256; ++i)
        a.contrastBytes[i] = static_cast<uint8_t>(a.contrast[i] = contrastTable[i] < 255 ? contrastTable[i] : 255);

    // Every pixel is adjusted on its own, so bands of rows give the same bytes on any thread count.
    engine_over_rows(engine_processor_count(), width, height, 1, kAdjustBandPixels, [&](int32_t first, int32_t last) {
        adjust_range(a, source, base, destination, int64_t{first} * width, int64_t{last} * width,
            int64_t{width} * height - 1);
    });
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
