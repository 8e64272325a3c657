/*
 * Rescales images bilinearly between sample formats, and separately doubles a float plane from a
 * coarse grid to a finer one. For rescaling, the entry function checks its arguments and pairs a
 * reader, which turns a source pixel into float red, green and blue, with a writer, which clamps
 * and stores the result. One shared loop drives both: it finds four source corners per destination
 * pixel, mixes them as floats and passes the mix on. RGBE pixels are therefore decoded before
 * mixing and encoded again afterwards. The doubling function uses none of this and works on
 * single-channel planes with fixed weights chosen by row and column parity.
 */
#include "engine/gradient/tm_resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/api/records.h"
#include "engine/support/scratch.h"

namespace {

constexpr int kRgbeBias = -8;              // exponent byte E scales by 2^(E - 136)
constexpr float kRgbeBlackLimit = 1e-32f;  // a largest channel up to this encodes as black
// Decoding subtracts 136 rather than 128 because the stored mantissas are already multiplied by
// 256, which is 2^8.
constexpr int kRgbeExponentOffset = 128;

struct rgb {
    float r, g, b;
};

// Where a pixel's red, green and blue samples are in interleaved data.
struct sample_positions {
    int red, green, blue;
};
// Three channels give 0, 1, 2. One channel gives 0 for all three, so a gray sample is read as
// equal red, green and blue, and written three times to the same place.
sample_positions positions_of(int channels) { return {0, (channels - 1) / 2, channels - 1}; }

// Source reads of one destination pixel: the four corners and the bilinear weights.
struct bilinear {
    int x0, x1, y0, y1;
    float fx, fy;
};

// The bilinear mix as two steps of a + f * (b - a): equal corners give their value exactly, so
// constant planes and ramps survive the truncation to integer samples.
float lerp(float a, float b, float f) { return a + f * (b - a); }

rgb mix(const bilinear& b, rgb s00, rgb s01, rgb s10, rgb s11)
{
    auto one = [&](float v00, float v01, float v10, float v11) {
        return lerp(lerp(v00, v01, b.fx), lerp(v10, v11, b.fx), b.fy);
    };
    return {one(s00.r, s01.r, s10.r, s11.r), one(s00.g, s01.g, s10.g, s11.g), one(s00.b, s01.b, s10.b, s11.b)};
}

// Integer conversions clamp first, so that NaN and out-of-range mixes stay inside the type.
template <class T>
T to_sample(float value, float maximum)
{
    // The negated test also catches NaN, for which every comparison is false. Fractions are cut
    // off, not rounded: 254.9 becomes 254.
    if (!(value > 0))
        return 0;
    return T(value < maximum ? value : maximum);
}

// Largest channel m = f * 2^k with f in [0.5, 1): mantissas value * f * 256 / m, exponent k + 128.
void encode_rgbe(rgb v, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* e)
{
    float c[3] = {v.r, v.g, v.b};
    // NaN and negative channels become 0 and infinity becomes finite, since frexp gives no defined
    // exponent for infinity or NaN.
    for (float& x : c)
        x = x > 0 ? std::min(x, 3.0e38f) : 0.0f;
    float m = std::max(c[0], std::max(c[1], c[2]));
    if (m <= kRgbeBlackLimit) {
        *r = *g = *b = *e = 0;
        return;
    }
    int k = 0;
    // For (1, 0.25, 0), m is 1, so f is 0.5 and k is 1; the bytes are 128, 32, 0 and 129. Decoding
    // scales by 2^(129 - 136), giving 1 and 0.25 back. The largest channel's mantissa is at least
    // 128, which keeps the most precision.
    float f = std::frexp(m, &k);
    *r = to_sample<uint8_t>(c[0] * f * 256 / m, 255);
    *g = to_sample<uint8_t>(c[1] * f * 256 / m, 255);
    *b = to_sample<uint8_t>(c[2] * f * 256 / m, 255);
    *e = uint8_t(std::clamp(k + kRgbeExponentOffset, 0, 255));
}

// Reads pixel (x, y) of the source as linear red, green and blue.
struct interleaved_reader {
    const void* source;
    // rowSamples counts samples, not bytes, because it indexes the typed pointer; it may exceed
    // width * channels when rows are padded.
    int rowSamples, channels, type;
    bool shiftTo8;
    rgb operator()(int x, int y) const
    {
        sample_positions p = positions_of(channels);
        size_t base = size_t(y) * rowSamples + size_t(x) * channels;
        auto at = [&](int s) -> float {
            switch (type) {
            case kSample8: return static_cast<const uint8_t*>(source)[base + s];
            case kSample16: {
                uint16_t v = static_cast<const uint16_t*>(source)[base + s];
                return shiftTo8 ? float(v >> 8) : float(v);
            }
            default: return static_cast<const float*>(source)[base + s];
            }
        };
        return {at(p.red), at(p.green), at(p.blue)};
    }
};

// Each row is four consecutive runs of width bytes: red, green, blue, then exponent. Rows follow
// each other without padding, so the stride is 4 * width.
struct rgbe_reader {
    const uint8_t* source;
    int width;
    const float* exponents;
    rgb operator()(int x, int y) const
    {
        const uint8_t* row = source + 4 * size_t(width) * y;
        uint8_t e = row[3 * size_t(width) + x];
        // Exponent 0 means black whatever the mantissas hold, matching what encode_rgbe writes for
        // black.
        if (e == 0)
            return {0, 0, 0};
        float scale = exponents[e];
        return {row[x] * scale, row[width + x] * scale, row[2 * size_t(width) + x] * scale};
    }
};

template <class Reader, class Writer>
void resample_with(int ws, int hs, int wd, int hd, const Reader& read, const Writer& write)
{
    // Positions map by the size ratio without a half-pixel shift. Going from 4 to 8 columns, sx is
    // 0.5, so column 3 lands at 1.5 and mixes source columns 1 and 2 equally. Going from 8 to 4,
    // column 1 lands exactly on source column 2: shrinking picks samples and does not average the
    // ones skipped.
    float sx = float(ws) / float(wd), sy = float(hs) / float(hd);
    for (int i = 0; i < hd; ++i) {
        // The last row and column repeat the ones before them.
        int si = std::max(0, std::min(i, hd - 2));
        float y = sy * float(si);
        bilinear b{};
        b.y0 = std::min(int(y), hs - 1);
        b.y1 = std::min(b.y0 + 1, hs - 1);  // enlarging never reads below the last source row
        b.fy = y - float(b.y0);
        for (int j = 0; j < wd; ++j) {
            // With a single destination column, wd - 2 is -1, and the outer max brings the index
            // back to 0.
            int sj = std::max(0, std::min(j, wd - 2));
            float x = sx * float(sj);
            b.x0 = std::min(int(x), ws - 1);
            b.x1 = std::min(b.x0 + 1, ws - 1);
            b.fx = x - float(b.x0);
            write(j, i, mix(b, read(b.x0, b.y0), read(b.x1, b.y0), read(b.x0, b.y1), read(b.x1, b.y1)));
        }
    }
}

}  // namespace

int32_t tm_resample(int32_t sourceWidth, int32_t sourceHeight, int32_t sourceRowSamples, int32_t destinationWidth,
    int32_t destinationHeight, int32_t destinationRowSamples, int32_t channels, int32_t sampleType, const void* source,
    void* destination)
{
    // The return value is the last destination row index, or 0 for a single row. Bad sizes with a
    // known type return this same value although nothing is written, so callers cannot use it to
    // detect them.
    int32_t result = destinationHeight < 2 ? 0 : destinationHeight - 1;
    bool known = sampleType == kSample8 || sampleType == kSample16 || sampleType == kSampleRgbe ||
        sampleType == kSampleFloatToRgbe || sampleType == kSampleFloat;
    if (!known || sourceWidth < 1 || sourceHeight < 1 || destinationWidth < 1 || destinationHeight < 1 ||
        (sampleType != kSampleRgbe && channels < 1))
        return known ? result : 0;

    int ws = sourceWidth, hs = sourceHeight, wd = destinationWidth, hd = destinationHeight;
    sample_positions p = positions_of(channels);
    auto interleaved_at = [&](int x, int y) { return size_t(y) * destinationRowSamples + size_t(x) * channels; };
    uint8_t* rgbeOut = static_cast<uint8_t*>(destination);
    // RGBE output is planar within each row and tightly packed, so destinationRowSamples and
    // channels play no part in its layout.
    auto write_rgbe = [&](int x, int y, rgb v) {
        uint8_t* row = rgbeOut + 4 * size_t(wd) * y;
        encode_rgbe(v, row + x, row + wd + x, row + 2 * size_t(wd) + x, row + 3 * size_t(wd) + x);
    };

    if (sampleType == kSampleRgbe) {
        // One scale per possible exponent byte, so the reader needs only a lookup per pixel. The
        // table must outlive the resample_with call, because the reader keeps just a pointer to
        // it.
        scratch<float> exponents(256);
        if (!exponents)
            return kRgbeTableMissing;
        exponent_table_build(exponents.get(), kRgbeBias);
        resample_with(ws, hs, wd, hd, rgbe_reader{static_cast<const uint8_t*>(source), ws, exponents.get()},
            write_rgbe);
        return result;
    }

    // The caller asks for 8-bit output from 16-bit input by putting the marker in the
    // destination's first byte. It has to be read here, before the first pixel overwrites it. The
    // shift keeps the high byte, so 65535 becomes 255, and destinationRowSamples then counts
    // bytes.
    bool shiftTo8 = sampleType == kSample16 && *static_cast<uint8_t*>(destination) == kResample16To8Marker;
    interleaved_reader read{source, sourceRowSamples, channels, sampleType, shiftTo8};
    if (sampleType == kSampleFloatToRgbe) {
        resample_with(ws, hs, wd, hd, read, write_rgbe);
    } else if (sampleType == kSampleFloat) {
        float* out = static_cast<float*>(destination);
        resample_with(ws, hs, wd, hd, read, [&](int x, int y, rgb v) {
            float* px = out + interleaved_at(x, y);
            px[p.red] = v.r, px[p.green] = v.g, px[p.blue] = v.b;
        });
    } else if (sampleType == kSample8 || shiftTo8) {
        uint8_t* out = static_cast<uint8_t*>(destination);
        resample_with(ws, hs, wd, hd, read, [&](int x, int y, rgb v) {
            uint8_t* px = out + interleaved_at(x, y);
            px[p.red] = to_sample<uint8_t>(v.r, 255), px[p.green] = to_sample<uint8_t>(v.g, 255),
            px[p.blue] = to_sample<uint8_t>(v.b, 255);
        });
    } else {
        uint16_t* out = static_cast<uint16_t*>(destination);
        resample_with(ws, hs, wd, hd, read, [&](int x, int y, rgb v) {
            uint16_t* px = out + interleaved_at(x, y);
            px[p.red] = to_sample<uint16_t>(v.r, 65535), px[p.green] = to_sample<uint16_t>(v.g, 65535),
            px[p.blue] = to_sample<uint16_t>(v.b, 65535);
        });
    }
    return result;
}

int32_t tm_expand2(int32_t fineWidth, int32_t fineHeight, int32_t coarseWidth, int32_t coarseHeight, int32_t panorama,
    const float* coarse, float* fine)
{
    // Returns 0 with fine untouched if any side is not positive; success returns the number of
    // fine rows, which is at least 1.
    if (fineHeight <= 0 || fineWidth <= 0 || coarseWidth <= 0 || coarseHeight <= 0)
        return 0;
    int cw = coarseWidth, ch = coarseHeight;
    // A neighbour outside the plane is the centre itself in that direction; panoramas wrap columns.
    auto column = [&](int x) {
        if (x < 0)
            return panorama ? cw - 1 : 0;
        if (x >= cw)
            return panorama ? 0 : cw - 1;
        return x;
    };
    auto row = [&](int y) { return std::clamp(y, 0, ch - 1); };
    for (int i = 0; i < fineHeight; ++i) {
        // Fine row i belongs to coarse row i / 2, clamped if the fine plane is more than twice as
        // high. The two planes must not overlap, as coarse rows are read again for later fine
        // rows.
        int cy = row(i / 2);
        const float* above = coarse + size_t(row(cy - 1)) * cw;
        const float* here = coarse + size_t(cy) * cw;
        const float* below = coarse + size_t(row(cy + 1)) * cw;
        for (int j = 0; j < fineWidth; ++j) {
            int cx = std::min(j / 2, cw - 1), l = column(cx - 1), r = column(cx + 1);
            float c = here[cx];
            double v;
            // Even fine positions sit on a coarse sample and odd ones halfway to the next. At i =
            // 3, j = 4 the centre is coarse row 1, column 2, so the sample lies between here[2]
            // and below[2], which weigh 0.375 each. In all four cases the weights sum to 1, here
            // 0.5626 + 4 * 0.09375 + 4 * 0.0156, so a constant plane keeps its level; any changed
            // weight must preserve that sum.
            if (i % 2 == 0 && j % 2 == 0) {
                float edges = here[l] + here[r] + above[cx] + below[cx];
                float corners = above[l] + above[r] + below[l] + below[r];
                v = 0.5626 * c + 0.09375 * edges + 0.0156 * corners;
            } else if (i % 2 == 1 && j % 2 == 1) {
                v = 0.25 * (c + here[r] + below[cx] + below[r]);
            } else if (i % 2 == 1) {
                v = 0.375 * (c + below[cx]) + 0.0625 * (here[l] + here[r] + below[l] + below[r]);
            } else {
                v = 0.375 * (c + here[r]) + 0.0625 * (above[cx] + above[r] + below[cx] + below[r]);
            }
            fine[size_t(i) * fineWidth + j] = float(v);
        }
    }
    return fineHeight < 2 ? 1 : fineHeight;
}
