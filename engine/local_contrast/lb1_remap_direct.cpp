// The direct remapping. Its output is defined by the straightforward remapping kept with the tests
// (tests/engine/lb1_remap_reference.*: copy each window with the values outside the band
// compressed, reduce it, take the detail); any change here must keep the two identical, which
// lb1_remap_direct_test checks bit for bit. The kernels are the pyramid's (lb1_pyramid.h), applied
// here to streamed rows, small rectangles and vectors of lanes.
#include "engine/local_contrast/lb1_remap_direct.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <immintrin.h>

#include "engine/local_contrast/lb1_pyramid.h"
#include "engine/local_contrast/lb1_row_bands.h"
#include "engine/local_contrast/lb1_window.h"
#include "engine/support/cpu_features.h"
#include "engine/support/fan_out.h"

namespace {

constexpr int32_t kConeLevels = 5;            // levels 0 .. kConeLevels - 1 compute only what their detail reads
constexpr int32_t kConeSide = 96;             // largest side of a cone's rectangle on those levels
constexpr int32_t kGroupsPerWorker = 4;       // enough groups that a slow one leaves room to balance
constexpr int32_t kMaxGroup = 64;             // coefficients of a row streamed together
constexpr uint64_t kGroupRingValues = 65536;  // their rings, kept within a core's cache
// Below this many pixels a level is remapped sooner on the calling thread than workers start.
constexpr int64_t kMinPixelsForWorkers = 128 * 128;

// Eight lanes of map values, and of their 32-bit intermediates: the vector loops below are the
// scalar formulas lane by lane.
typedef int16_t lanes16 __attribute__((vector_size(16)));
typedef int32_t lanes32 __attribute__((vector_size(32)));
constexpr int32_t kLanes = 8;

// Vectors go by reference: passed by value, their calling convention would depend on the target.
[[gnu::always_inline]] inline void load8(const int16_t* p, lanes32& out)
{
    lanes16 v;
    std::memcpy(&v, p, sizeof v);
    out = __builtin_convertvector(v, lanes32);
}

[[gnu::always_inline]] inline void store8(int16_t* p, const lanes32& v)
{
    const lanes16 narrow = __builtin_convertvector(v, lanes16);
    std::memcpy(p, &narrow, sizeof narrow);
}

// ---- Band of a coefficient --------------------------------------------------------------------

struct band {
    int32_t low, high;  // inclusive bounds around g
    int32_t a, b;
    // a * v + b * bound fits 32 bits for every map value v. Whole words: a byte here, written and
    // then copied with the rest, stalls the copy's load on every coefficient.
    int32_t narrow;
    // compress_halfwords applies: a and b fit 16 bits (and are not -32768), and so does every bound
    // some map value is compressed toward (low <= 32767, high >= -32768).
    int32_t halfwords;
};

[[gnu::always_inline]] inline band band_around(int32_t g, const lb1_remap_weights& w)
{
    const int32_t low = g - w.threshold, high = g + w.threshold;
    const int64_t largest = int64_t(w.a) * kLb1MapMax + int64_t(w.b) * std::max(std::abs(low), std::abs(high));
    const bool halfwords =
        low <= 32767 && high >= -32768 && w.a > -32768 && w.a <= 32767 && w.b > -32768 && w.b <= 32767;
    return band{low, high, w.a, w.b, largest <= INT32_MAX, halfwords};
}

// compress_rows for a band of 16-bit values and weights, count >= 8, on 16 (or 8) values at a time:
// one multiply-add of the pairs (v, bound) by (a, b) gives a * v + b * bound exactly in 32 bits
// (each product is within 2^30), the saturating narrowing and a maximum give the clamp. A bound
// past the 16-bit range is never passed by a value, so it is compared as the range's end instead.
// A last partial block is moved back to end at count, rewriting a few values with the same results.
// The band's vectors are set up once for all the rows: a cone's rows are short.
__attribute__((target("avx2"))) inline void compress_halfwords(const int16_t* in, int64_t inStride, int32_t rows,
    int32_t count, const band& s, int16_t* out, int32_t outStride)
{
    const __m256i low = _mm256_set1_epi16(static_cast<int16_t>(std::max(s.low, -32768)));
    const __m256i high = _mm256_set1_epi16(static_cast<int16_t>(std::min(s.high, 32767)));
    const __m256i weights = _mm256_set1_epi32(
        static_cast<int32_t>((static_cast<uint32_t>(s.b) << 16) | (static_cast<uint32_t>(s.a) & 0xffff)));
    const __m256i bottom = _mm256_set1_epi16(-kLb1MapMax);
    const __m128i low4 = _mm256_castsi256_si128(low), high4 = _mm256_castsi256_si128(high);
    const __m128i weights4 = _mm256_castsi256_si128(weights), bottom4 = _mm256_castsi256_si128(bottom);
    for (int32_t y = 0; y < rows; ++y, in += inStride, out += outStride) {
        if (count >= 16) {
            for (int32_t i = 0;; i = std::min(i + 16, count - 16)) {
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
                const __m256i above = _mm256_cmpgt_epi16(v, high);
                const __m256i outside = _mm256_or_si256(above, _mm256_cmpgt_epi16(low, v));
                const __m256i bound = _mm256_blendv_epi8(low, high, above);
                const __m256i first =
                    _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(v, bound), weights), kLb1FixedShift);
                const __m256i second =
                    _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(v, bound), weights), kLb1FixedShift);
                const __m256i m = _mm256_max_epi16(_mm256_packs_epi32(first, second), bottom);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_blendv_epi8(v, m, outside));
                if (i + 16 >= count)
                    break;
            }
            continue;
        }
        for (int32_t i = 0;; i = std::min(i + 8, count - 8)) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const __m128i above = _mm_cmpgt_epi16(v, high4);
            const __m128i outside = _mm_or_si128(above, _mm_cmpgt_epi16(low4, v));
            const __m128i bound = _mm_blendv_epi8(low4, high4, above);
            const __m128i first =
                _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(v, bound), weights4), kLb1FixedShift);
            const __m128i second =
                _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(v, bound), weights4), kLb1FixedShift);
            const __m128i m = _mm_max_epi16(_mm_packs_epi32(first, second), bottom4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_blendv_epi8(v, m, outside));
            if (i + 8 >= count)
                break;
        }
    }
}

// v' = (a * v + b * bound) >> 15, clamped to the map's range, for values outside the band. In 32
// bits when the products fit, which gives the same values as the 64-bit form.
[[gnu::always_inline]] inline void compress_row(const int16_t* in, int32_t count, const band& s, int16_t* out)
{
    if (s.narrow) {
        int32_t i = 0;
        const lanes32 zero{};
        const lanes32 low = zero + s.low, high = zero + s.high, top = zero + kLb1MapMax, bottom = zero - kLb1MapMax;
        for (; i + kLanes <= count; i += kLanes) {
            lanes32 v;
            load8(in + i, v);
            const lanes32 bound = v > high ? high : low;
            lanes32 m = (s.a * v + s.b * bound) >> kLb1FixedShift;
            m = m < bottom ? bottom : m;
            m = m > top ? top : m;
            const lanes32 result = ((v < low) | (v > high)) ? m : v;
            store8(out + i, result);
        }
        for (; i < count; ++i) {
            const int32_t v = in[i];
            const int32_t bound = v > s.high ? s.high : s.low;
            const int32_t m = std::clamp((s.a * v + s.b * bound) >> kLb1FixedShift, -kLb1MapMax, kLb1MapMax);
            out[i] = static_cast<int16_t>(v < s.low || v > s.high ? m : v);
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t v = in[i];
        const int64_t bound = v > s.high ? s.high : s.low;
        const int16_t m = lb1_compress_outside(v, bound, s.a, s.b);
        out[i] = static_cast<int16_t>(v < s.low || v > s.high ? m : v);
    }
}

// Rows of `count` values `inStride` apart, compressed into rows `outStride` apart.
[[gnu::always_inline]] inline void compress_rows(const int16_t* in, int64_t inStride, int32_t rows, int32_t count,
    const band& s, int16_t* out, int32_t outStride)
{
    if (kHasAvx2 && s.halfwords && count >= 8) {
        compress_halfwords(in, inStride, rows, count, s, out, outStride);
        return;
    }
    for (int32_t y = 0; y < rows; ++y)
        compress_row(in + y * inStride, count, s, out + y * outStride);
}

// ---- One row of the window's reduction: lb1_reduce's kernel without the panorama ----------------

// A position with some taps outside the level (up or down nullptr past the top or bottom).
int16_t reduce_border(const int16_t* up, const int16_t* mid, const int16_t* down, int32_t x, int32_t width)
{
    return lb1_reduce_at(up, mid, down, x, x > 0 ? x - 1 : -1, x + 1 < width ? x + 1 : -1);
}

// Eight or four lanes of 32-bit intermediates.
template <int32_t N>
struct lanes_of;
template <>
struct lanes_of<8> {
    typedef int32_t wide __attribute__((vector_size(32)));
    typedef int16_t narrow __attribute__((vector_size(16)));
};
template <>
struct lanes_of<4> {
    typedef int32_t wide __attribute__((vector_size(16)));
    typedef int16_t narrow __attribute__((vector_size(8)));
};
template <int32_t N>
using taps32 = typename lanes_of<N>::wide;
template <int32_t N>
using values16 = typename lanes_of<N>::narrow;

// Columns x - 1, x and x + 1 of N centres x, x + 2, .. of one row, widened: read as pairs of
// values, the low half of a pair is the even-offset value and the high half the next one.
template <int32_t N>
[[gnu::always_inline]] inline void load_taps(const int16_t* row, int32_t x, taps32<N>& left, taps32<N>& centre,
    taps32<N>& right)
{
    taps32<N> before, at;
    std::memcpy(&before, row + x - 1, sizeof before);  // pairs (x - 1 + 2i, x + 2i)
    std::memcpy(&at, row + x, sizeof at);              // pairs (x + 2i, x + 1 + 2i)
    left = (before << 16) >> 16;
    centre = before >> 16;
    right = at >> 16;
}

// N interior outputs of a middle row whose first centre is source column x; they read source
// columns x - 1 .. x + 2N - 1.
template <int32_t N>
[[gnu::always_inline]] inline void reduce_lanes(const int16_t* up, const int16_t* mid, const int16_t* down, int32_t x,
    int16_t* out)
{
    taps32<N> upLeft, upCentre, upRight, midLeft, midCentre, midRight, downLeft, downCentre, downRight;
    load_taps<N>(up, x, upLeft, upCentre, upRight);
    load_taps<N>(mid, x, midLeft, midCentre, midRight);
    load_taps<N>(down, x, downLeft, downCentre, downRight);
    const taps32<N> edges = upCentre + midLeft + midRight + downCentre;
    const taps32<N> diagonals = upLeft + upRight + downLeft + downRight;
    taps32<N> sum;
    lb1_reduce_interior_lanes(midCentre, edges, diagonals, sum);
    const values16<N> result = __builtin_convertvector(sum, values16<N>);
    std::memcpy(out, &result, sizeof result);
}

[[gnu::always_inline]] inline void reduce_eight(const int16_t* up, const int16_t* mid, const int16_t* down, int32_t x,
    int16_t* out)
{
    reduce_lanes<kLanes>(up, mid, down, x, out);
}

[[gnu::always_inline]] inline void reduce_row(int32_t sourceWidth, int32_t destinationWidth, const int16_t* up,
    const int16_t* mid, const int16_t* down, int16_t* out)
{
    if (!up || !down) {
        const int16_t* other = up ? up : down;
        if (!other) {
            for (int32_t j = 0; j < destinationWidth; ++j)
                out[j] = reduce_border(up, mid, down, 2 * j, sourceWidth);
            return;
        }
        // A top or bottom row: positions with both column neighbours lack one edge and two diagonals.
        out[0] = reduce_border(up, mid, down, 0, sourceWidth);
        for (int32_t j = 1; j < destinationWidth; ++j) {
            const int32_t x = 2 * j;
            if (x + 1 >= sourceWidth) {
                out[j] = reduce_border(up, mid, down, x, sourceWidth);
                continue;
            }
            out[j] = lb1_reduce_side(mid[x], mid[x - 1] + mid[x + 1] + other[x], other[x - 1] + other[x + 1]);
        }
        return;
    }
    const int32_t lastFull = sourceWidth % 2 ? destinationWidth - 1 : destinationWidth;
    // Column 0 of a middle row lacks only its left taps (three edges, two diagonals) when the
    // level is at least two wide.
    out[0] = sourceWidth >= 2 ? lb1_reduce_side(mid[0], mid[1] + up[0] + down[0], up[1] + down[1])
                              : reduce_border(up, mid, down, 0, sourceWidth);
    // Outputs 1 .. lastFull - 1 have all nine taps. Eight of them at j read source columns
    // x - 1 .. x + 15 (x = 2j); the last block is moved back to end at lastFull - 1, so it stays in
    // the row and recomputes a few outputs with the same values.
    int32_t j = 1;
    if (lastFull - 1 >= kLanes) {
        for (;;) {
            reduce_eight(up, mid, down, 2 * j, out + j);
            if (j + kLanes >= lastFull)
                break;
            j = std::min(j + kLanes, lastFull - kLanes);
        }
        j = lastFull;
    }
    for (; j < lastFull; ++j) {
        const int32_t x = 2 * j;
        const int32_t edges = up[x] + mid[x - 1] + mid[x + 1] + down[x];
        const int32_t diagonals = up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1];
        out[j] = lb1_reduce_interior(mid[x], edges, diagonals);
    }
    if (lastFull < destinationWidth && lastFull > 0) {
        const int32_t x = 2 * lastFull;  // the last column of an odd width: no right taps
        out[lastFull] = lb1_reduce_side(mid[x], mid[x - 1] + up[x] + down[x], up[x - 1] + down[x - 1]);
    }
}

// ---- A window streamed through its pyramid ----------------------------------------------------

// Levels 0 .. depth of the window keep their last three rows (row t in slot t % 3); level depth + 1
// keeps one. Only the values the coefficient's detail reads are kept from levels depth and depth + 1.
struct window_stream {
    int32_t depth;
    int32_t widths[kLb1MaxLevels], heights[kLb1MaxLevels];
    int16_t* rings[kLb1MaxLevels];
    int32_t received[kLb1MaxLevels];
    int32_t phase[kLb1MaxLevels];  // the slot of row received[j], counted along rather than divided out
    int32_t row, col;              // the coefficient at level depth
    int32_t cy, dy, cx, rx;        // the coarse rows and columns its expansion reads
    int32_t fine, c0, c1, d0, d1;
    bool done;

    int16_t* slot(int32_t j, int32_t p) const { return rings[j] + (j > depth ? 0 : p) * widths[j]; }
    int16_t* next_slot(int32_t j) const { return slot(j, phase[j]); }

    // Row received[j] of level j has just been written into its slot: reduce onward while rows complete.
    [[gnu::always_inline]] inline void arrived(int32_t j)
    {
        for (;;) {
            const int32_t t = received[j]++, p = phase[j];
            phase[j] = p == 2 ? 0 : p + 1;
            const int16_t* here = slot(j, p);
            if (j > depth) {
                if (t == cy)
                    c0 = here[cx], c1 = here[rx];
                if (t == dy)
                    d0 = here[cx], d1 = here[rx], done = true;
                return;
            }
            if (j == depth && t == row)
                fine = here[col];
            const int16_t *up, *mid, *down;
            const int32_t previous = p == 0 ? 2 : p - 1, before = p == 2 ? 0 : p + 1;  // rows t - 1, t - 2
            if (t % 2 == 1) {
                up = t >= 3 ? slot(j, before) : nullptr;
                mid = slot(j, previous);
                down = here;
            } else if (t == heights[j] - 1) {
                up = t >= 2 ? slot(j, previous) : nullptr;
                mid = here;
                down = nullptr;
            } else {
                return;
            }
            reduce_row(widths[j], widths[j + 1], up, mid, down, next_slot(j + 1));
            ++j;
        }
    }
};

// Sets up the stream of a window in `rows` (its rings, one worker's row values) for the
// coefficient at (row, col) of the window's level `level`.
void start_stream(window_stream& st, const lb1_window& w, int32_t level, int32_t row, int32_t col, int16_t* rows,
    const int32_t* ringWidths)
{
    st.depth = level;  // only the entries of levels 0 .. level + 1 are set and read
    st.done = false;
    st.fine = st.c0 = st.c1 = st.d0 = st.d1 = 0;
    st.widths[0] = w.col1 - w.col0;
    st.heights[0] = w.row1 - w.row0;
    int16_t* place = rows;
    for (int32_t j = 0; j <= level + 1; ++j) {
        if (j > 0) {
            st.widths[j] = lb1_half_up(st.widths[j - 1]);
            st.heights[j] = lb1_half_up(st.heights[j - 1]);
        }
        st.rings[j] = place;
        st.received[j] = st.phase[j] = 0;
        place += (j > level ? 1 : 3) * ringWidths[j];
    }
    st.row = row, st.col = col;
    const int32_t coarseWidth = st.widths[level + 1], coarseHeight = st.heights[level + 1];
    st.cy = row / 2, st.cx = col / 2;
    st.dy = row % 2 && st.cy + 1 < coarseHeight ? st.cy + 1 : st.cy;
    st.rx = col % 2 && st.cx + 1 < coarseWidth ? st.cx + 1 : st.cx;
}

// The detail at the coefficient between its window's levels `level` and level + 1, as
// lb1_detail in single mode gives it after level + 1 reductions of the remapped window.
int16_t stream_detail(const window_stream& st)
{
    int32_t expansion;
    if (st.row % 2 == 0)
        expansion = st.col % 2 == 0 ? st.c0 : lb1_mean2(st.c0, st.c1);
    else
        expansion = st.col % 2 == 0 ? lb1_mean2(st.c0, st.d0) : lb1_mean4(st.c0, st.c1, st.d0, st.d1);
    return lb1_clamp_detail(st.fine - expansion);
}

// ---- Small windows: only the values the detail reads ---------------------------------------------

// Rows first .. last (inclusive) and columns likewise of one level of a window's pyramid.
struct cone_rect {
    int32_t row0, row1, col0, col1;
    int32_t width() const { return col1 - col0 + 1; }
};

// The value of level j + 1 at (i, x) from level j (height x width, held on rectangle `r` in
// `values`): lb1_reduce's kernel with the taps that lie inside the level.
[[gnu::always_inline]] inline int16_t reduce_point(const int16_t* values, const cone_rect& r, int32_t height,
    int32_t width, int32_t i, int32_t x)
{
    const int32_t y = 2 * i, c = 2 * x, stride = r.width();
    auto at = [&](int32_t yy, int32_t cc) -> int32_t { return values[(yy - r.row0) * stride + (cc - r.col0)]; };
    const bool up = y > 0, down = y + 1 < height, left = c > 0, right = c + 1 < width;
    if (up && down && left && right)
        return lb1_reduce_interior(at(y, c), at(y - 1, c) + at(y + 1, c) + at(y, c - 1) + at(y, c + 1),
            at(y - 1, c - 1) + at(y - 1, c + 1) + at(y + 1, c - 1) + at(y + 1, c + 1));
    int32_t edges = 0, diagonals = 0, edgeCount = 0, diagonalCount = 0;
    if (left)
        edges += at(y, c - 1), ++edgeCount;
    if (right)
        edges += at(y, c + 1), ++edgeCount;
    for (const int32_t yy : {y - 1, y + 1}) {
        if (yy < 0 || yy >= height)
            continue;
        edges += at(yy, c), ++edgeCount;
        if (left)
            diagonals += at(yy, c - 1), ++diagonalCount;
        if (right)
            diagonals += at(yy, c + 1), ++diagonalCount;
    }
    return lb1_reduce_taps(at(y, c), edges, diagonals, edgeCount, diagonalCount);
}

// The detail of a coefficient whose window is small (level below kConeLevels): the rectangles of
// the window's levels that the detail depends on, from level 0 up, each from the one below.
[[gnu::noinline]] int16_t cone_detail(const int16_t* fullMap, int32_t fullWidth, const lb1_window& w, int32_t level,
    int32_t row, int32_t col, const band& s)
{
    int32_t heights[kConeLevels + 2], widths[kConeLevels + 2];
    heights[0] = w.row1 - w.row0, widths[0] = w.col1 - w.col0;
    for (int32_t j = 0; j <= level; ++j)
        heights[j + 1] = lb1_half_up(heights[j]), widths[j + 1] = lb1_half_up(widths[j]);
    const int32_t cy = row / 2, cx = col / 2;
    const int32_t dy = row % 2 && cy + 1 < heights[level + 1] ? cy + 1 : cy;
    const int32_t rx = col % 2 && cx + 1 < widths[level + 1] ? cx + 1 : cx;
    cone_rect rects[kConeLevels + 2];
    rects[level + 1] = {cy, dy, cx, rx};
    for (int32_t j = level; j >= 0; --j) {
        const cone_rect& above = rects[j + 1];
        rects[j] = {std::max(2 * above.row0 - 1, 0), std::min(2 * above.row1 + 1, heights[j] - 1),
            std::max(2 * above.col0 - 1, 0), std::min(2 * above.col1 + 1, widths[j] - 1)};
    }
    int16_t planes[2][kConeSide * kConeSide];
    int16_t* below = planes[0];
    const cone_rect& base = rects[0];
    compress_rows(fullMap + static_cast<int64_t>(w.row0 + base.row0) * fullWidth + w.col0 + base.col0, fullWidth,
        base.row1 - base.row0 + 1, base.width(), s, below, base.width());
    int16_t fine = 0;
    for (int32_t j = 0;; ++j) {
        const cone_rect& r = rects[j];
        if (j == level)
            fine = below[(row - r.row0) * r.width() + (col - r.col0)];
        int16_t* next = planes[(j + 1) % 2];
        const cone_rect& n = rects[j + 1];
        for (int32_t i = n.row0; i <= n.row1; ++i)
            for (int32_t x = n.col0; x <= n.col1; ++x)
                next[(i - n.row0) * n.width() + (x - n.col0)] = reduce_point(below, r, heights[j], widths[j], i, x);
        below = next;
        if (j == level)
            break;
    }
    const cone_rect& n = rects[level + 1];
    auto coarse = [&](int32_t i, int32_t x) -> int32_t { return below[(i - n.row0) * n.width() + (x - n.col0)]; };
    int32_t expansion;
    if (row % 2 == 0)
        expansion = col % 2 == 0 ? coarse(cy, cx) : lb1_mean2(coarse(cy, cx), coarse(cy, rx));
    else
        expansion = col % 2 == 0 ? lb1_mean2(coarse(cy, cx), coarse(dy, cx))
                                 : lb1_mean4(coarse(cy, cx), coarse(cy, rx), coarse(dy, cx), coarse(dy, rx));
    return lb1_clamp_detail(fine - expansion);
}

// A window not clipped by the image: at its level it is 4 (even r) or 6 (odd r) rows of level
// `level` and the coefficient is at row 2 or 3, likewise for columns. The detail then reads level
// level + 1 at rows 1 .. 1 + r % 2, and every value it depends on has all nine taps in the window.
// Level j holds rows (and columns) 1 .. span(j) of the window's level j, span(level + 1) = 1 or 2,
// span(j) = 2 span(j + 1) + 1, so value i of level j + 1 reads values 2i .. 2i + 2 of level j.
constexpr int32_t unclipped_span(int32_t level, int32_t j, bool odd)
{
    int32_t n = odd ? 2 : 1;
    for (int32_t i = level + 1; i > j; --i)
        n = 2 * n + 1;
    return n;
}

// Level j + 1 (rows x columns) of such a cone from level j (its rows `stride` values long).
[[gnu::always_inline]] inline void reduce_cone(const int16_t* in, int32_t stride, int32_t rows, int32_t columns,
    int16_t* out)
{
    for (int32_t i = 0; i < rows; ++i) {
        const int16_t* up = in + 2 * i * stride;
        const int16_t* mid = up + stride;
        const int16_t* down = mid + stride;
        // Eight (or four) at a time, the last block moved back to end at the last column.
        if (columns >= kLanes) {
            for (int32_t x = 0;; x = std::min(x + kLanes, columns - kLanes)) {
                reduce_lanes<kLanes>(up, mid, down, 2 * x + 1, out + i * columns + x);
                if (x + kLanes >= columns)
                    break;
            }
            continue;
        }
        if (columns >= 4) {
            reduce_lanes<4>(up, mid, down, 1, out + i * columns);
            reduce_lanes<4>(up, mid, down, 2 * (columns - 4) + 1, out + i * columns + columns - 4);
            continue;
        }
        for (int32_t x = 0; x < columns; ++x) {
            const int32_t c = 2 * x + 1;
            const int32_t edges = up[c] + mid[c - 1] + mid[c + 1] + down[c];
            const int32_t diagonals = up[c - 1] + up[c + 1] + down[c - 1] + down[c + 1];
            out[i * columns + x] = lb1_reduce_interior(mid[c], edges, diagonals);
        }
    }
}

template <int32_t Level, bool OddRow, bool OddColumn>
[[gnu::always_inline]] inline int16_t unclipped_cone_detail(const int16_t* fullMap, int32_t fullWidth,
    const lb1_window& w, const band& s)
{
    constexpr int32_t rows0 = unclipped_span(Level, 0, OddRow), columns0 = unclipped_span(Level, 0, OddColumn);
    // Level 0 rows are compressed whole blocks of 8 or 16 values long where the map row has them,
    // so the short rows of a cone take no scalar tail; the values past columns0 are not read.
    constexpr int32_t stride0 = columns0 <= 8 ? 8 : (columns0 + 15) / 16 * 16;
    const int32_t count = w.col0 + 1 + stride0 <= fullWidth ? stride0 : columns0;
    int16_t planes[2][rows0 * stride0];
    const int16_t* source = fullMap + static_cast<int64_t>(w.row0 + 1) * fullWidth + w.col0 + 1;
    compress_rows(source, fullWidth, rows0, count, s, planes[0], stride0);
    int32_t fine = 0;
    for (int32_t j = 0; j <= Level; ++j) {
        const int32_t columns = j == 0 ? stride0 : unclipped_span(Level, j, OddColumn);
        const int16_t* below = planes[j % 2];
        if (j == Level)
            fine = below[(OddRow ? 2 : 1) * columns + (OddColumn ? 2 : 1)];
        reduce_cone(below, columns, unclipped_span(Level, j + 1, OddRow), unclipped_span(Level, j + 1, OddColumn),
            planes[(j + 1) % 2]);
    }
    const int16_t* coarse = planes[(Level + 1) % 2];
    const int32_t width = OddColumn ? 2 : 1;
    int32_t expansion;
    if (!OddRow)
        expansion = !OddColumn ? coarse[0] : lb1_mean2(coarse[0], coarse[1]);
    else
        expansion = !OddColumn ? lb1_mean2(coarse[0], coarse[width])
                               : lb1_mean4(coarse[0], coarse[1], coarse[width], coarse[width + 1]);
    return lb1_clamp_detail(fine - expansion);
}

template <int32_t Level>
[[gnu::always_inline]] inline int16_t unclipped_cone(const int16_t* fullMap, int32_t fullWidth, const lb1_window& w,
    int32_t r, int32_t c, const band& s)
{
    switch (r % 2 * 2 + c % 2) {
    case 0: return unclipped_cone_detail<Level, false, false>(fullMap, fullWidth, w, s);
    case 1: return unclipped_cone_detail<Level, false, true>(fullMap, fullWidth, w, s);
    case 2: return unclipped_cone_detail<Level, true, false>(fullMap, fullWidth, w, s);
    default: return unclipped_cone_detail<Level, true, true>(fullMap, fullWidth, w, s);
    }
}

// ---- The level's blocks -----------------------------------------------------------------------

// Smallest and largest map value of each B x B block (B = 2^(level+1)), aligned at 0: every window
// is a union of whole blocks.
struct block_table {
    int64_t size;           // B
    int32_t shift;          // log2 B
    int32_t columns, rows;  // blocks across and down
    int16_t* minima;        // columns * rows each
    int16_t* maxima;
};

// The block table's shape for a level, and its values (minima and maxima).
uint64_t shape_blocks(int32_t fullWidth, int32_t fullHeight, int32_t level, block_table& t)
{
    t.shift = level + 1;
    t.size = int64_t(1) << t.shift;
    t.columns = static_cast<int32_t>((fullWidth + t.size - 1) / t.size);
    t.rows = static_cast<int32_t>((fullHeight + t.size - 1) / t.size);
    return 2 * static_cast<uint64_t>(t.columns) * static_cast<uint64_t>(t.rows);
}

void block_rows(const block_table& t, const int16_t* fullMap, int32_t fullWidth, int32_t fullHeight, int32_t first,
    int32_t end)
{
    for (int32_t by = first; by < end; ++by) {
        int16_t* lo = t.minima + static_cast<int64_t>(by) * t.columns;
        int16_t* hi = t.maxima + static_cast<int64_t>(by) * t.columns;
        std::fill(lo, lo + t.columns, int16_t(INT16_MAX));
        std::fill(hi, hi + t.columns, int16_t(INT16_MIN));
        const int64_t y0 = by * t.size, y1 = std::min<int64_t>(y0 + t.size, fullHeight);
        for (int64_t y = y0; y < y1; ++y) {
            const int16_t* line = fullMap + y * fullWidth;
            for (int32_t bx = 0; bx < t.columns; ++bx) {
                const int64_t x0 = bx * t.size, x1 = std::min<int64_t>(x0 + t.size, fullWidth);
                int16_t low = lo[bx], high = hi[bx];
                for (int64_t x = x0; x < x1; ++x) {
                    low = std::min(low, line[x]);
                    high = std::max(high, line[x]);
                }
                lo[bx] = low, hi[bx] = high;
            }
        }
    }
}

bool leaves_by_scan(const int16_t* fullMap, int32_t fullWidth, const lb1_window& w, const band& s)
{
    for (int32_t y = w.row0; y < w.row1; ++y) {
        const int16_t* line = fullMap + static_cast<int64_t>(y) * fullWidth;
        for (int32_t x = w.col0; x < w.col1; ++x)
            if (line[x] < s.low || line[x] > s.high)
                return true;
    }
    return false;
}

// ---- The level --------------------------------------------------------------------------------

struct level_job {
    int32_t fullWidth, fullHeight, levelWidth, levelHeight, level;
    lb1_remap_weights weights;
    const int16_t* fullMap;
    const int16_t* gaussian;
    int16_t* detail;
    block_table blocks;  // minima nullptr: scan the windows instead
    int32_t ringWidths[kLb1MaxLevels];
    uint64_t rowValues;  // scratch values of one window's rings
    int16_t* rows;       // bands * group * rowValues
    int32_t group;       // coefficients of one row taken together
    int64_t next = 0;    // the next group, taken atomically
};

// Which coefficients of a row must be recomputed: those whose window is not empty and leaves the
// band around their Gaussian value. The windows of one row of coefficients share their block rows:
// the extremes over those rows, block column by block column, leave two or three entries to each
// window. Most coefficients stop at that test, so it takes no window or band and no branch.
struct row_extremes {
    // Entry i is block column first + i (first may be -1). Entries past the table on either side
    // hold an empty range (INT16_MAX, INT16_MIN), so that a window at the image's edge reads its
    // entries as any other does: three, or two for an even coefficient.
    int32_t first;
    int16_t minima[kMaxGroup / 2 + 7], maxima[kMaxGroup / 2 + 7];
};

// Coefficients c0 .. c1 - 1 (at most kMaxGroup) of row r that leave their bands, in order, into
// `columns`; returns how many.
[[gnu::always_inline]] inline int32_t leaving_columns(const level_job& job, int32_t r, int32_t c0, int32_t c1,
    int32_t* columns)
{
    const int64_t row = static_cast<int64_t>(r) * job.levelWidth;
    const block_table& t = job.blocks;
    int32_t count = 0;
    if (!t.minima) {
        for (int32_t c = c0; c < c1; ++c) {
            const lb1_window w = coefficient_window(r, c, job.level, job.fullWidth, job.fullHeight);
            if (w.row1 > w.row0 && w.col1 > w.col0 &&
                leaves_by_scan(job.fullMap, job.fullWidth, w, band_around(job.gaussian[row + c], job.weights)))
                columns[count++] = c;
        }
        return count;
    }
    const lb1_window w = coefficient_window(r, c0, job.level, job.fullWidth, job.fullHeight);
    if (w.row1 <= w.row0)
        return 0;
    // Coefficient c's window has the block columns c/2 - 1 .. c/2 + c%2, clipped to the table; it
    // is empty when c/2 - 1 is past the table.
    c1 = std::min(c1, 2 * t.columns + 2);
    const int32_t by0 = w.row0 >> t.shift, by1 = (w.row1 - 1) >> t.shift;
    row_extremes e;
    e.first = c0 / 2 - 1;
    // Two entries past the last window's are read by the vectors below, and not used.
    const int32_t last = (c1 - 1) / 2 + 3;
    const int32_t inside0 = std::max(e.first, 0), inside1 = std::min(last + 1, t.columns);
    for (int32_t bx = e.first; bx <= last; ++bx)
        if (bx < inside0 || bx >= inside1)
            e.minima[bx - e.first] = INT16_MAX, e.maxima[bx - e.first] = INT16_MIN;
    if (inside1 - inside0 >= kLanes) {
        // Eight block columns at a time, the last eight moved back to end at inside1.
        for (int32_t bx = inside0;; bx = std::min(bx + kLanes, inside1 - kLanes)) {
            lanes16 low, high;
            std::memcpy(&low, t.minima + static_cast<int64_t>(by0) * t.columns + bx, sizeof low);
            std::memcpy(&high, t.maxima + static_cast<int64_t>(by0) * t.columns + bx, sizeof high);
            for (int32_t by = by0 + 1; by <= by1; ++by) {
                lanes16 lows, highs;
                std::memcpy(&lows, t.minima + static_cast<int64_t>(by) * t.columns + bx, sizeof lows);
                std::memcpy(&highs, t.maxima + static_cast<int64_t>(by) * t.columns + bx, sizeof highs);
                low = lows < low ? lows : low;
                high = highs > high ? highs : high;
            }
            std::memcpy(e.minima + (bx - e.first), &low, sizeof low);
            std::memcpy(e.maxima + (bx - e.first), &high, sizeof high);
            if (bx + kLanes >= inside1)
                break;
        }
    } else {
        for (int32_t bx = inside0; bx < inside1; ++bx) {
            int16_t low = INT16_MAX, high = INT16_MIN;
            for (int32_t by = by0; by <= by1; ++by) {
                const int64_t at = static_cast<int64_t>(by) * t.columns + bx;
                low = std::min(low, t.minima[at]);
                high = std::max(high, t.maxima[at]);
            }
            e.minima[bx - e.first] = low, e.maxima[bx - e.first] = high;
        }
    }
    const int32_t threshold = job.weights.threshold;
    int32_t c = c0;
    if (c0 % 2 == 0) {
        // Eight at a time from an even coefficient: lane 2k takes entries i + k and i + k + 1,
        // lane 2k + 1 those and i + k + 2.
        auto spread = [](const lanes32& v, lanes32& first, lanes32& second, lanes32& third) {
            first = __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3);
            second = __builtin_shufflevector(v, v, 1, 1, 2, 2, 3, 3, 4, 4);
            third = __builtin_shufflevector(v, v, 1, 2, 2, 3, 3, 4, 4, 5);
        };
        const lanes32 thresholds = lanes32{} + threshold;
        for (; c + kLanes <= c1; c += kLanes) {
            const int32_t i = c / 2 - 1 - e.first;
            lanes32 minima, maxima, g;
            load8(e.minima + i, minima);
            load8(e.maxima + i, maxima);
            load8(job.gaussian + row + c, g);
            lanes32 a, b, d, p, q, u;
            spread(minima, a, b, d);
            spread(maxima, p, q, u);
            const lanes32 ab = a < b ? a : b;
            const lanes32 low = ab < d ? ab : d;
            const lanes32 pq = p > q ? p : q;
            const lanes32 high = pq > u ? pq : u;
            const lanes32 leaves = (low < g - thresholds) | (high > g + thresholds);
            for (int32_t k = 0; k < kLanes; ++k) {
                columns[count] = c + k;
                count += leaves[k] & 1;
            }
        }
    }
    for (; c < c1; ++c) {
        const int32_t i = c / 2 - 1 - e.first, third = i + 1 + c % 2;  // the second entry again for even c
        const int32_t low = std::min({e.minima[i], e.minima[i + 1], e.minima[third]});
        const int32_t high = std::max({e.maxima[i], e.maxima[i + 1], e.maxima[third]});
        const int32_t g = job.gaussian[row + c];
        columns[count] = c;
        count += (low < g - threshold) | (high > g + threshold);
    }
    return count;
}

// A coefficient that leaves its band: its window, band and position within the window's levels.
[[gnu::always_inline]] inline void recomputed(const level_job& job, int32_t r, int32_t c, lb1_window& w, band& s,
    int32_t& row, int32_t& col)
{
    w = coefficient_window(r, c, job.level, job.fullWidth, job.fullHeight);
    s = band_around(job.gaussian[static_cast<int64_t>(r) * job.levelWidth + c], job.weights);
    row = ((r << job.level) - w.row0) >> job.level;
    col = ((c << job.level) - w.col0) >> job.level;
}

// Coefficients c0 .. c1 - 1 of row r. Their windows share their rows, so each row of the map is
// read once for all of them while it is in the cache.
[[gnu::always_inline]] inline void group_details(const level_job& job, int32_t r, int32_t c0, int32_t c1,
    int16_t* workerRows)
{
    window_stream streams[kMaxGroup];
    band bands[kMaxGroup];
    int32_t firstColumns[kMaxGroup];
    int64_t indices[kMaxGroup];
    int32_t columns[kMaxGroup];
    const int32_t active = leaving_columns(job, r, c0, c1, columns);
    int32_t row0 = 0, row1 = 0;
    for (int32_t i = 0; i < active; ++i) {
        lb1_window w;
        band s;
        int32_t row, col;
        recomputed(job, r, columns[i], w, s, row, col);
        start_stream(streams[i], w, job.level, row, col, workerRows + i * job.rowValues, job.ringWidths);
        bands[i] = s;
        firstColumns[i] = w.col0;
        indices[i] = static_cast<int64_t>(r) * job.levelWidth + columns[i];
        row0 = w.row0, row1 = w.row1;
    }
    int32_t open = active;
    for (int32_t y = row0; y < row1 && open > 0; ++y) {
        const int16_t* line = job.fullMap + static_cast<int64_t>(y) * job.fullWidth;
        for (int32_t i = 0; i < active; ++i) {
            window_stream& st = streams[i];
            if (st.done)
                continue;
            compress_rows(line + firstColumns[i], 0, 1, st.widths[0], bands[i], st.next_slot(0), 0);
            st.arrived(0);
            open -= st.done;
        }
    }
    for (int32_t i = 0; i < active; ++i)
        job.detail[indices[i]] = stream_detail(streams[i]);
}

// Coefficients c0 .. c1 - 1 of row r on a level whose windows are small.
[[gnu::always_inline]] inline void group_cones(const level_job& job, int32_t r, int32_t c0, int32_t c1)
{
    // Compiled once per level: unclipped windows take the fixed cone of their parities, clipped
    // ones the general one.
    int32_t columns[kMaxGroup];
    const int32_t count = leaving_columns(job, r, c0, c1, columns);
    auto cones = [&]<int32_t Level>() __attribute__((always_inline))
    {
        constexpr int32_t block = 2 << Level;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t c = columns[i];
            const int64_t index = static_cast<int64_t>(r) * job.levelWidth + c;
            lb1_window w;
            band s;
            int32_t row, col;
            recomputed(job, r, c, w, s, row, col);
            if (w.height() == (2 + r % 2) * block && w.width() == (2 + c % 2) * block)
                job.detail[index] = unclipped_cone<Level>(job.fullMap, job.fullWidth, w, r, c, s);
            else
                job.detail[index] = cone_detail(job.fullMap, job.fullWidth, w, Level, row, col, s);
        }
    };
    static_assert(kConeLevels <= 5);
    switch (job.level) {
    case 0: cones.template operator()<0>(); break;
    case 1: cones.template operator()<1>(); break;
    case 2: cones.template operator()<2>(); break;
    case 3: cones.template operator()<3>(); break;
    default: cones.template operator()<4>(); break;
    }
}

// The groups compiled twice, for AVX2 and for the baseline, and picked by the processor at run
// time; the lanes compute the same values either way.
void group(const level_job& job, int32_t r, int32_t c0, int32_t c1, int16_t* workerRows)
{
    if (job.level < kConeLevels)
        group_cones(job, r, c0, c1);
    else
        group_details(job, r, c0, c1, workerRows);
}

__attribute__((target("avx2"))) void group_avx2(const level_job& job, int32_t r, int32_t c0, int32_t c1,
    int16_t* workerRows)
{
    if (job.level < kConeLevels)
        group_cones(job, r, c0, c1);
    else
        group_details(job, r, c0, c1, workerRows);
}

void level_worker(level_job& job, int band)
{
    int16_t* workerRows = job.rows + static_cast<uint64_t>(band) * job.group * job.rowValues;
    const int32_t perRow = (job.levelWidth + job.group - 1) / job.group;
    const int64_t total = static_cast<int64_t>(perRow) * job.levelHeight;
    std::atomic_ref<int64_t> next(job.next);
    for (;;) {
        const int64_t g = next.fetch_add(1, std::memory_order_relaxed);
        if (g >= total)
            return;
        const int32_t r = static_cast<int32_t>(g / perRow);
        const int32_t c0 = static_cast<int32_t>(g % perRow) * job.group;
        const int32_t c1 = std::min(c0 + job.group, job.levelWidth);
        if (kHasAvx2)
            group_avx2(job, r, c0, c1, workerRows);
        else
            group(job, r, c0, c1, workerRows);
    }
}

// Widest window of the level and its halvings: the row length of each level of a worker's rings.
uint64_t ring_widths(int32_t fullWidth, int32_t level, int32_t* widths)
{
    int32_t width = static_cast<int32_t>(std::min<int64_t>(int64_t(6) << level, fullWidth));
    uint64_t values = 0;
    for (int32_t j = 0; j <= level + 1; ++j) {
        widths[j] = width;
        values += static_cast<uint64_t>(j > level ? 1 : 3) * width;
        width = lb1_half_up(width);
    }
    return values;
}

}  // namespace

uint64_t lb1_remap_direct_minimum(int32_t fullWidth, int32_t, int32_t level)
{
    if (level < 0 || level + 2 > kLb1MaxLevels)
        return UINT64_MAX;
    int32_t widths[kLb1MaxLevels];
    return ring_widths(fullWidth, level, widths);
}

bool lb1_remap_direct(int32_t fullWidth, int32_t fullHeight, int32_t levelWidth, int32_t levelHeight, int32_t level,
    lb1_remap_weights weights, int32_t threadCount, int16_t* scratch, uint64_t scratchValues, const int16_t* fullMap,
    const int16_t* gaussian, int16_t* detail)
{
    if (level < 0 || level + 2 > kLb1MaxLevels || levelWidth <= 0 || levelHeight <= 0)
        return false;
    level_job job;
    job.fullWidth = fullWidth, job.fullHeight = fullHeight;
    job.levelWidth = levelWidth, job.levelHeight = levelHeight, job.level = level;
    job.weights = weights;
    job.fullMap = fullMap, job.gaussian = gaussian, job.detail = detail;
    job.rowValues = ring_widths(fullWidth, level, job.ringWidths);
    if (job.rowValues > scratchValues)
        return false;

    // The block table goes first when it leaves room for one worker's rows.
    block_table& t = job.blocks;
    const uint64_t blockValues = shape_blocks(fullWidth, fullHeight, level, t);
    uint64_t left = scratchValues;
    int16_t* place = scratch;
    if (blockValues + job.rowValues <= scratchValues) {
        t.minima = place;
        t.maxima = place + blockValues / 2;
        place += blockValues;
        left -= blockValues;
    } else {
        t.minima = t.maxima = nullptr;
    }
    const bool fanOut = static_cast<int64_t>(fullWidth) * fullHeight >= kMinPixelsForWorkers;
    const int32_t workers = fanOut ? std::max(engine_worker_count(threadCount), 1) : 1;
    const int32_t bands = static_cast<int32_t>(std::min<uint64_t>(workers, left / job.rowValues));
    job.rows = place;

    if (t.minima) {
        const int32_t blockBands = std::min(workers, t.rows);
        engine_run_bands(blockBands, [&](int b) {
            block_rows(t, fullMap, fullWidth, fullHeight, engine_band_start(t.rows, blockBands, b),
                engine_band_start(t.rows, blockBands, b + 1));
        });
    }
    const int64_t total = static_cast<int64_t>(levelWidth) * levelHeight;
    const int64_t byMemory = std::max<uint64_t>(1, std::min(kGroupRingValues, left / bands) / job.rowValues);
    const int64_t byBalance = std::max<int64_t>(1, total / (int64_t(bands) * kGroupsPerWorker));
    job.group = static_cast<int32_t>(std::min<int64_t>({kMaxGroup, levelWidth, byMemory, byBalance}));
    engine_run_bands(bands, [&](int b) { level_worker(job, b); });
    return true;
}

// ---- All levels at once -------------------------------------------------------------------------

namespace {

// Smallest and largest value of each block of a level's table from the table of the level below,
// whose blocks are half as large: each block is the union of up to four blocks there.
void merge_block_rows(const block_table& fine, const block_table& t, int32_t first, int32_t end)
{
    for (int32_t by = first; by < end; ++by) {
        const int32_t y0 = 2 * by, y1 = std::min(y0 + 2, fine.rows);
        for (int32_t bx = 0; bx < t.columns; ++bx) {
            const int32_t x0 = 2 * bx, x1 = std::min(x0 + 2, fine.columns);
            int16_t low = INT16_MAX, high = INT16_MIN;
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x) {
                    const int64_t at = static_cast<int64_t>(y) * fine.columns + x;
                    low = std::min(low, fine.minima[at]);
                    high = std::max(high, fine.maxima[at]);
                }
            const int64_t at = static_cast<int64_t>(by) * t.columns + bx;
            t.minima[at] = low, t.maxima[at] = high;
        }
    }
}

// How lb1_remap_direct_levels lays out its scratch: every level's block table, then each worker's
// rows.
struct levels_layout {
    uint64_t tables;     // values of all block tables
    uint64_t rows;       // the largest level's rows of one window
    int32_t bands;       // workers
    uint64_t perWorker;  // values of each worker's rows
};

// False when the levels cannot be remapped together or the scratch is too short.
bool lay_out_levels(int32_t fullWidth, int32_t fullHeight, int32_t count, int32_t threadCount, uint64_t scratchValues,
    levels_layout& layout)
{
    if (count <= 0 || count + 1 > kLb1MaxLevels || fullWidth <= 0 || fullHeight <= 0)
        return false;
    layout.tables = layout.rows = 0;
    for (int32_t k = 0; k < count; ++k) {
        block_table t;
        int32_t widths[kLb1MaxLevels];
        layout.tables += shape_blocks(fullWidth, fullHeight, k, t);
        layout.rows = std::max(layout.rows, ring_widths(fullWidth, k, widths));
    }
    if (layout.tables + layout.rows > scratchValues)
        return false;
    const uint64_t left = scratchValues - layout.tables;
    const bool fanOut = static_cast<int64_t>(fullWidth) * fullHeight >= kMinPixelsForWorkers;
    const int32_t workers = fanOut ? std::max(engine_worker_count(threadCount), 1) : 1;
    layout.bands = static_cast<int32_t>(std::min<uint64_t>(workers, left / layout.rows));
    layout.perWorker = std::max(layout.rows, std::min(kGroupRingValues, left / layout.bands));
    return true;
}

}  // namespace

uint64_t lb1_remap_direct_levels_minimum(int32_t fullWidth, int32_t fullHeight, int32_t count)
{
    levels_layout layout;
    if (!lay_out_levels(fullWidth, fullHeight, count, 1, UINT64_MAX, layout))
        return UINT64_MAX;
    return layout.tables + layout.rows;
}

uint64_t lb1_remap_direct_levels_used(int32_t fullWidth, int32_t fullHeight, int32_t count, int32_t threadCount,
    uint64_t scratchValues)
{
    levels_layout layout;
    if (!lay_out_levels(fullWidth, fullHeight, count, threadCount, scratchValues, layout))
        return 0;
    return layout.tables + static_cast<uint64_t>(layout.bands) * layout.perWorker;
}

bool lb1_remap_direct_levels(int32_t fullWidth, int32_t fullHeight, int32_t count, const lb1_direct_level* levels,
    int32_t threadCount, int16_t* scratch, uint64_t scratchValues, const int16_t* fullMap)
{
    levels_layout layout;
    if (!lay_out_levels(fullWidth, fullHeight, count, threadCount, scratchValues, layout))
        return false;
    for (int32_t k = 0; k < count; ++k)
        if (levels[k].width <= 0 || levels[k].height <= 0)
            return false;

    level_job jobs[kLb1MaxLevels];
    int16_t* place = scratch;
    for (int32_t k = 0; k < count; ++k) {
        level_job& job = jobs[k];
        job.fullWidth = fullWidth, job.fullHeight = fullHeight;
        job.levelWidth = levels[k].width, job.levelHeight = levels[k].height, job.level = k;
        job.weights = levels[k].weights;
        job.fullMap = fullMap, job.gaussian = levels[k].gaussian, job.detail = levels[k].detail;
        job.rowValues = ring_widths(fullWidth, k, job.ringWidths);
        block_table& t = job.blocks;
        const uint64_t values = shape_blocks(fullWidth, fullHeight, k, t);
        t.minima = place;
        t.maxima = place + values / 2;
        place += values;
    }
    const int32_t bands = layout.bands;
    const uint64_t perWorker = layout.perWorker;

    // The queue: the coarsest level's groups first, so its few long chunks are evened out by the
    // many short ones of the finer levels after them. Groups are therefore as wide as the rings
    // allow on any thread count: narrower ones would stream their windows' map rows more often. A
    // chunk is one group on the levels with large windows and a whole row of groups on the cone
    // levels, whose coefficients take about a microsecond each: workers then take the queue's
    // counter far less often, walk their map rows from left to right, and work on neighbouring rows
    // whose map rows they share in the cache. starts[i] is the first chunk of level count-1-i.
    int64_t starts[kLb1MaxLevels + 1];
    int32_t perRow[kLb1MaxLevels], perChunk[kLb1MaxLevels];
    starts[0] = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = count - 1 - i;
        level_job& job = jobs[k];
        const int64_t byMemory = std::max<uint64_t>(1, perWorker / job.rowValues);
        job.group = static_cast<int32_t>(std::min<int64_t>({kMaxGroup, job.levelWidth, byMemory}));
        perRow[k] = (job.levelWidth + job.group - 1) / job.group;
        perChunk[k] = k < kConeLevels ? perRow[k] : 1;
        starts[i + 1] = starts[i] + static_cast<int64_t>(perRow[k] / perChunk[k]) * job.levelHeight;
    }

    // One fan-out: level 0's table from the map in chunks of block rows, each further one from the
    // one below, then the queue.
    constexpr int32_t kBlockRowsPerChunk = 8;
    auto chunks_of = [](int32_t rows) { return (rows + kBlockRowsPerChunk - 1) / kBlockRowsPerChunk; };
    lb1_steps steps;
    for (int32_t k = 0; k < count; ++k)
        steps.add(chunks_of(jobs[k].blocks.rows));
    if (starts[count] > INT32_MAX || !steps.add(static_cast<int32_t>(starts[count])))
        return false;
    steps.run(bands, [&](int32_t step, int32_t chunk, int worker) {
        if (step < count) {
            const block_table& t = jobs[step].blocks;
            const int32_t first = chunk * kBlockRowsPerChunk, end = std::min(first + kBlockRowsPerChunk, t.rows);
            if (step == 0)
                block_rows(t, fullMap, fullWidth, fullHeight, first, end);
            else
                merge_block_rows(jobs[step - 1].blocks, t, first, end);
            return;
        }
        int32_t i = 0;
        while (chunk >= starts[i + 1])
            ++i;
        const int32_t k = count - 1 - i;
        const level_job& job = jobs[k];
        int16_t* workerRows = place + static_cast<uint64_t>(worker) * perWorker;
        const int64_t first = (chunk - starts[i]) * perChunk[k];
        for (int64_t g = first; g < first + perChunk[k]; ++g) {
            const int32_t r = static_cast<int32_t>(g / perRow[k]);
            const int32_t c0 = static_cast<int32_t>(g % perRow[k]) * job.group;
            const int32_t c1 = std::min(c0 + job.group, job.levelWidth);
            if (kHasAvx2)
                group_avx2(job, r, c0, c1, workerRows);
            else
                group(job, r, c0, c1, workerRows);
        }
    });
    return true;
}
