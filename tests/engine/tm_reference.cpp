/*
 * Computes the whole tone mapping in plain serial loops, so that tests can compare an engine's
 * results with it bit for bit. tone_map drives the path: gradient_stage turns the input into log
 * luminance and an attenuated divergence, multigrid_solve or cg_pyramid_solve finds the luminance
 * with that divergence, normalize_luminance stretches it, and colour rebuilds the pixels. The
 * statistics gathered by the gradient stage travel in tm_stats and are read again by colour.
 * Planes are row-major float vectors, and pyramids pack their levels one after another at the
 * offsets of level_sizes. The order of float additions and the places where double is used are
 * part of the result, so regrouping a sum changes bits.
 */
#include "tm_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/gradient/tm_settings.h"

namespace tm_ref {

namespace {

// Half of a, rounded up for the non-negative sizes used here: 6 gives 0 + 3 = 3 and 5 gives 1 + 2
// = 3. Rounding up gives the last even column of an odd-width level a coarse sample of its own.
int32_t half_up(int32_t a) { return a % 2 + a / 2; }

int32_t floor_log2(int32_t v)
{
    // Starting at -1 makes 1 give 0 and 750 give 9, and returns -1 for zero or a negative v, which
    // never enters the loop.
    int32_t k = -1;
    while (v > 0) {
        v >>= 1;
        ++k;
    }
    return k;
}

// The gradient stage's pyramid: `reductions` planned halvings, each only while both sides are at
// least 6; levels are kept while the width is above the final width.
level_sizes gradient_levels(int32_t w, int32_t h, int32_t reductions)
{
    // A dry run finds the final width first. For 48 x 40 and 4 reductions the sizes go 24 x 20, 12
    // x 10, 6 x 5 and then stop, because 5 is below 6, so fw is 6.
    int32_t fw = w, fh = h;
    for (int32_t k = 0; k < reductions; ++k)
        if (fw >= 6 && fh >= 6) {
            fw = half_up(fw);
            fh = half_up(fh);
        }
    level_sizes l;
    // Testing the width alone is enough: both sides halve together, and a width of at least 6
    // shrinks strictly, so the loop reaches fw after as many halvings as the dry run made. The 48
    // x 40 example yields four levels.
    int32_t cw = w, ch = h;
    for (;;) {
        l.widths.push_back(cw);
        l.heights.push_back(ch);
        // The offset is taken before the total grows, so it is the index of the level's first
        // sample: 0, 1920, 2400 and 2520 for 48 x 40, with a total of 2550.
        l.offsets.push_back(l.total);
        l.total += size_t(cw) * size_t(ch);
        if (cw <= fw)
            break;
        cw = half_up(cw);
        ch = half_up(ch);
    }
    return l;
}

// Smooth step with zero slope at both ends.
float smooth_step(float e0, float e1, float v)
{
    // The two early returns also keep the division below away from e1 == e0, since any ordered v
    // has then already left through one of them. Halfway, t = 0.5 gives 0.75 - 0.25 = 0.5.
    if (v <= e0)
        return 0.0f;
    if (v >= e1)
        return 1.0f;
    const float t = (v - e0) / (e1 - e0);
    return 3.0f * t * t - 2.0f * t * t * t;
}

}  // namespace

int32_t level_count(const image_desc& d, const tone_settings& s)
{
    // The smoothing setting shifts the depth only in mode 0, where 0 adds two levels, 2 adds none
    // and larger values take levels away.
    const int32_t adj = s[tm_slot::SmoothingMode] == 0.0f ? 2 - static_cast<int32_t>(s[tm_slot::Smoothing]) : 0;
    const double ln2 = 0.6931471805599453;
    // Rounded log2 of side / 32. For 1000 x 750 the logarithms are about 4.97 and 4.55, both round
    // to 5, and L becomes adj + 5.
    const int32_t u = static_cast<int32_t>(std::log(d.width * 0.03125) / ln2 + 0.5);
    const int32_t v = static_cast<int32_t>(std::log(d.height * 0.03125) / ln2 + 0.5);
    const int32_t L = std::max(1, adj + (u + v) / 2);
    // The cap leaves at least 2 samples per side on the coarsest level for sides of 4 or more,
    // which multigrid_solve relies on when it divides by (w - 1)(h - 1). The outer max gives tiny
    // images, whose cap would be 0 or less, one level.
    return std::max(1, std::min({L, floor_log2(d.width) - 1, floor_log2(d.height) - 1}));
}

// ---------------------------------------------------------------------------------------------
// Gradient stage.

void log_luminance(int32_t mode, const image_desc& d, const float* exponentTable, const float* linTable,
    const void* input, std::vector<float>& plane, tm_stats& stats)
{
    // Fills plane with ln Y and collects the sum, minimum and maximum of the same values in one
    // pass. Mode 0 reads shared-exponent pixels; the other modes look integer samples up in
    // linTable, as 16 bits in mode 1 and as bytes otherwise.
    const int32_t w = d.width, h = d.height;
    plane.assign(size_t(w) * h, 0.0f);
    double sum = 0.0;
    uint64_t count = 0;
    float lowest = 1.0e9f, highest = -1.0e9f;
    if (mode == 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(input);
        for (int32_t y = 0; y < h; ++y) {
            // A mode 0 row is planar: w red bytes, then w green, w blue and w exponents, hence 4 *
            // w bytes per row and the offsets w, 2 * w and 3 * w below.
            const uint8_t* row = bytes + size_t(4) * w * y;
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t e = row[3 * w + x];
                const float Y = row[x] * 0.2126f + row[w + x] * 0.7152f + row[2 * w + x] * 0.0722f;
                // The value -1e9 marks a pixel without luminance. It stays out of the statistics
                // and is replaced once the mean is known, because the logarithm of 0 would spoil
                // every gradient next to it.
                float H = -1.0e9f;
                if (e != 0 && Y > 0.0f) {
                    H = std::log(Y * exponentTable[e]);
                    sum += H;
                    ++count;
                    lowest = std::min(lowest, H);
                    highest = std::max(highest, H);
                }
                plane[size_t(y) * w + x] = H;
            }
        }
        // Black pixels get the mean of the logarithms, so they lie in the middle of the tonal
        // range and do not form a deep pit. The count is converted to float before the division,
        // which rounds it beyond 2^24 pixels.
        const float fill = count > 0 ? static_cast<float>(sum / static_cast<float>(count)) : lowest;
        for (float& v : plane)
            if (v < -99999999.0f)
                v = fill;
    } else {
        const double dmax = mode == 1 ? 65535.0 : 255.0;
        // Smallest luminance the integer modes accept, which keeps the logarithm finite on black:
        // 255 * (1 / 255)^2.2 is about 0.0013 for bytes. It is held in double, so the comparison
        // with Y is made in double too.
        const double floorY = dmax * std::pow(1.0 / dmax, 2.2);
        // Three channels give the indices 0, 1 and 2. A single channel gives 0 for all of them, so
        // grey input passes through the same weights.
        const int32_t g = (d.channels - 1) / 2, b = d.channels - 1;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const size_t at = size_t(y) * d.outStride + size_t(x) * d.channels;
                uint32_t R, G, B;
                if (mode == 1) {
                    const uint16_t* p = static_cast<const uint16_t*>(input) + at;
                    R = p[0], G = p[g], B = p[b];
                } else {
                    const uint8_t* p = static_cast<const uint8_t*>(input) + at;
                    R = p[0], G = p[g], B = p[b];
                }
                float Y = linTable[R] * 0.2126f + linTable[G] * 0.7152f + linTable[B] * 0.0722f;
                if (Y < floorY)
                    Y = static_cast<float>(floorY);
                const float H = std::log(Y);
                plane[size_t(y) * w + x] = H;
                sum += H;
                ++count;
                lowest = std::min(lowest, H);
                highest = std::max(highest, H);
            }
    }
    // Exponential of the mean logarithm, that is the geometric mean. With no counted pixel the
    // field keeps the value it had on entry.
    if (count > 0)
        stats.meanLuminance = static_cast<float>(std::exp(sum / static_cast<float>(count)));
    // Storing the maximum relative to the mean means that later code gets the maximum back as
    // maxOverMean * meanLuminance, as key_statistics and colour do.
    if (stats.meanLuminance > 0.0f)
        stats.maxOverMean = static_cast<float>(std::exp(static_cast<double>(highest)) / stats.meanLuminance);
    stats.minLuminance = static_cast<float>(std::exp(lowest));
}

std::vector<float> gaussian_reduce(const std::vector<float>& fine, int32_t w, int32_t h, int32_t panorama)
{
    // Halves a level with a 3 x 3 kernel centred on every second sample: weights 1/4 for the
    // centre, 1/8 for edge neighbours and 1/16 for diagonals. A right or bottom border is met only
    // on odd sides: width 5 samples x = 0, 2, 4, while width 6 samples 0, 2, 4 and never reaches
    // column 5.
    const int32_t cw = half_up(w), ch = half_up(h);
    std::vector<float> coarse(size_t(cw) * ch);
    auto at = [&](int32_t x, int32_t y) { return fine[size_t(y) * w + x]; };
    for (int32_t j = 0; j < ch; ++j)
        for (int32_t i = 0; i < cw; ++i) {
            const int32_t x = 2 * i, y = 2 * j;
            const bool left = x == 0, right = x == w - 1, top = y == 0, bottom = y == h - 1;
            const bool colEdge = left || right, rowEdge = top || bottom;
            // The neighbour sums are formed in float and mixed in double, then rounded once when
            // stored. Computing everything in one precision would give other bits.
            double v;
            // The order of the tests matters: plain corners and inner samples leave first, so the
            // later branches can tell panorama borders from ordinary ones without testing again
            // for corners.
            if (colEdge && rowEdge && !panorama) {
                // Corner: the two edge neighbours that exist.
                const float edges = at(left ? x + 1 : x - 1, y) + at(x, top ? y + 1 : y - 1);
                v = 0.5 * at(x, y) + 0.25 * edges;
            } else if (!colEdge && !rowEdge) {
                const float edges = at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1);
                const float diagonals = at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1);
                v = 0.25 * at(x, y) + 0.125 * edges + 0.0625 * diagonals;
            } else if (panorama && colEdge && !rowEdge) {
                // Inner row of a panorama: the missing column comes from the other side.
                const int32_t xl = left ? w - 1 : x - 1, xr = right ? 0 : x + 1;
                // Wrapping only replaces column indices, so the weights stay those of an inner
                // sample and sum to 0.25 + 4 * 0.125 + 4 * 0.0625 = 1.
                const float edges = at(xl, y) + at(xr, y) + at(x, y - 1) + at(x, y + 1);
                const float diagonals = at(xl, y - 1) + at(xr, y - 1) + at(xl, y + 1) + at(xr, y + 1);
                v = 0.25 * at(x, y) + 0.125 * edges + 0.0625 * diagonals;
            } else if (panorama && rowEdge && !colEdge) {
                // First (or odd last) row of a panorama: the missing row is the row's first pixel and
                // its middle pixel.
                const int32_t yn = top ? y + 1 : y - 1;
                // The row's first pixel enters both as an edge and as a diagonal neighbour, so its
                // weight is 0.125 + 0.0625 = 0.1875, and the middle pixel has 0.0625. All the
                // weights still sum to 1.
                const float first = at(0, y), middle = at(w / 2, y);
                const float edges = at(x - 1, y) + at(x + 1, y) + at(x, yn) + first;
                const float diagonals = at(x - 1, yn) + at(x + 1, yn) + first + middle;
                v = 0.25 * at(x, y) + 0.125 * edges + 0.0625 * diagonals;
            } else if (colEdge && rowEdge) {
                // Panorama corner: as without panorama.
                const float edges = at(left ? x + 1 : x - 1, y) + at(x, top ? y + 1 : y - 1);
                v = 0.5 * at(x, y) + 0.25 * edges;
            } else if (colEdge) {
                // First or last column: six pixels.
                const int32_t xn = left ? x + 1 : x - 1;
                const float edges = at(x, y - 1) + at(x, y + 1) + at(xn, y);
                const float diagonals = at(xn, y - 1) + at(xn, y + 1);
                // Inner weights without the missing column, rescaled by 4/3. As written they sum
                // to about 0.999998, and these rounded decimals have to stay for the bits to
                // match.
                v = 0.33333 * at(x, y) + 0.166667 * edges + (1.0 / 12.0) * diagonals;
            } else {
                // First or last row: six pixels.
                const int32_t yn = top ? y + 1 : y - 1;
                const float edges = at(x - 1, y) + at(x + 1, y) + at(x, yn);
                const float diagonals = at(x - 1, yn) + at(x + 1, yn);
                v = 0.33333 * at(x, y) + 0.166667 * edges + (1.0 / 12.0) * diagonals;
            }
            coarse[size_t(j) * cw + i] = static_cast<float>(v);
        }
    return coarse;
}

void key_statistics(const std::vector<float>& plane, float whiteClip, tm_stats& stats)
{
    // Derives the key, its lower and upper companions and the white point as quantiles of a
    // 65536-bin histogram over the range from lo to hi. It needs the minimum, mean and maximum
    // that log_luminance has just stored.
    const double lo = std::log(static_cast<double>(stats.minLuminance));
    const double hi = std::log(static_cast<double>(stats.maxOverMean * stats.meanLuminance));
    std::vector<uint32_t> bins(65536, 0);
    const uint64_t n = plane.size();
    // An image of one luminance has no range to scale by, so binning is skipped. The bins then
    // stay empty, quantile_bin returns 65536 for each request, and the values below rest on lo and
    // a step of hi - lo over 65536.
    if (static_cast<float>(lo) < static_cast<float>(hi) && n > 0) {
        // The scale and the offset in single precision, as the binning is.
        const float scale = 65535.0f / static_cast<float>(hi - lo);
        const float low = static_cast<float>(lo);
        for (float H : plane) {
            // Rounding can push the lowest sample slightly under 0 or the highest past 65535,
            // hence the limits on both sides before the index is used.
            const float t = scale * (H - low);
            int64_t b = t > 0.0f ? static_cast<int64_t>(t) : 0;
            b = std::min<int64_t>(b, 65535);
            ++bins[size_t(b)];
        }
    }
    // Bin of the sample with zero-based rank n * q in sorted order: 4 samples and q = 0.5 give
    // limit 2, so the third smallest decides. For q = 1 no count exceeds n, and the result 65536
    // maps to the top of the range.
    auto quantile_bin = [&](double q) {
        const uint64_t limit = static_cast<uint64_t>(static_cast<double>(n) * q);
        uint64_t running = 0;
        for (int32_t b = 0; b < 65536; ++b) {
            running += bins[size_t(b)];
            if (running > limit)
                return b;
        }
        return 65536;
    };
    double A = 0.5;
    // Starts at the median and moves the quantile by one percent per step until its bin lies in
    // 16384 .. 58982, between a quarter and nine tenths of the log range. At most 40 steps are
    // made, which holds A between about 0.33 and 0.74 even when no quantile fits, as with two
    // far-apart peaks.
    for (int32_t adjustments = 0;;) {
        const int32_t k = quantile_bin(A);
        if (adjustments == 40)
            break;
        ++adjustments;
        if (k >= 58983)
            A *= 0.99;
        else if (k >= 16384)
            break;
        else
            A *= 1.01;
    }
    // The step divides by 65536 while the binning scales by 65535, so that quantile_bin's overflow
    // answer 65536 lands on hi.
    const float step = static_cast<float>((hi - lo) / 65536.0);
    auto value = [&](int32_t b) { return static_cast<float>(static_cast<double>(step) * b + lo); };
    // With A = 0.5 the three keys are the quantiles 0.5, 0.25 and 0.75: the lower one halves the
    // share below the key and the upper one halves the share above it. A whiteClip of 0.25 asks
    // for the quantile 0.9975.
    stats.logKey = value(quantile_bin(A));
    stats.logKeyLow = value(quantile_bin(A / 2));
    stats.logKeyHigh = value(quantile_bin(1 - (1 - A) / 2));
    stats.logWhite = value(quantile_bin((100 - static_cast<double>(whiteClip)) / 100));
}

// s * |grad H| of one level, one-sided at the border; differences beyond +-100 count as 0.
std::vector<float> magnitudes(const float* H, int32_t w, int32_t h, float s, int32_t panorama)
{
    std::vector<float> g(size_t(w) * h);
    auto at = [&](int32_t x, int32_t y) { return H[size_t(y) * w + x]; };
    // Applied to each difference before squaring, so one wild sample costs its own gradient and
    // does not inflate the level's mean, from which the attenuation is derived.
    auto limit = [](float v) { return v > 100.0f || v < -100.0f ? 0.0f : v; };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const bool innerRow = y > 0 && y < h - 1;
            float leftV = at(x > 0 ? x - 1 : x, y), rightV = at(x < w - 1 ? x + 1 : x, y);
            // Left and right wrap on inner rows only. Samples in the first and last row keep
            // one-sided differences at their ends even in a panorama.
            if (panorama && innerRow) {
                if (x == 0)
                    leftV = at(w - 1, y);
                if (x == w - 1)
                    rightV = at(0, y);
            }
            float above = at(x, y > 0 ? y - 1 : y);
            const float below = at(x, y < h - 1 ? y + 1 : y);
            // The row above the first one is stood in for by the middle sample of that row. The
            // two corners are left out and see themselves above, so their vertical difference is
            // one-sided.
            if (panorama && y == 0 && x > 0 && x < w - 1)
                above = at(w / 2, 0);
            const float gx = limit(rightV - leftV), gy = limit(below - above);
            g[size_t(y) * w + x] = static_cast<float>(s * std::sqrt(static_cast<double>(gx * gx + gy * gy)));
        }
    return g;
}

namespace {

// fine *= the coarse plane enlarged by two (the mean of the coarse samples a fine sample lies between).
void multiply_expanded(float* fine, int32_t w, int32_t h, const float* coarse, int32_t cw, int32_t ch, int32_t panorama)
{
    auto c = [&](int32_t x, int32_t y) { return coarse[size_t(y) * cw + x]; };
    for (int32_t r = 0; r < h; ++r)
        for (int32_t col = 0; col < w; ++col) {
            // Even fine positions coincide with a coarse sample and odd ones lie between two:
            // column 3 takes the mean of coarse 1 and 2.
            const int32_t x = col / 2, y = r / 2;
            const bool oddC = col % 2 == 1, oddR = r % 2 == 1;
            // An even fine width has no coarse sample to the right of its last column: with w = 6
            // and cw = 3, column 5 wants coarse 3. A panorama takes column 0 in its place,
            // otherwise the left sample is used alone. Rows never wrap.
            const bool hasRight = x + 1 < cw || panorama;
            const int32_t xr = x + 1 < cw ? x + 1 : 0;
            const bool hasBelow = y + 1 < ch;
            float v;
            if (!oddC && !oddR) {
                v = c(x, y);
            } else if (oddC && !oddR) {
                v = hasRight ? (c(x, y) + c(xr, y)) * 0.5f : c(x, y);
            } else if (!oddC && oddR) {
                v = hasBelow ? (c(x, y) + c(x, y + 1)) * 0.5f : c(x, y);
            } else if (hasRight && hasBelow) {
                v = (c(x, y) + c(xr, y) + c(x, y + 1) + c(xr, y + 1)) * 0.25f;
            } else if (hasRight) {
                v = (c(x, y) + c(xr, y)) * 0.5f;
            } else if (hasBelow) {
                v = (c(x, y) + c(x, y + 1)) * 0.5f;
            } else {
                v = c(x, y);
            }
            // fine holds its own level's factors on entry, so the product accumulates in place and
            // the coarse plane needs no copy.
            fine[size_t(r) * w + col] *= v;
        }
}

}  // namespace

// Divergence of phi * grad H with no flux across the border.
std::vector<float> divergence(const float* phi, const float* H, int32_t w, int32_t h)
{
    std::vector<float> out(size_t(w) * h);
    auto P = [&](int32_t x, int32_t y) { return phi[size_t(y) * w + x]; };
    auto L = [&](int32_t x, int32_t y) { return H[size_t(y) * w + x]; };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // phi at a sample weights the step to its right and the step below it. The flux added
            // here is subtracted by the next sample with the same weight, so the fluxes cancel
            // over the whole plane up to rounding. A solver without flux across the border needs
            // such a zero sum to have a solution.
            float v = 0.0f;
            if (x + 1 < w)
                v += P(x, y) * (L(x + 1, y) - L(x, y));
            if (x > 0)
                v -= P(x - 1, y) * (L(x, y) - L(x - 1, y));
            if (y + 1 < h)
                v += P(x, y) * (L(x, y + 1) - L(x, y));
            if (y > 0)
                v -= P(x, y - 1) * (L(x, y) - L(x, y - 1));
            out[size_t(y) * w + x] = v;
        }
    return out;
}

gradient_result gradient_stage(int32_t mode, const image_desc& d, const tone_settings& s, int32_t variableLevels,
    const float* exponentTable, const float* linTable, const void* input)
{
    // Runs in a fixed order: log pyramid, statistics, attenuation factors for each level, then the
    // divergence of the attenuated gradients. variableLevels = 0 fills the divergence of level 0
    // alone, for the multigrid solver; a positive value also fills the coarser levels that the
    // conjugate-gradient solver reads.
    gradient_result out;
    const int32_t panorama = static_cast<int32_t>(s[tm_slot::IsPano360]);
    // A luminosity of 0 gives f = 7 and the exponent -0.07, and 10 gives -0.13. The exponent being
    // negative, gradients above the reference a shrink and those below it grow.
    const float f = static_cast<float>((s[tm_slot::Luminosity] + 10.0f) * 0.6 + 1.0);
    const double e = -static_cast<double>(f) / 100.0;
    const float ef = static_cast<float>(e);  // the workers carry the exponent in single precision
    // Two straight pieces that meet at 11, where 11 / 15 = 0.7333, so the setting has no jump
    // there.
    const float lcFactor =
        static_cast<float>(s[tm_slot::Microsmoothing] > 11.0f ? (s[tm_slot::Microsmoothing] - 11.0f) / 10.0 + 0.7333
                                                              : s[tm_slot::Microsmoothing] / 15.0);
    // The exponent of 2 also has two pieces, meeting at 2 with 2 / 2.5 = 0.8. A microcontrast of 0
    // gives 0.1 * 2^0 = 0.1.
    const double aScale = 0.1 *
        std::pow(2.0,
            s[tm_slot::Microcontrast] <= 2.0f ? s[tm_slot::Microcontrast] / 2.5
                                              : (s[tm_slot::Microcontrast] - 2.0f) * 0.125 + 0.8);

    // The three extra reductions match the loop at the end: its last target is variableLevels - 2,
    // and five levels above that is variableLevels + 3, the deepest index these reductions can
    // produce.
    out.levels = gradient_levels(d.width, d.height, variableLevels > 0 ? variableLevels + 3 : 4);
    const level_sizes& lv = out.levels;
    const size_t levelCount = lv.widths.size();
    std::vector<float> level0;
    log_luminance(mode, d, exponentTable, linTable, input, level0, out.stats);
    out.logPyramid.assign(lv.total, 0.0f);
    std::copy(level0.begin(), level0.end(), out.logPyramid.begin());
    // Each level is reduced from the one stored just before it, so the levels have to be built in
    // this order.
    for (size_t k = 1; k < levelCount; ++k) {
        std::vector<float> fine(out.logPyramid.begin() + lv.offsets[k - 1],
            out.logPyramid.begin() + lv.offsets[k - 1] + size_t(lv.widths[k - 1]) * lv.heights[k - 1]);
        const std::vector<float> coarse = gaussian_reduce(fine, lv.widths[k - 1], lv.heights[k - 1], panorama);
        std::copy(coarse.begin(), coarse.end(), out.logPyramid.begin() + lv.offsets[k]);
    }
    key_statistics(level0, s[tm_slot::WhiteClip], out.stats);

    // Attenuation factors of every level.
    std::vector<float> factors(lv.total, 0.0f);
    // Inner differences span two samples, hence 0.5 at level 0. Samples of level k lie 2^k pixels
    // apart, so halving the scale per level keeps all magnitudes in units of log luminance per
    // original pixel.
    float scale = 0.5f;
    for (size_t k = 0; k < levelCount; ++k, scale *= 0.5f) {
        const int32_t w = lv.widths[k], h = lv.heights[k];
        std::vector<float> g = magnitudes(&out.logPyramid[lv.offsets[k]], w, h, scale, panorama);
        float sum = 0.0f;
        for (float v : g)
            sum += v;
        // The sum is accumulated in float in row order; adding in another order or in double would
        // give a different mean on large levels.
        const float mean = sum / static_cast<float>(size_t(w) * h);
        const float a = static_cast<float>(aScale * mean);
        // A flat level has mean 0 and so a = 0. Its magnitudes are already 0 and stay as its
        // factors, which avoids dividing by a.
        if (a > 0.0f) {
            // Lc is added to each magnitude so that weak gradients are not raised without limit:
            // the factor is ((Lc + v) / a)^ef. Magnitudes up to 0.00001 get the factor 0, so such
            // samples pass no flux on.
            const float Lc = lcFactor * mean;
            for (float& v : g)
                v = v > 0.00001f
                    ? static_cast<float>(std::pow(static_cast<double>((Lc + v) / a), static_cast<double>(ef)))
                    : 0.0f;
        }
        std::copy(g.begin(), g.end(), factors.begin() + lv.offsets[k]);
    }

    out.divergence.assign(lv.total, 0.0f);
    auto combine_down_to = [&](size_t target, size_t top) {
        // Product of the factors of levels top .. target, at the size of the target level.
        std::vector<float> product(factors.begin() + lv.offsets[top],
            factors.begin() + lv.offsets[top] + size_t(lv.widths[top]) * lv.heights[top]);
        // The decrement inside the test visits top - 1 down to target: top = 4 and target = 0 give
        // 3, 2, 1, 0. With top == target the body never runs and the level's own factors are
        // returned.
        for (size_t k = top; k-- > target;) {
            std::vector<float> finer(factors.begin() + lv.offsets[k],
                factors.begin() + lv.offsets[k] + size_t(lv.widths[k]) * lv.heights[k]);
            multiply_expanded(finer.data(), lv.widths[k], lv.heights[k], product.data(), lv.widths[k + 1],
                lv.heights[k + 1], panorama);
            // After the swap, product has the size of level k, which the next round expects when
            // it reads it as the coarse plane.
            product.swap(finer);
        }
        return product;
    };
    if (variableLevels == 0) {
        const std::vector<float> phi = combine_down_to(0, levelCount - 1);
        std::vector<float> div = divergence(phi.data(), out.logPyramid.data(), d.width, d.height);
        // Outliers are dropped after the divergence is formed, and only in this branch; the levels
        // of the other branch are stored as computed.
        for (float& v : div)
            if (v > 100.0f || v < -100.0f)
                v = 0.0f;
        std::copy(div.begin(), div.end(), out.divergence.begin());
    } else {
        // For variableLevels = 5 the targets are levels 0 to 3. That is the four levels tone_map
        // requests from cg_pyramid_solve when it passes L - 1.
        const size_t last = size_t(std::max(0, variableLevels - 2));
        for (size_t F = 0; F <= last && F < levelCount; ++F) {
            // Four or five coarser levels contribute to each target, fewer near the end of the
            // pyramid. A small image may run out of levels, hence the limit here and the second
            // condition of the loop.
            const size_t top = std::min(F + (s[tm_slot::SolverTolerance] > 0.0f ? 4 : 5), levelCount - 1);
            const std::vector<float> phi = combine_down_to(F, top);
            const std::vector<float> div =
                divergence(phi.data(), &out.logPyramid[lv.offsets[F]], lv.widths[F], lv.heights[F]);
            std::copy(div.begin(), div.end(), out.divergence.begin() + lv.offsets[F]);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Multigrid solver.

namespace {

struct grid {
    // One solver level: u is the unknown and f the right-hand side, both w * h samples by rows.
    // at() does no bounds check, so callers test the border before asking for a neighbour.
    int32_t w = 0, h = 0;
    std::vector<float> u, f;
    float at(int32_t x, int32_t y) const { return u[size_t(y) * w + x]; }
};

// Neighbour sum and count of (x, y) as the relaxation sees them.
int32_t neighbours(const grid& g, int32_t x, int32_t y, int32_t panorama, float* sum)
{
    // Without panorama a missing neighbour is left out and n drops to 3 on a side and 2 in a
    // corner. With panorama the row ends wrap and the row above the first is its middle sample,
    // but nothing replaces the row below the last, so n is 4 everywhere except 3 in the bottom
    // row. The order left, right, above, below fixes the rounding of the sum.
    const int32_t w = g.w, h = g.h;
    float s = 0.0f;
    int32_t n = 0;
    if (x > 0) {
        s += g.at(x - 1, y);
        ++n;
    } else if (panorama) {
        s += g.at(w - 1, y);
        ++n;
    }
    if (x < w - 1) {
        s += g.at(x + 1, y);
        ++n;
    } else if (panorama) {
        s += g.at(0, y);
        ++n;
    }
    if (y > 0) {
        s += g.at(x, y - 1);
        ++n;
    } else if (panorama) {
        s += g.at(w / 2, 0);
        ++n;
    }
    if (y < h - 1) {
        s += g.at(x, y + 1);
        ++n;
    }
    *sum = s;
    return n;
}

void relax(grid& g, float s, int32_t sweeps, int32_t panorama)
{
    // Samples with even x + y are updated first, then the odd ones, in place. Inside the plane a
    // sample reads only the other colour, so the order within a colour is free there. In a
    // panorama of odd width the two row ends have the same colour, and the top row reads its
    // middle sample, so the left-to-right, top-to-bottom order counts.
    for (int32_t sweep = 0; sweep < sweeps; ++sweep)
        for (int32_t colour = 0; colour < 2; ++colour)
            for (int32_t y = 0; y < g.h; ++y)
                for (int32_t x = 0; x < g.w; ++x) {
                    if ((x + y) % 2 != colour)
                        continue;
                    float sum;
                    const int32_t n = neighbours(g, x, y, panorama, &sum);
                    // Solves sum - n * u = s * f for u. With four neighbours of 0, f = -1 and s =
                    // 1, t is 1 and u becomes 0.25.
                    const float t = sum - s * g.f[size_t(y) * g.w + x];
                    float v;
                    // Three neighbours use 0.3333 in double and not an exact third: t = 1 gives
                    // float(0.3333), the value the border test expects.
                    if (n == 4)
                        v = t * 0.25f;
                    else if (n == 2)
                        v = t * 0.5f;
                    else
                        v = static_cast<float>(static_cast<double>(t) * 0.3333);
                    g.u[size_t(y) * g.w + x] = v;
                }
}

std::vector<float> residual(const grid& g, float s, int32_t panorama)
{
    std::vector<float> r(size_t(g.w) * g.h);
    // Returns f - (sum - n * u) / s, which is 0 where the relaxation's equation holds: neighbours
    // of 1, u = 2, f = -4 and s = 1 give -4 + (8 - 4) = 0. Dividing by s brings the level's
    // operator to the units of f.
    const float inv = 1.0f / s;
    for (int32_t y = 0; y < g.h; ++y)
        for (int32_t x = 0; x < g.w; ++x) {
            // Corners take their two inner neighbours even in a panorama, whereas the relaxation
            // wraps there. The two functions therefore differ at panorama corners, and sharing
            // neighbours() between them would change the result.
            const bool corner = (x == 0 || x == g.w - 1) && (y == 0 || y == g.h - 1);
            double sum = 0.0;
            int32_t n = 0;
            if (corner) {
                sum = static_cast<double>(g.at(x == 0 ? x + 1 : x - 1, y)) + g.at(x, y == 0 ? y + 1 : y - 1);
                n = 2;
            } else {
                const int32_t w = g.w;
                if (x > 0) {
                    sum += g.at(x - 1, y);
                    ++n;
                } else if (panorama) {
                    sum += g.at(w - 1, y);
                    ++n;
                }
                if (x < w - 1) {
                    sum += g.at(x + 1, y);
                    ++n;
                } else if (panorama) {
                    sum += g.at(0, y);
                    ++n;
                }
                if (y > 0) {
                    sum += g.at(x, y - 1);
                    ++n;
                } else if (panorama) {
                    sum += g.at(w / 2, 0);
                    ++n;
                }
                if (y < g.h - 1) {
                    sum += g.at(x, y + 1);
                    ++n;
                }
            }
            const double u = g.at(x, y);
            r[size_t(y) * g.w + x] =
                static_cast<float>(static_cast<double>(g.f[size_t(y) * g.w + x]) + inv * (n * u - sum));
        }
    return r;
}

// Rows (or columns) and weights of the area resampling's footprint for coarse index k.
struct footprint {
    // Index of the first fine row or column covered. Only the first count entries of weight are
    // meaningful.
    int32_t first;
    int32_t count;
    float weight[3];
};

footprint footprint_of(int32_t k, float scale, int32_t side, bool third)
{
    // A fraction of 0 means the footprint ends exactly on a boundary, so its last row counts in
    // full and 0 is turned into 1. With 750 rows reduced to 372, the last footprint ends at 750
    // and weighs its rows about 0.008, 0.496 and 0.496.
    auto g = [](float v) { return v < 1e-30f ? 1.0f : v; };
    footprint fp{};
    const float inv = 1.0f / scale;
    int32_t first = static_cast<int32_t>(scale * k);
    // Keeps three rows inside the plane when rounding would start the last footprint too late.
    if (third)
        first = std::min(first, side - 3);
    fp.first = first;
    // The share of the first row still inside the footprint, divided by its length. For 750 to 372
    // and k = 0 the scale is 2.0161, and the weights are 0.496, 0.496 and 0.496 * 0.0161 = 0.008,
    // together 1.
    const float top = inv * g(static_cast<float>(first + 1) - scale * k);
    fp.weight[0] = top;
    fp.weight[1] = inv;
    fp.count = 2;
    if (third) {
        const float end = scale * (k + 1);
        float bottom = inv * g(end - std::floor(end));
        // A footprint can touch four rows while only three are kept. At scale 2.875 and k = 1 it
        // runs from 2.875 to 5.75, and the weights 0.043, 0.348 and 0.261 sum to 0.652; the last
        // one is then raised to 0.609 to restore the sum of 1.
        if (inv + bottom + top < 0.9f)
            bottom = 1.0f - top - inv;
        fp.weight[2] = bottom;
        fp.count = 3;
    }
    return fp;
}

}  // namespace

void relax(int32_t w, int32_t h, float s, int32_t sweeps, int32_t panorama, const std::vector<float>& f,
    std::vector<float>& u)
{
    // Runs the solver's relaxation on a single level, so that tests can compare sweeps without a
    // cycle around them. f and u are copied into a grid, and u is replaced at the end.
    grid g;
    g.w = w;
    g.h = h;
    g.u = u;
    g.f = f;
    relax(g, s, sweeps, panorama);
    u = g.u;
}

std::vector<float> multigrid_solve(int32_t W, int32_t H, int32_t L, int32_t panorama, const std::vector<float>& f0,
    const std::vector<float>& guess)
{
    // Solves for the log luminance with V-cycles and returns its exponential. Going down, a level
    // is relaxed three times and its residual becomes the right-hand side of the next; going up,
    // the coarse result is added as a correction and the level is relaxed twice. The coarsest
    // level only receives a right-hand side and keeps a zero correction.
    const int32_t P = 1 << L;
    const bool aligned = W % P == 0 && H % P == 0;
    // The level sizes of the descent.
    std::vector<int32_t> ws{W}, hs{H};
    if (aligned) {
        // Sides divisible by 2^L halve exactly, but only while both are at least 10. 1024 x 768
        // with L = 3 ends at 128 x 96, while 64 x 16 stops at 32 x 8 after one halving.
        int32_t cw = W, chh = H;
        for (int32_t k = 0; k < L; ++k)
            if (cw >= 10 && chh >= 10) {
                cw = half_up(cw);
                chh = half_up(chh);
            }
        while (ws.back() > cw) {
            ws.push_back(half_up(ws.back()));
            hs.push_back(half_up(hs.back()));
        }
    } else {
        // Otherwise the coarsest size is the truncated quotient, and finer levels are its exact
        // doubles: 1000 x 750 with L = 3 gives 125 x 93, so the levels below the image are 500 x
        // 372, 250 x 186 and 125 x 93. Only the step from the image to level 1 is then irregular.
        const int32_t qw = W / P, qh = H / P;
        int32_t lw = qw * P / 2, lh = qh * P / 2;
        for (int32_t k = 1; k <= L; ++k, lw /= 2, lh /= 2) {
            ws.push_back(lw);
            hs.push_back(lh);
        }
    }
    const size_t levels = ws.size();
    // Ratio of the image to level 1, used only by that irregular step. An axis that divides evenly
    // has a ratio of exactly 2 and needs two samples per footprint, not three.
    const float sx = static_cast<float>(W) / static_cast<float>(aligned ? W : ws[std::min<size_t>(1, levels - 1)]);
    const float sy = static_cast<float>(H) / static_cast<float>(aligned ? H : hs[std::min<size_t>(1, levels - 1)]);
    const bool thirdCol = W % P != 0, thirdRow = H % P != 0;

    std::vector<grid> g(levels);
    for (size_t k = 0; k < levels; ++k) {
        g[k].w = ws[k];
        g[k].h = hs[k];
        g[k].u.assign(size_t(ws[k]) * hs[k], 0.0f);
        g[k].f.assign(size_t(ws[k]) * hs[k], 0.0f);
    }
    g[0].f = f0;
    if (!guess.empty())
        g[0].u = guess;
    // Squared grid spacing of level k relative to the image, truncated by the integer division.
    // For 1024 x 768, level 0 gives 1, level 1 gives 784641 / 195713 = 4 and level 3 gives 784641
    // / 12065 = 65. Both sides of the level must exceed 1.
    auto factor = [&](size_t k) {
        const uint64_t num = uint64_t(W - 1) * uint64_t(H - 1);
        const uint64_t den = uint64_t(ws[k] - 1) * uint64_t(hs[k] - 1);
        return static_cast<float>(num / den);
    };
    // An empty guess means starting from zero with four cycles; a guess from the reduced solve is
    // refined by one cycle.
    const int32_t cycles = guess.empty() ? 4 : 1;
    for (int32_t cycle = 0; cycle < cycles; ++cycle) {
        for (size_t k = 0; k + 1 < levels; ++k) {
            relax(g[k], factor(k), 3, panorama);
            const std::vector<float> r = residual(g[k], factor(k), panorama);
            grid& c = g[k + 1];
            // Restriction is a weighted area mean on the irregular step and a 2 x 2 mean on the
            // others. The 2 x 2 mean may read i + fw + 1 unchecked, because there the finer level
            // is exactly twice the coarser one in both directions.
            if (!aligned && k == 0) {
                for (int32_t ky = 0; ky < c.h; ++ky) {
                    const footprint rows = footprint_of(ky, sy, H, thirdRow);
                    for (int32_t kx = 0; kx < c.w; ++kx) {
                        const footprint cols = footprint_of(kx, sx, W, thirdCol);
                        float v = 0.0f;
                        for (int32_t a = 0; a < rows.count; ++a)
                            for (int32_t b = 0; b < cols.count; ++b)
                                v += rows.weight[a] * cols.weight[b] *
                                    r[size_t(rows.first + a) * W + size_t(cols.first + b)];
                        c.f[size_t(ky) * c.w + kx] = v;
                    }
                }
            } else {
                const int32_t fw = g[k].w;
                for (int32_t y = 0; y < c.h; ++y)
                    for (int32_t x = 0; x < c.w; ++x) {
                        const size_t i = size_t(2 * y) * fw + size_t(2 * x);
                        c.f[size_t(y) * c.w + x] = (r[i] + r[i + 1] + r[i + fw] + r[i + fw + 1]) * 0.25f;
                    }
            }
            // The coarse unknown is a correction and not the luminance itself, so it starts from
            // zero in every cycle; values left over from the last cycle would be added a second
            // time.
            std::fill(c.u.begin(), c.u.end(), 0.0f);
        }
        // Visits levels - 2 down to 0, so that the correction of level k + 1 is finished before
        // level k reads it.
        for (size_t k = levels - 1; k-- > 0;) {
            const std::vector<float> kept = g[k].u;
            const grid& c = g[k + 1];
            std::vector<float> prolonged(kept.size(), 0.0f);
            if (!aligned && k == 0) {
                // Each coarse value is written over its whole footprint. Three-row footprints
                // overlap, and the later one wins: at scale 2.016, k = 0 writes rows 0 to 2 and k
                // = 1 overwrites row 2. Ascending order is therefore part of the result.
                for (int32_t ky = 0; ky < c.h; ++ky) {
                    const footprint rows = footprint_of(ky, sy, H, thirdRow);
                    for (int32_t kx = 0; kx < c.w; ++kx) {
                        const footprint cols = footprint_of(kx, sx, W, thirdCol);
                        for (int32_t a = 0; a < rows.count; ++a)
                            for (int32_t b = 0; b < cols.count; ++b)
                                prolonged[size_t(rows.first + a) * W + size_t(cols.first + b)] = c.at(kx, ky);
                    }
                }
            } else {
                for (int32_t y = 0; y < g[k].h; ++y)
                    for (int32_t x = 0; x < g[k].w; ++x)
                        prolonged[size_t(y) * g[k].w + x] = c.at(x / 2, y / 2);
            }
            for (size_t i = 0; i < kept.size(); ++i)
                g[k].u[i] = kept[i] + prolonged[i];
            relax(g[k], factor(k), 2, panorama);
        }
    }
    std::vector<float> result(size_t(W) * H);
    // The unknown was a logarithm, so this returns to luminance. A constant added to u becomes a
    // common factor here, which normalize_luminance removes afterwards when it stretches the
    // range.
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<float>(std::exp(static_cast<double>(g[0].u[i])));
    return result;
}

// ---------------------------------------------------------------------------------------------
// Conjugate-gradient solver.

namespace {

// out = A x.
void laplacian(int32_t w, int32_t h, int32_t panorama, const float* x, float* out)
{
    // Computes the neighbour sum minus n times the centre, so a constant plane gives 0. Corners
    // follow the panorama rule here, as in the multigrid relaxation and unlike its residual.
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            auto at = [&](int32_t cc, int32_t rr) { return x[size_t(rr) * w + cc]; };
            float s = 0.0f;
            int32_t n = 0;
            if (c > 0) {
                s += at(c - 1, r);
                ++n;
            } else if (panorama) {
                s += at(w - 1, r);
                ++n;
            }
            if (c < w - 1) {
                s += at(c + 1, r);
                ++n;
            } else if (panorama) {
                s += at(0, r);
                ++n;
            }
            if (r > 0) {
                s += at(c, r - 1);
                ++n;
            } else if (panorama) {
                s += at(w / 2, 0);
                ++n;
            }
            if (r < h - 1) {
                s += at(c, r + 1);
                ++n;
            }
            out[size_t(r) * w + c] = s - static_cast<float>(n) * at(c, r);
        }
}

// Sum of x[i] y[i] in float: in index order, or as `workers` chunk sums added in chunk order.
float dot(size_t n, const float* x, const float* y, int32_t workers)
{
    if (workers < 2) {
        float s = 0.0f;
        for (size_t i = 0; i < n; ++i)
            s += x[i] * y[i];
        return s;
    }
    // Chunks are rounded up to a multiple of 4, and the last one ends at n: 1000 samples and 3
    // workers give 0 - 336, 336 - 672 and 672 - 1000. No thread runs here; the split matters
    // because float sums depend on their grouping. For small n the later chunks may be empty.
    size_t chunk = n / size_t(workers);
    chunk = (chunk + 3) / 4 * 4;
    float total = 0.0f;
    for (int32_t k = 0; k < workers; ++k) {
        const size_t begin = size_t(k) * chunk;
        const size_t end = k == workers - 1 ? n : std::min(n, begin + chunk);
        float s = 0.0f;
        for (size_t i = begin; i < end; ++i)
            s += x[i] * y[i];
        total += s;
    }
    return total;
}

void conjugate_gradients(int32_t w, int32_t h, int32_t maxIterations, int32_t panorama, int32_t workers,
    float tolerance, std::vector<float>& b, float* x)
{
    const size_t n = size_t(w) * h;
    std::vector<float> r(n), q(n);
    // The search direction reuses the storage of b, so b is destroyed. The residual has to be
    // formed from b before p = r overwrites it.
    std::vector<float>& p = b;
    laplacian(w, h, panorama, x, q.data());
    for (size_t i = 0; i < n; ++i)
        r[i] = b[i] - q[i];
    p = r;
    const float rho0 = dot(n, r.data(), r.data(), workers);
    float rho = rho0;
    for (int32_t it = 0; it < maxIterations; ++it) {
        laplacian(w, h, panorama, p.data(), q.data());
        const float sigma = dot(n, q.data(), p.data(), workers);
        // A zero product means there is no direction left to follow, as with a zero right-hand
        // side and a zero start, where r, p and q are all 0. Leaving here avoids 0 / 0 and keeps x
        // as it is.
        if (sigma == 0.0f)
            break;
        // The operator is negative on non-constant planes, so sigma and alpha are normally
        // negative. The method works unchanged, because x and r are updated with the same alpha in
        // opposite directions.
        const float alpha = rho / sigma;
        for (size_t i = 0; i < n; ++i)
            x[i] = x[i] + p[i] * alpha;
        for (size_t i = 0; i < n; ++i)
            r[i] = r[i] + q[i] * -alpha;
        const float rhoNew = dot(n, r.data(), r.data(), workers);
        // rho is a squared length, so a tolerance of 1e-6 asks for a residual 1000 times shorter
        // than at the start. x already includes this iteration's step when the loop ends.
        if (rhoNew < tolerance * rho0)
            break;
        const float beta = rhoNew / rho;
        for (size_t i = 0; i < n; ++i)
            p[i] = r[i] + p[i] * beta;
        rho = rhoNew;
    }
}

// Bilinear enlargement of the coarse B x A solution onto wf x hf.
std::vector<float> enlarge(const std::vector<float>& c, int32_t B, int32_t A, int32_t wf, int32_t hf, int32_t panorama)
{
    std::vector<float> fine(size_t(wf) * hf);
    auto C = [&](int32_t x, int32_t y) { return c[size_t(y) * B + x]; };
    for (int32_t fy = 0; fy < hf; ++fy)
        for (int32_t fx = 0; fx < wf; ++fx) {
            const int32_t x = fx / 2, y = fy / 2;
            const bool oddX = fx % 2 == 1, oddY = fy % 2 == 1;
            // Happens in the last column of an even fine width: wf = 6 with B = 3 has column 5
            // beyond coarse column 2. For an odd width the last column is even and coincides with
            // a coarse sample.
            const bool lastCol = x + 1 >= B;  // the right coarse neighbour is missing
            const bool lastRow = y + 1 >= A;
            float v;
            if (!oddX && !oddY) {
                v = C(x, y);
            } else if (oddX && !oddY) {
                if (!lastCol)
                    v = (C(x, y) + C(x + 1, y)) * 0.5f;
                else if (panorama && !(lastRow && fy == hf - 1 && hf % 2 == 0))
                    v = (C(x, y) + C(0, y)) * 0.5f;
                else
                    v = C(x, y);
            } else if (!oddX && oddY) {
                v = lastRow ? C(x, y) : (C(x, y) + C(x, y + 1)) * 0.5f;
            } else if (lastRow) {
                // Last fine row below the last coarse row.
                if (lastCol)
                    v = C(x, y);
                else
                    v = (C(x, y) + C(x + 1, y)) * 0.5f;
            } else if (lastCol) {
                // The wrap to column 0 applies to odd rows only while a coarse row follows; in the
                // branch above, the last fine row keeps C(x, y) at its end even in a panorama.
                if (panorama)
                    v = (C(x, y) + C(0, y) + C(x, y + 1) + C(0, y + 1)) * 0.25f;
                else
                    v = (C(x, y) + C(x, y + 1)) * 0.5f;
            } else {
                v = (C(x, y) + C(x + 1, y) + C(x, y + 1) + C(x + 1, y + 1)) * 0.25f;
            }
            fine[size_t(fy) * wf + fx] = v;
        }
    return fine;
}

}  // namespace

level_sizes cg_levels(int32_t W, int32_t H, int32_t levels)
{
    level_sizes l;
    int32_t w = W, h = H;
    // Returns max(levels, 1) entries whatever the size: once a side drops below 4, the same size
    // is repeated. gradient_levels stops below 6 and does not repeat, so on small images the two
    // layouts can differ in length. 10 x 10 gives 10, 5, 3, 3 here and 10, 5 there.
    for (int32_t k = 0; k < std::max(levels, 1); ++k) {
        l.widths.push_back(w);
        l.heights.push_back(h);
        l.offsets.push_back(l.total);
        l.total += size_t(w) * h;
        if (w >= 4 && h >= 4) {
            w = half_up(w);
            h = half_up(h);
        }
    }
    return l;
}

std::vector<float> cg_pyramid_solve(int32_t W, int32_t H, int32_t levels, const tone_settings& s, int32_t resizeMode,
    int32_t threadCount, const std::vector<float>& pyramid)
{
    // Solves from the coarsest level to the finest, each result enlarged to become the start of
    // the next level. Each level has its own right-hand side in pyramid, which must hold at least
    // cg_levels' total number of samples.
    const int32_t panorama = static_cast<int32_t>(s[tm_slot::IsPano360]);
    // A setting of 0 selects 1e-5, -2 the loosest entry 3e-4 and 2 the strictest 1e-7. Settings
    // outside that range fall back to 1e-6.
    const int32_t i = static_cast<int32_t>(s[tm_slot::SolverTolerance]) + 2;
    const float table[] = {3e-4f, 1e-4f, 1e-5f, 1e-6f, 1e-7f};
    const float tolBase = i >= 0 && i <= 4 ? table[i] : 1e-6f;
    // Asked for no level, level 0 is still solved: exponentiating the right-hand side itself
    // would make a picture of the divergence.
    levels = std::max(levels, 1);
    const level_sizes lv = cg_levels(W, H, levels);
    std::vector<float> result(pyramid.begin(), pyramid.begin() + size_t(W) * H);
    {
        // The iteration limit triples for every 10 on the slider: 0 gives 50, 10 gives 150 and 20
        // gives 450.
        const int32_t maxIterations = static_cast<int32_t>(50.0 * std::pow(3.0, s[tm_slot::SmoothingSlider] / 10.0));
        std::vector<float> x(size_t(lv.widths[size_t(levels - 1)]) * lv.heights[size_t(levels - 1)], 0.0f);
        for (int32_t l = levels - 1; l >= 0; --l) {
            const int32_t w = lv.widths[size_t(l)], h = lv.heights[size_t(l)];
            std::vector<float> b(pyramid.begin() + lv.offsets[size_t(l)],
                pyramid.begin() + lv.offsets[size_t(l)] + size_t(w) * h);
            // Multiplier of the tolerance. The coarsest level is solved 10000 times more strictly
            // unless resizeMode is 1. Finer levels use 1 until w + h reaches 3202 and then loosen
            // with size: 4000 x 3000 gives 20 * ln(3.5), about 25. (w + h) / 2 is an integer
            // division.
            float t;
            if (l == levels - 1)
                t = resizeMode == 1 ? 1.0f : 1e-4f;
            else
                t = w + h >= 3202 ? static_cast<float>(20.0 * std::log(((w + h) / 2) / 1000.0)) : 1.0f;
            // Chooses how dot groups its sums. With 8 threads, 648 rows give 81 rows each and 8
            // chunks, while 640 rows give 80 and fall back to a single running sum. The result
            // therefore depends on threadCount even though this code is serial.
            const int32_t workers =
                threadCount >= 2 ? (h / threadCount > 80 ? std::min(threadCount, 32) : 0) : threadCount;
            // b is a copy of this level's right-hand side, so overwriting it leaves pyramid
            // intact. x enters as the start and leaves as the solution.
            conjugate_gradients(w, h, maxIterations, panorama, workers, tolBase * t, b, x.data());
            if (l == 0)
                std::copy(x.begin(), x.end(), result.begin());
            else
                x = enlarge(x, w, h, lv.widths[size_t(l - 1)], lv.heights[size_t(l - 1)], panorama);
        }
    }
    for (float& v : result)
        v = static_cast<float>(std::exp(static_cast<double>(v)));
    return result;
}

// ---------------------------------------------------------------------------------------------
// Luminance normalisation and colour reconstruction.

int32_t normalize_luminance(int32_t W, int32_t H, const tone_settings& s, std::vector<float>& plane)
{
    // Stretches the plane so that a low quantile becomes 0 and a high one 1, using a histogram of
    // 65536 bins. Returns H, or -5 when the two quantiles do not leave a range.
    const float wc = std::max(s[tm_slot::WhiteClip], 0.0f);
    const float bc = std::clamp(s[tm_slot::BlackClip], 0.0f, 10.0f);
    float m0 = 1e9f, M = -1e9f;
    for (float& v : plane) {
        m0 = std::min(m0, v);
        // M never exceeds 5, so any value above 5 is a new maximum when it is met and gets cut to
        // 5. The minimum is taken from the value before the cut.
        if (v > M) {
            if (v > 5.0f)
                v = 5.0f;
            M = v;
        }
    }
    float o, g;
    if (M > m0) {
        o = m0;
        g = 65535.0f / (M - m0);
    } else {
        // A flat plane has no range, so the scale puts its value in the middle of the histogram: M
        // = 1 gives g = 32767.5, and after rounding the bin is 32768.
        o = 0.0f;
        g = 32767.5f / (M < 1e-30f ? 1e-4f : M);
    }
    std::vector<int32_t> bins(65536, 0);
    for (float v : plane) {
        int64_t b = static_cast<int64_t>(static_cast<double>(g * (v - o)) + 0.5);
        ++bins[size_t(std::clamp<int64_t>(b, 0, 65535))];
    }
    const uint64_t pixels = uint64_t(W) * uint64_t(H);
    // The slider is halved into a percentage: a black clip of 1 cuts about 0.5 percent, or roughly
    // 50 pixels of 100 x 100. At 0 the count is 0, and bin 0 satisfies the test at once.
    const uint64_t lowCount = static_cast<uint64_t>(static_cast<float>(H) * (static_cast<float>(W) * (bc / 200.0f)));
    int32_t low = 65536;
    uint64_t running = 0;
    for (int32_t b = 0; b < 65536; ++b) {
        running += uint64_t(bins[size_t(b)]);
        if (running >= lowCount) {
            low = b;
            break;
        }
    }
    // The added 0.0001 keeps q below 1 when the white clip is 0, so r stays under the pixel count:
    // 100 x 100 gives r = 9999. Otherwise the fallback bin 65534 is taken.
    const float clipped = static_cast<float>(std::min(wc, 10.0f) + 0.0001);
    const float q = static_cast<float>((100.0 - clipped) / 100.0);
    const uint64_t r = static_cast<uint64_t>(static_cast<float>(H) * (static_cast<float>(W) * q));
    int32_t high;
    if (pixels <= r) {
        high = 65534;
    } else {
        // Removes bins from the top until at most r pixels remain, then takes the bin below. The
        // count begins at 65534, so bin 65535, which holds the maximum, stays in rest. If the loop
        // finds nothing, high = -1 puts hi below lo, and the function returns -5.
        high = -1;
        uint64_t rest = pixels;
        for (int32_t b = 65534; b >= 0; --b) {
            rest -= uint64_t(bins[size_t(b)]);
            if (rest <= r) {
                high = b - 1;
                break;
            }
        }
    }
    const float lo = o + static_cast<float>(low) / g;
    const float hi = o + static_cast<float>(high) / g;
    if (lo >= hi)
        return -5;
    const float inv = 1.0f / (hi - lo);
    for (float& v : plane) {
        // Only the lower end is cut here. Values over 1 pass on to colour, which limits them when
        // it quantises.
        v = (v - lo) * inv;
        if (v < 0.0f)
            v = 0.0f;
    }
    return H;
}

namespace {

void rgb_to_hsl(const float* rgb, float* hsl)
{
    // Hue runs from 0 to 1 in six sections, and grey gets hue and saturation 0. For (1, 0.5, 0) L
    // is 0.5, S about 1 and the hue 0.5 / 6 = 0.083.
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    const float M = std::max({r, g, b}), m = std::min({r, g, b});
    const float L = (M + m) * 0.5f;
    float Hh = 0.0f, S = 0.0f;
    const float dlt = M - m;
    if (dlt != 0.0f) {
        // The 1e-5 keeps the divisor away from 0 for nearly white colours, where M + m approaches
        // 2.
        S = L < 0.5f ? dlt / (M + m) : static_cast<float>(dlt / (2.0 - M - m + 1e-5));
        if (r == M)
            Hh = (g - b) / dlt;
        else if (g == M)
            Hh = 2.0f + (b - r) / dlt;
        else
            Hh = 4.0f + (r - g) / dlt;
        Hh /= 6.0f;
        // With red the largest and blue above green the quotient is negative: (1, 0, 0.5) gives
        // -0.083, which wraps to 0.917.
        if (Hh < 0.0f)
            Hh += 1.0f;
        if (Hh > 1.0f)
            Hh -= 1.0f;
    }
    hsl[0] = Hh;
    hsl[1] = S;
    hsl[2] = L;
}

float hue_channel(float p, float q, float t)
{
    // The caller shifts the hue by a third either way, so t may lie outside 0 .. 1 by less than
    // one turn, and a single correction is enough.
    if (t < 0.0f)
        t += 1.0f;
    if (t > 1.0f)
        t -= 1.0f;
    if (6.0f * t < 1.0f)
        return p + (q - p) * 6.0f * t;
    if (2.0f * t < 1.0f)
        return q;
    if (3.0f * t < 2.0f)
        return p + (q - p) * (4.0f - 6.0f * t);
    return p;
}

void hsl_to_rgb(const float* hsl, float* rgb)
{
    const float Hh = hsl[0], S = hsl[1], L = hsl[2];
    if (S == 0.0f) {
        rgb[0] = rgb[1] = rgb[2] = L;
        return;
    }
    // q is the largest and p the smallest channel of the result. The hue 0.083 with S = 1 and L =
    // 0.5 gives q = 1 and p = 0, and the three channels come out as 1, 0.5 and 0, the colour
    // rgb_to_hsl started from.
    const float q = L > 0.5f ? L + S - L * S : L * (1.0f + S);
    const float p = 2.0f * L - q;
    rgb[0] = hue_channel(p, q, Hh + 1.0f / 3.0f);
    rgb[1] = hue_channel(p, q, Hh);
    rgb[2] = hue_channel(p, q, Hh - 1.0f / 3.0f);
}

}  // namespace

void colour(int32_t mode, const image_desc& d, const tone_settings& s, const tm_stats& st, const float* exponentTable,
    const float* linTable, const void* input, const std::vector<float>& luminance, void* output)
{
    // Gives each pixel the solved luminance while keeping its colour ratios. Constants are
    // prepared from the settings and statistics first; the pixel loop then forms the output
    // brightness, applies the saturation, optionally blends in the original and quantises.
    const int32_t W = d.width, H = d.height;
    const bool linear = mode == 10 || s[tm_slot::Gamma] < 0.0f;
    // Flips a negative Gamma, so its size sets the exponent and its sign only selects linear
    // output. The exponent is 2^((50 - size) / 50): 50 gives 1, 0 gives 2 and 100 gives 0.5.
    // Results outside 0.24 .. 2.01 are replaced by 1.
    const double a = (s[tm_slot::Gamma] < 0.0f && mode != 10) ? -1.0 : 1.0;
    const float gL = static_cast<float>(std::exp((50.0 - a * s[tm_slot::Gamma]) * 0.6931471805599453 / 50.0));
    const float EL = (linear ? 2.2f : 1.0f) * (gL > 0.24f && gL < 2.01f ? gL : 1.0f);
    const double Elog =
        s[tm_slot::ColorSaturation] > 50.0f ? 0.45 - 0.1 + 0.011 * (s[tm_slot::ColorSaturation] - 50.0f) : 0.45;
    const float sat0 = s[tm_slot::ColorSaturation] / 100.0f;
    // Whole steps of 5 away from 50, truncated toward 0: 70 gives 4 and a factor of 1.4, 30 gives
    // -4 and 0.6, and 40 to 50 leaves saturation alone. It is used only on the blended-in
    // original.
    const int32_t k = (s[tm_slot::ColorSaturation] < 40.0f || s[tm_slot::ColorSaturation] > 50.0f)
        ? static_cast<int32_t>((s[tm_slot::ColorSaturation] - 50.0f) / 5.0f)
        : 0;
    const float satFactor = 1.0f + 0.1f * static_cast<float>(k);
    const double gammaS = linear ? 1.0 : 0.45;
    const float st1 = std::max(s[tm_slot::Strength], 1.0f);
    // Share of the logarithmic curve mixed into the solved luminance; more strength means less of
    // it. In modes 1 and 2 the two lines meet near 0.456 at strength 40; in modes 0 and 10 the
    // share falls to 0 at strength 100.
    float f = 0.0f;
    if (mode == 1 || mode == 2)
        f = st1 > 40.0f ? (129.4f - st1) * 0.0051f : (100.0f - st1) * 0.0076f;
    else if (mode == 0 || mode == 10)
        f = (100.0f - st1) * 0.009f;
    const float mean = st.meanLuminance > 0.0f ? st.meanLuminance : 1.0f;
    float relative[256];
    for (int32_t e = 0; e < 256; ++e)
        relative[e] = exponentTable[e] / mean;
    // Both constants normalise the logarithmic curve to the brightest pixel. There x equals
    // maxOverMean, so the numerator is ln 10, the bias is 1 and the denominator is ln(8 + 2);
    // their ratio, and with it the curve, is 1.
    float cLog = 1.0f, rMax = 1.0f;
    if (st.maxOverMean > 0.0f) {
        cLog = static_cast<float>(std::log(10.0) / std::log(st.maxOverMean + 1.0));
        rMax = 1.0f / st.maxOverMean;
    }
    const float lnMin = std::log(st.minLuminance);
    const float lnMax = std::log(st.meanLuminance * st.maxOverMean);
    // Shadows fade between two log luminances. The upper one lies the given percentage of the way
    // from the minimum to the key, and the lower one is 0.4 of the distance from key to maximum
    // further down.
    const float clipHigh = lnMin + s[tm_slot::ShadowsClipping] * 0.01f * (st.logKey - lnMin);
    const float clipLow = clipHigh - 0.4f * (lnMax - st.logKey);
    float kX = 0.0f, kZ = 0.0f;
    if (s[tm_slot::ColorTemperature] != 0.0f) {
        // Powers of T and the chromaticities in single precision, the polynomial's terms in double.
        const int32_t kelvin = static_cast<int32_t>(6500.0f - 260.0f * s[tm_slot::ColorTemperature]);
        const float T = static_cast<float>(kelvin), T2 = T * T, T3 = T2 * T;
        const float xd = static_cast<float>(kelvin > 7000 ? -2.0064e9 / T3 + 1.9018e6 / T2 + 0.24748e3 / T + 0.23704
                                                          : -4.607e9 / T3 + 2.9678e6 / T2 + 0.09911e3 / T + 0.244063);
        const float yd = -3.0f * xd * xd + 2.87f * xd - 0.275f;
        // Gains for X and Z relative to the reference white. At 6500 kelvin xd is about 0.3128 and
        // yd 0.3292, so both gains come out close to 1 and the picture barely changes.
        kX = (xd / yd) / 0.950456f;
        kZ = ((1.0f - xd - yd) / yd) / 1.088754f;
    }
    float sScale = 1.0f;
    if (s[tm_slot::HighlightsSmoothing] > 0.0f) {
        const float w = s[tm_slot::WhiteClip] >= 0.0f && s[tm_slot::WhiteClip] <= 10.0f ? s[tm_slot::WhiteClip] : 0.25f;
        // Scales the original so that the white-point luminance lands just under 1: a white clip
        // of 0.25 puts it at about 0.9975. A clip outside 0 .. 10 is treated as 0.25.
        sScale = ((100.0f - (w + 0.001f)) / 100.0f) / std::exp(st.logWhite);
    }
    // A positive setting uses the room above sat0 and a negative one the room below it, so
    // settings within -10 .. 10 keep the sum in 0 .. 1. With sat0 = 0.5, 10 reaches 1 and -10
    // reaches 0.
    const float cH =
        (s[tm_slot::SaturationHighlights] / 10.0f) * (s[tm_slot::SaturationHighlights] > 0.0f ? 1.0f - sat0 : sat0);
    const float cS =
        (s[tm_slot::SaturationShadows] / 10.0f) * (s[tm_slot::SaturationShadows] > 0.0f ? 1.0f - sat0 : sat0);
    const bool wide = d.outBits == 16;
    const float F = wide ? 65535.0f : 255.0f;
    const int32_t iR = d.bgr ? d.channels - 1 : 0, iG = (d.channels - 1) / 2, iB = d.bgr ? 0 : d.channels - 1;

    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            float R, G, B;
            int32_t e = 0;
            if (mode == 0) {
                const uint8_t* row = static_cast<const uint8_t*>(input) + size_t(4) * W * y;
                e = row[3 * W + x];
                R = e ? row[x] : 0.0f;
                G = e ? row[W + x] : 0.0f;
                B = e ? row[2 * W + x] : 0.0f;
            } else {
                const size_t at = size_t(y) * d.outStride + size_t(x) * d.channels;
                uint32_t vr, vg, vb;
                if (mode == 1) {
                    const uint16_t* p = static_cast<const uint16_t*>(input) + at;
                    vr = p[iR], vg = p[iG], vb = p[iB];
                } else {
                    const uint8_t* p = static_cast<const uint8_t*>(input) + at;
                    vr = p[iR], vg = p[iG], vb = p[iB];
                }
                R = linTable[vr];
                G = linTable[vg];
                B = linTable[vb];
            }
            const float L = luminance[size_t(y) * W + x];
            const float Y = 0.2126f * R + 0.7152f * G + 0.0722f * B;
            float out[3] = {0.0f, 0.0f, 0.0f};
            // Black pixels skip the whole block and keep the zeros in out, since the logarithm and
            // the divisions by Y need a positive value.
            if (Y > 0.0f) {
                // In mode 0 R, G, B and Y are still mantissas, so the exponent's scale is applied
                // here for the absolute luminance. The ratios in[ch] / Y further down need no
                // scale, because it cancels.
                const float ell = mode == 0 ? static_cast<float>(std::log(static_cast<double>(Y) * exponentTable[e]))
                                            : static_cast<float>(std::log(static_cast<double>(Y)));
                float Xw = 0.0f, Zw = 0.0f;
                if (s[tm_slot::ColorTemperature] != 0.0f) {
                    Xw = kX * (0.4124f * R + 0.3576f * G + 0.1805f * B);
                    Zw = kZ * (0.0193f * R + 0.1192f * G + 0.9505f * B);
                }
                float base = L;
                if (s[tm_slot::ShadowsClipping] > 0.0f || f > 0.0f) {
                    const float xr = mode == 0 ? Y * relative[e] : Y / mean;
                    // Both logarithms in single precision.
                    const float numerator = std::log(xr + 1.0f) * cLog;
                    const float bias = static_cast<float>(std::pow(static_cast<double>(rMax * xr), 0.23));
                    const float denominator = std::log(8.0f * bias + 2.0f);
                    const float A = static_cast<float>(std::pow(static_cast<double>(numerator / denominator), Elog));
                    base = (1.0f - f) * L + f * A;
                }
                // Below the fade the brightness is fixed at 0.02, and between the two limits it
                // blends smoothly into the normal value.
                if (s[tm_slot::ShadowsClipping] > 0.0f && ell < clipHigh) {
                    if (ell < clipLow) {
                        base = 0.02f;
                    } else {
                        const float w = 1.0f - smooth_step(clipLow, clipHigh, ell);
                        base = 0.02f * w + (1.0f - w) * base;
                    }
                }
                const float Lout = static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(EL)));
                // This has to come after Y, ell and base are computed, since it replaces R, G and
                // B. Y itself stays unchanged, so a new colour temperature shifts the hue without
                // touching the brightness. Negative channels are cut to 0, because the power below
                // cannot take them.
                if (s[tm_slot::ColorTemperature] != 0.0f) {
                    const float nR = std::max(0.0f, 3.2406f * Xw - 1.5372f * Y - 0.4986f * Zw);
                    const float nG = std::max(0.0f, -0.9689f * Xw + 1.8758f * Y + 0.0415f * Zw);
                    const float nB = std::max(0.0f, 0.0557f * Xw - 0.2040f * Y + 1.0570f * Zw);
                    R = nR, G = nG, B = nB;
                }
                float c = 0.0f;
                // Both adjustments are 0 at the key and grow away from it, so highlights and
                // shadows join without a step.
                if (s[tm_slot::SaturationHighlights] != 0.0f && ell >= st.logKey)
                    c = cH * smooth_step(st.logKey, st.logKeyHigh, ell);
                if (s[tm_slot::SaturationShadows] != 0.0f && ell < st.logKey)
                    c = cS * (1.0f - smooth_step(st.logKeyLow, st.logKey, ell));
                float sigma = std::clamp(sat0 + c, 0.0f, 1.0f);
                // Linear output raises brightness to an extra 2.2 through EL, so the ratios need
                // the same power to keep the chosen saturation.
                if (linear)
                    sigma *= 2.2f;
                const float in[3] = {R, G, B};
                for (int32_t ch = 0; ch < 3; ++ch)
                    out[ch] = Lout * static_cast<float>(std::pow(static_cast<double>(in[ch] / Y), sigma));
                if (s[tm_slot::HighlightsSmoothing] > 0.0f || s[tm_slot::ShadowsSmoothing] > 0.0f) {
                    // O is an absolute colour, unlike the ratios above, so mode 0 has to multiply
                    // the exponent's scale back in here.
                    float t = sScale;
                    if (mode == 0)
                        t *= exponentTable[e];
                    float O[3];
                    for (int32_t ch = 0; ch < 3; ++ch)
                        O[ch] = static_cast<float>(std::pow(static_cast<double>(in[ch] * t), gammaS));
                    const float YO = 0.1f * O[2] + (0.2f * O[0] + 0.7f * O[1]);
                    // A negative beta means no blending. Brightness above the original is pulled
                    // back by the shadow setting at half weight, and brightness below it by the
                    // highlight setting at full weight: 50 gives 0.25 and 0.5.
                    float beta = -1.0f;
                    if (s[tm_slot::ShadowsSmoothing] > 0.0f && Lout > YO)
                        beta = s[tm_slot::ShadowsSmoothing] / 200.0f;
                    else if (Lout < YO && s[tm_slot::HighlightsSmoothing] > 0.0f)
                        beta = s[tm_slot::HighlightsSmoothing] / 100.0f;
                    if (beta >= 0.0f) {
                        if (k != 0) {
                            float hsl[3];
                            rgb_to_hsl(O, hsl);
                            hsl[1] = std::min(hsl[1] * satFactor, 1.0f);
                            hsl_to_rgb(hsl, O);
                        }
                        for (int32_t ch = 0; ch < 3; ++ch)
                            out[ch] = (1.0f - beta) * out[ch] + beta * O[ch];
                    }
                }
            }
            for (int32_t ch = 0; ch < 3; ++ch) {
                const float v = F * out[ch];
                uint32_t q = 0;
                // Truncates and does not round: 0.5 * 255 = 127.5 becomes 127. Anything at or
                // above full scale becomes F, and a NaN fails the first test and gives 0.
                if (v > 0.0f)
                    q = v >= F ? static_cast<uint32_t>(F) : static_cast<uint32_t>(v);
                size_t at;
                // Layout 3 writes three whole planes, always in the order red, green, blue. The
                // other layouts interleave, and only there does the bgr order apply.
                if (d.layout == 3)
                    at = size_t(ch) * W * H + size_t(y) * W + x;
                else
                    at = size_t(y) * d.outStride + size_t(x) * d.channels + size_t(ch == 0 ? iR : ch == 1 ? iG : iB);
                if (wide)
                    static_cast<uint16_t*>(output)[at] = static_cast<uint16_t>(q);
                else
                    static_cast<uint8_t*>(output)[at] = static_cast<uint8_t>(q);
            }
        }
}

// ---------------------------------------------------------------------------------------------
// Reduced-resolution path.

void resample(int32_t ws, int32_t hs, int32_t sourceRowSamples, int32_t wd, int32_t hd, int32_t destRowSamples,
    int32_t channels, int32_t type, const void* source, void* destination, const float* exponentTable)
{
    const float sx = static_cast<float>(ws) / static_cast<float>(wd);
    const float sy = static_cast<float>(hs) / static_cast<float>(hd);
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    // Linear red, green and blue of an RGBE source pixel.
    auto rgbe = [&](int32_t x, int32_t y, float* v) {
        const uint8_t* row = src + size_t(4) * ws * y;
        const uint8_t e = row[3 * ws + x];
        for (int32_t c = 0; c < 3; ++c)
            v[c] = e ? row[c * ws + x] * exponentTable[e] : 0.0f;
    };
    // The loops stop one short of the last row and column, because each sample also reads x0 + 1
    // and y0 + 1. For a reduction that keeps the reads inside the source. Both target sides must
    // be at least 2.
    for (int32_t i = 0; i + 1 < hd; ++i)
        for (int32_t j = 0; j + 1 < wd; ++j) {
            const float yy = sy * static_cast<float>(i), xx = sx * static_cast<float>(j);
            const int32_t y0 = static_cast<int32_t>(std::floor(yy)), x0 = static_cast<int32_t>(std::floor(xx));
            const float fy = yy - static_cast<float>(y0), fx = xx - static_cast<float>(x0);
            const float w00 = (1 - fy) * (1 - fx), w01 = (1 - fy) * fx, w10 = fy * (1 - fx), w11 = fy * fx;
            if (type == 8) {
                for (int32_t c = 0; c < channels; ++c) {
                    auto S = [&](int32_t yv, int32_t xv) {
                        return static_cast<float>(src[size_t(yv) * sourceRowSamples + size_t(xv) * channels + c]);
                    };
                    // Mixed along the row, then down: with the four-weight sum, truncation turned
                    // constant areas one step darker (white into 254), so the method mixes this way.
                    const float top = S(y0, x0) + fx * (S(y0, x0 + 1) - S(y0, x0));
                    const float bottom = S(y0 + 1, x0) + fx * (S(y0 + 1, x0 + 1) - S(y0 + 1, x0));
                    const float v = top + fy * (bottom - top);
                    dst[size_t(i) * destRowSamples + size_t(j) * channels + c] = static_cast<uint8_t>(v);
                }
            } else {
                float a[3], b[3], c3[3], d3[3], v[3];
                rgbe(x0, y0, a);
                rgbe(x0 + 1, y0, b);
                rgbe(x0, y0 + 1, c3);
                rgbe(x0 + 1, y0 + 1, d3);
                for (int32_t c = 0; c < 3; ++c)
                    v[c] = w00 * a[c] + w01 * b[c] + w10 * c3[c] + w11 * d3[c];
                uint8_t* row = dst + size_t(4) * wd * i;
                const float m = std::max({v[0], v[1], v[2]});
                if (m <= 1e-32f) {
                    for (int32_t c = 0; c < 4; ++c)
                        row[c * wd + j] = 0;
                } else {
                    int exponent;
                    // frexp splits m into fr * 2^exponent with fr in 0.5 .. 1, so the largest
                    // channel is stored as fr * 256, from 128 up. For m = 1 that is 128 with the
                    // exponent byte 1 + 128 = 129.
                    const float fr = std::frexp(m, &exponent);
                    for (int32_t c = 0; c < 3; ++c)
                        row[c * wd + j] = static_cast<uint8_t>(v[c] * fr * 256.0f / m);
                    row[3 * wd + j] = static_cast<uint8_t>(exponent + 128);
                }
            }
        }
    // Last column and last row repeat their neighbours.
    for (int32_t i = 0; i + 1 < hd; ++i) {
        if (type == 8) {
            uint8_t* row = dst + size_t(i) * destRowSamples;
            for (int32_t c = 0; c < channels; ++c)
                row[size_t(wd - 1) * channels + c] = row[size_t(wd - 2) * channels + c];
        } else {
            uint8_t* row = dst + size_t(4) * wd * i;
            for (int32_t c = 0; c < 4; ++c)
                row[c * wd + wd - 1] = row[c * wd + wd - 2];
        }
    }
    // Runs after the last column has been filled, so the copied row already carries its corner
    // sample.
    if (type == 8)
        std::memcpy(dst + size_t(hd - 1) * destRowSamples, dst + size_t(hd - 2) * destRowSamples,
            size_t(wd) * channels);
    else
        std::memcpy(dst + size_t(4) * wd * (hd - 1), dst + size_t(4) * wd * (hd - 2), size_t(4) * wd);
}

std::vector<float> expand2(int32_t wf, int32_t hf, int32_t wc, int32_t hc, int32_t panorama,
    const std::vector<float>& coarse)
{
    std::vector<float> fine(size_t(wf) * hf);
    for (int32_t i = 0; i < hf; ++i)
        for (int32_t j = 0; j < wf; ++j) {
            // The coarse sample at or before the fine one, limited for fine sizes that reach past
            // twice the coarse size.
            const int32_t cy = std::min(i / 2, hc - 1), cx = std::min(j / 2, wc - 1);
            auto C = [&](int32_t dx, int32_t dy) {
                // A missing row is replaced by the centre row, and a missing column by the centre
                // column or, in a panorama, by the opposite end.
                int32_t x = cx + dx, y = cy + dy;
                if (y < 0 || y >= hc)
                    y = cy;
                if (x < 0)
                    x = panorama ? wc - 1 : cx;
                else if (x >= wc)
                    x = panorama ? 0 : cx;
                return coarse[size_t(y) * wc + x];
            };
            double v;
            const bool oddI = i % 2 == 1, oddJ = j % 2 == 1;
            if (!oddI && !oddJ) {
                const float edges = C(-1, 0) + C(1, 0) + C(0, -1) + C(0, 1);
                const float diagonals = C(-1, -1) + C(1, -1) + C(-1, 1) + C(1, 1);
                // These weights sum to 0.5626 + 4 * 0.09375 + 4 * 0.0156 = 1. The mixed cases
                // below also reach 1, with 2 * 0.375 + 4 * 0.0625, so a constant plane stays
                // constant.
                v = 0.5626 * C(0, 0) + 0.09375 * edges + 0.0156 * diagonals;
            } else if (oddI && oddJ) {
                v = 0.25 * (C(0, 0) + C(1, 0) + C(0, 1) + C(1, 1));
            } else if (oddI) {
                v = 0.375 * (C(0, 0) + C(0, 1)) + 0.0625 * (C(-1, 0) + C(1, 0) + C(-1, 1) + C(1, 1));
            } else {
                v = 0.375 * (C(0, 0) + C(1, 0)) + 0.0625 * (C(0, -1) + C(1, -1) + C(0, 1) + C(1, 1));
            }
            fine[size_t(i) * wf + j] = static_cast<float>(v);
        }
    return fine;
}

// ---------------------------------------------------------------------------------------------
// The whole method.

std::vector<uint8_t> tone_map(int32_t mode, const image_desc& d, const tone_settings& s, int32_t resizeMode,
    int32_t threadCount, const float* exponentTable, const float* linTable, const void* input, int32_t* code,
    tm_stats* statsOut)
{
    const int32_t w = d.width, h = d.height;
    const int32_t panorama = static_cast<int32_t>(s[tm_slot::IsPano360]);
    const bool variable = static_cast<int32_t>(s[tm_slot::SmoothingMode]) != 0;
    if (s[tm_slot::SmoothingMode] == 1.0f)
        resizeMode = 0;
    // Size that decides on the reduced solve: the width of a landscape image or three quarters of
    // the height otherwise. At 512 or less the image is solved directly.
    const int32_t measure = w > h ? w : 3 * h / 4;
    if (resizeMode == 1 && measure <= 512)
        resizeMode = 0;

    // The reduced solve, when asked for.
    std::vector<float> expanded;
    int32_t cap = 0;
    if (resizeMode == 1) {
        // Counts the halvings whose result still measures over 1024. For 4000 x 3000 the first
        // gives 2000 and counts, the second gives 1000 and ends the loop, so i = 1.
        int32_t i = 0;
        if (measure > 1024) {
            const int32_t most = static_cast<int32_t>(std::log((static_cast<float>(w + h)) * 0.5) / std::log(2.0));
            int32_t cw = w, chh = h;
            while (i < most && cw >= 4 && chh >= 4) {
                const int32_t nw = half_up(cw), nh = half_up(chh);
                const int32_t m = nw > nh ? nw : 3 * nh / 4;
                if (m <= 1024)
                    break;
                cw = nw;
                chh = nh;
                ++i;
            }
        }
        // n counts sizes including the full one. With i = 1, smoothing mode 0 uses 4000, 2000 and
        // 1000 and solves at 1000 x 750; the other modes stop one size earlier, at 2000 x 1500.
        const int32_t n = s[tm_slot::SmoothingMode] <= 0.0f ? i + 2 : i + 1;
        std::vector<int32_t> lw{w}, lh{h};
        for (int32_t k = 1; k < n; ++k) {
            lw.push_back(half_up(lw.back()));
            lh.push_back(half_up(lh.back()));
        }
        const int32_t e = lw.back(), dd = lh.back();
        cap = s[tm_slot::SmoothingMode] <= 0.0f ? n + 1 : n;
        const image_desc rd{e, dd, d.channels, 8, 8, 0, e * d.channels, 0, 0, 0};
        const int32_t Lr = level_count(rd, s);
        std::vector<uint8_t> small(mode == 0 ? size_t(4) * e * dd : size_t(e) * dd * d.channels);
        resample(w, h, mode == 0 ? d.channels * w : d.inStride, e, dd, e * d.channels, d.channels, mode == 0 ? 32 : 8,
            input, small.data(), exponentTable);
        const gradient_result reduced =
            gradient_stage(mode, rd, s, variable ? Lr : 0, exponentTable, linTable, small.data());
        std::vector<float> solution;
        if (s[tm_slot::SmoothingMode] > 0.0f) {
            solution = cg_pyramid_solve(e, dd, Lr - 1, s, 0, threadCount,
                std::vector<float>(reduced.divergence.begin(), reduced.divergence.end()));
        } else {
            // The empty guess makes this solve start from zero with four cycles.
            solution = multigrid_solve(e, dd, Lr, panorama,
                std::vector<float>(reduced.divergence.begin(), reduced.divergence.begin() + size_t(e) * dd), {});
        }
        expanded = solution;
        // Enlarges one halving at a time through the recorded sizes, so odd sides return to
        // exactly the size they came from.
        for (int32_t k = n - 1; k >= 1; --k)
            expanded = expand2(lw[size_t(k - 1)], lh[size_t(k - 1)], lw[size_t(k)], lh[size_t(k)], panorama, expanded);
        // The solvers return luminance while the guess has to be in the solver's own unknown, the
        // logarithm. Enlarging happens before this step, on luminance values.
        for (float& v : expanded)
            v = std::log(v);
    }

    int32_t L = level_count(d, s);
    const gradient_result full = gradient_stage(mode, d, s, variable ? L : 0, exponentTable, linTable, input);
    std::vector<float> luminance;
    // The cap has to follow the gradient stage, which still uses the full depth. It limits only
    // the solver, whose coarse part the reduced solve has covered: for 4000 x 3000 in smoothing
    // mode 0, n = 3 gives a cap of 4.
    if (resizeMode == 1)
        L = std::min(L, cap);
    // expanded is empty unless a reduced solve ran, and multigrid_solve takes that as the sign to
    // run four cycles and not one.
    if (s[tm_slot::SmoothingMode] == 0.0f) {
        luminance = multigrid_solve(w, h, L, panorama,
            std::vector<float>(full.divergence.begin(), full.divergence.begin() + size_t(w) * h), expanded);
    } else {
        // The solver reads the levels at its own layout's offsets from the stage's pyramid as it stands.
        const level_sizes cl = cg_levels(w, h, L - 1);
        std::vector<float> pyramid = full.divergence;
        // cg_levels may ask for more samples than the gradient stage stored, since it repeats
        // small sizes. The zeros keep its last levels inside the vector.
        pyramid.resize(std::max(cl.total, pyramid.size()), 0.0f);
        luminance = cg_pyramid_solve(w, h, L - 1, s, resizeMode, threadCount, pyramid);
    }
    // Stored before the normalisation can fail, so the caller receives the statistics even when
    // the code is -5 and the returned image is empty.
    if (statsOut)
        *statsOut = full.stats;
    if (normalize_luminance(w, h, s, luminance) < 0) {
        *code = -5;
        return {};
    }
    // outStride counts samples, so the size in bytes also needs the bytes per sample. Samples
    // between the end of a row and the next stride stay 0.
    std::vector<uint8_t> out(size_t(d.outStride) * h * (d.outBits / 8), 0);
    colour(mode, d, s, full.stats, exponentTable, linTable, input, luminance, out.data());
    *code = h;
    return out;
}

}  // namespace tm_ref
