#include "engine/gradient/tm_multigrid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/gradient/tm_codes.h"
#include "engine/gradient/tm_pyramid_sizes.h"
#include "engine/gradient/tm_settings.h"
#include "engine/support/fan_out.h"
#include "engine/support/owned_file.h"
#include "engine/support/scratch.h"
#include "engine/support/float_to_int.h"

namespace {

constexpr int32_t kCycles = 4, kCyclesFromGuess = 1;
constexpr int32_t kSweepsDown = 3, kSweepsUp = 2;
constexpr float kProgressStart = 0.4f;
constexpr double kProgressSpan = 0.4;
constexpr int32_t kReportsPerCycle = 10;  // 2 per sweep, level 0 only
constexpr double kThreeNeighbourWeight = 0.3333;
constexpr float kTinyWeight = 1e-30f;

bool starts_from_guess(int32_t resizeMode) { return resizeMode == 1 || resizeMode == 100; }

void report(progress_cb progress, float fraction)
{
    if (progress) {
        int reserved = 0;
        progress(&reserved, fraction);
    }
}

// Runs body(first, last) over rows 0 .. rows-1 of a level `width` samples wide, split into bands of
// at least kMinRowsPerBand rows and kTmMinBandSamples samples, one worker per band; with fewer than
// two workers, or too small a level, the caller runs them all. Only for loops whose rows are
// independent of each other, so the banding cannot change a result.
template <class Body>
void over_rows(int32_t threads, int32_t width, int32_t rows, Body&& body)
{
    engine_over_rows(threads, width, rows, kMinRowsPerBand, kTmMinBandSamples, body);
}

// ---- Relaxation ----------------------------------------------------------------------------------

// Gauss-Seidel update of u(x, y): (sum of neighbours - s f) / n. Panoramas wrap every row and give
// the top row the row's middle sample as its upper neighbour.
inline void update_sample(float* u, int32_t w, int32_t h, int32_t x, int32_t y, bool panorama, float s, float f)
{
    float* at = u + size_t(y) * w + x;
    float sum = 0;
    int n = 0;
    if (x > 0)
        sum += at[-1], ++n;
    else if (panorama)
        sum += at[w - 1], ++n;
    if (x < w - 1)
        sum += at[1], ++n;
    else if (panorama)
        sum += at[1 - w], ++n;
    if (y > 0)
        sum += at[-w], ++n;
    else if (panorama)
        sum += u[w / 2], ++n;
    if (y < h - 1)
        sum += at[w], ++n;
    float v = sum - s * f;
    *at = n == 4 ? v * 0.25f : n == 3 ? float(double(v) * kThreeNeighbourWeight) : n == 2 ? v * 0.5f : v;
}

// One colour of one row, left to right.
inline void update_row(float* u, const float* fRow, int32_t w, int32_t h, int32_t y, int32_t colour, bool panorama,
    float s)
{
    for (int32_t x = (y + colour) % 2; x < w; x += 2)
        update_sample(u, w, h, x, y, panorama, s, fRow[x]);
}

// The same for a row with rows above and below, whose samples between the row's ends have four
// neighbours: those four at a time, with the operations of update_sample in its order. The row's
// ends go first and last as in update_row (with odd panorama widths they are each other's
// neighbours). Reads only rows y-1 .. y+1 and writes only the colour's samples of row y.
inline void update_inner_row(float* u, const float* fRow, int32_t w, int32_t h, int32_t y, int32_t colour,
    bool panorama, float s)
{
    int32_t x = (y + colour) % 2;
    if (x == 0) {
        update_sample(u, w, h, 0, y, panorama, s, fRow[0]);
        x = 2;
    }
#if defined(__SSE2__)
    float* row = u + size_t(y) * w;
    const float* up = row - w;
    const float* down = row + w;
    const __m128 sv = _mm_set1_ps(s), quarter = _mm_set1_ps(0.25f);
    // Samples x, x+2, x+4, x+6 (all before the last column); the loads stay within columns x-1 .. x+7.
    auto even_lanes = [](const float* p) {
        return _mm_shuffle_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _MM_SHUFFLE(2, 0, 2, 0));
    };
    for (; x + 8 <= w; x += 8) {
        const __m128 left = even_lanes(row + x - 1);
        const __m128 right =
            _mm_shuffle_ps(_mm_loadu_ps(row + x + 1), _mm_loadu_ps(row + x + 4), _MM_SHUFFLE(3, 1, 2, 0));
        __m128 sum = _mm_add_ps(_mm_setzero_ps(), left);
        sum = _mm_add_ps(sum, right);
        sum = _mm_add_ps(sum, even_lanes(up + x));
        sum = _mm_add_ps(sum, even_lanes(down + x));
        const __m128 v = _mm_mul_ps(_mm_sub_ps(sum, _mm_mul_ps(sv, even_lanes(fRow + x))), quarter);
        _mm_store_ss(row + x, v);
        _mm_store_ss(row + x + 2, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_store_ss(row + x + 4, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)));
        _mm_store_ss(row + x + 6, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
    }
#endif
    for (; x < w; x += 2)
        update_sample(u, w, h, x, y, panorama, s, fRow[x]);
}

// Either of the two above, by the row's place in the level.
inline void relax_row(float* u, const float* fRow, int32_t w, int32_t h, int32_t y, int32_t colour, bool panorama,
    float s)
{
    if (y > 0 && y < h - 1)
        update_inner_row(u, fRow, w, h, y, colour, panorama, s);
    else
        update_row(u, fRow, w, h, y, colour, panorama, s);
}

// Both colours of `sweeps` sweeps, with progress after each half; `half` updates one colour.
template <class Half>
int32_t sweep(int32_t sweeps, progress_cb progress, Half&& half)
{
    for (int32_t j = 0; j < sweeps; ++j)
        for (int32_t colour = 0; colour < 2; ++colour) {
            int32_t result = half(colour);
            if (result < 0)
                return result;
            if (progress)
                report(progress, tm_progress_base.load() + float(2 * j + colour) * tm_progress_step.load());
        }
    return 0;
}

struct row_span {
    int32_t first, end;
    int32_t rows() const { return end - first; }
};

// Bands of a relaxation pass over `height` rows: two per worker (one without workers), or fewer so
// that each keeps its least height, and room for the triangles at both of its edges (2 * sweeps
// rows each) plus the five rows that the residual under a coarse row reads beside one of them.
// Workers take the bands in order as they come free, so that a worker that lost its core for a
// while holds up no more than the band it had.
constexpr int32_t kBandsPerWorker = 2;
constexpr int32_t kMaxBands = kBandsPerWorker * kMaxWorkers;
int32_t relaxation_workers(int32_t threads) { return std::min(std::max(threads, 1), kMaxWorkers); }
int32_t relaxation_bands(int32_t threads, int32_t height, int32_t sweeps)
{
    const int32_t workers = relaxation_workers(threads);
    return std::clamp(height / std::max(kMinRowsPerBand, 4 * sweeps + 5), 1,
        workers == 1 ? 1 : kBandsPerWorker * workers);
}
// Workers for `bands` bands.
int32_t band_workers(int32_t threads, int32_t bands) { return std::min(relaxation_workers(threads), bands); }

// Rows of band b that have their final values once the band's own pass is done: all but the
// triangle at each edge with another band.
row_span wavefront_final_rows(int32_t height, int32_t bands, int32_t b, int32_t sweeps)
{
    const int32_t halves = 2 * sweeps;
    return {b == 0 ? 0 : engine_band_start(height, bands, b) + halves,
        b == bands - 1 ? height : engine_band_start(height, bands, b + 1) - halves};
}

// A pass that does nothing besides its sweeps.
struct no_hooks {
    void prepare(int32_t) {}
    void rows_final(int, int32_t, int) {}
    void edge_final(int32_t, int) {}
};

// Where a wavefront pass stands, for whoever waits on its rows: per band whether its own rows are
// done, and per edge how many of the two bands beside it have arrived (the second does the edge;
// kEdgeDone once it has).
constexpr int32_t kEdgeDone = 3;
struct wavefront_state {
    int32_t bandDone[kMaxBands];
    int32_t edges[kMaxBands];
    bool band_done(int32_t b) { return std::atomic_ref<int32_t>(bandDone[b]).load(std::memory_order_acquire) != 0; }
    bool edge_done(int32_t e)
    {
        return std::atomic_ref<int32_t>(edges[e]).load(std::memory_order_acquire) == kEdgeDone;
    }
    // Whether every band and edge that owns one of rows r0 .. r1-1 is done, band b owning the rows
    // owned(b) and the edge after it the rows between owned(b) and owned(b + 1).
    template <class Owned>
    bool rows_done(int32_t bands, Owned&& owned, int32_t r0, int32_t r1)
    {
        for (int32_t b = 0; b < bands; ++b) {
            const row_span own = owned(b);
            if (own.first < r1 && own.end > r0 && !band_done(b))
                return false;
            if (b + 1 < bands && own.end < r1 && owned(b + 1).first > r0 && !edge_done(b))
                return false;
        }
        return true;
    }
    bool all_done(int32_t bands)
    {
        for (int32_t b = 0; b < bands; ++b)
            if (!band_done(b) || (b + 1 < bands && !edge_done(b)))
                return false;
        return true;
    }
};

// All `sweeps` sweeps in one pass over the level, as a wavefront in each band: half-sweep t (colour
// t % 2 of sweep t / 2) runs t rows behind half-sweep 0, so that a row is updated once the three
// rows it reads are done with the half-sweep before, and before the next half-sweep of its other
// colour overwrites what it reads. Bands keep to their own rows: each half-sweep leaves one more
// row at an edge between bands, and those rows (a triangle on each side of the edge) are done by
// whichever of the two bands finishes second, so that no band waits for another and no second
// fan-out is needed. Every sample so sees the values the separate half-sweeps give it. Bands must
// be at least 2 * (2 * sweeps + 1) rows high.
//
// The hooks let other row work ride along while the rows are in cache, on the worker's thread:
// prepare(y) runs once for each of a band's rows before any sweep reads it; rows_final(b, end, w)
// says that band b's final rows (wavefront_final_rows) before `end` are done; edge_final(k, w)
// runs once the rows about the edge after band k are done as well (w: the worker, 0 .. workers-1).
template <class Hooks>
struct wavefront {
    float* u;
    const float* f;
    int32_t width, height, bands, sweeps;
    bool wrap;
    float s;
    Hooks& hooks;
    wavefront_state& state;

    void row(int32_t y, int32_t t) { relax_row(u, f + size_t(y) * width, width, height, y, t % 2, wrap, s); }

    void edge(int32_t k, int worker)
    {
        const int32_t at = engine_band_start(height, bands, k + 1);
        for (int32_t t = 0; t < 2 * sweeps; ++t)
            for (int32_t y = at - t - 1; y < at + t + 1; ++y)
                row(y, t);
        hooks.edge_final(k, worker);
    }

    void band(int32_t b, int worker)
    {
        const int32_t halves = 2 * sweeps;
        const int32_t y0 = engine_band_start(height, bands, b), y1 = engine_band_start(height, bands, b + 1);
        auto first = [&](int32_t t) { return b == 0 ? 0 : y0 + t + 1; };
        auto end = [&](int32_t t) { return b == bands - 1 ? height : y1 - t - 1; };
        const int32_t finalEnd = end(halves - 1);
        int32_t prepared = y0;
        for (int32_t front = first(0); front < end(0) + halves - 1; ++front) {
            // Half-sweep 0 of row `front` reads the row below it.
            for (const int32_t needed = std::min(front + 2, y1); prepared < needed; ++prepared)
                hooks.prepare(prepared);
            for (int32_t t = 0; t < halves; ++t) {
                const int32_t y = front - t;
                if (y >= first(t) && y < end(t))
                    row(y, t);
            }
            hooks.rows_final(b, std::min(front - halves + 2, finalEnd), worker);
        }
        for (; prepared < y1; ++prepared)
            hooks.prepare(prepared);
        hooks.rows_final(b, finalEnd, worker);
        std::atomic_ref<int32_t>(state.bandDone[b]).store(1, std::memory_order_release);
        // The second band at an edge does it, acquiring the first one's rows.
        for (const int32_t k : {b - 1, b})
            if (k >= 0 && k < bands - 1 &&
                std::atomic_ref<int32_t>(state.edges[k]).fetch_add(1, std::memory_order_acq_rel) == 1) {
                edge(k, worker);
                std::atomic_ref<int32_t>(state.edges[k]).store(kEdgeDone, std::memory_order_release);
            }
    }
};

// One wavefront pass on `workers` workers, which take its bands in order.
template <class Hooks>
void run_wavefront(wavefront<Hooks> pass, int32_t workers)
{
    std::atomic<int32_t> taken{0};
    engine_run_bands(workers, [&](int worker) {
        for (int32_t b; (b = taken.fetch_add(1, std::memory_order_relaxed)) < pass.bands;)
            pass.band(b, worker);
    });
}

template <class Hooks>
void wavefront_sweeps(float* u, const float* f, int32_t width, int32_t height, int32_t bands, int32_t workers,
    int32_t sweeps, bool wrap, float s, Hooks& hooks)
{
    wavefront_state state{};
    run_wavefront(wavefront<Hooks>{u, f, width, height, bands, sweeps, wrap, s, hooks, state}, workers);
}

// The progress after each half-sweep of a wavefront, in order.
void report_half_sweeps(progress_cb progress, int32_t sweeps)
{
    if (!progress)
        return;
    const float base = tm_progress_base.load(), step = tm_progress_step.load();
    for (int32_t t = 0; t < 2 * sweeps; ++t)
        report(progress, base + float(t) * step);
}

// ---- Temporary files -----------------------------------------------------------------------------

bool seek_to(FILE* file, uint64_t byte) { return file && std::fseek(file, long(byte), SEEK_SET) == 0; }
bool read_floats(FILE* file, float* to, size_t count) { return std::fread(to, sizeof(float), count, file) == count; }
bool write_floats(FILE* file, const float* from, size_t count)
{
    return std::fwrite(from, sizeof(float), count, file) == count;
}

// ---- Level hierarchy -----------------------------------------------------------------------------

struct hierarchy {
    int32_t count;  // levels, the coarsest included
    int32_t widths[kTmMaxLevels + 2], heights[kTmMaxLevels + 2];
    uint64_t offsets[kTmMaxLevels + 2];
    bool aligned, alignedColumns, alignedRows;
    float sx, sy;  // first restriction of the unaligned case: level 0 over level 1
    uint64_t samples() const { return offsets[count - 1] + uint64_t(widths[count - 1]) * heights[count - 1]; }
};

hierarchy plan_hierarchy(int32_t W, int32_t H, int32_t coarseWidth, int32_t levels)
{
    hierarchy h{};
    h.count = tm_multigrid_levels(W, H, coarseWidth, levels, h.widths, h.heights);
    uint64_t P = uint64_t(1) << levels;
    h.alignedColumns = uint64_t(W) % P == 0;
    h.alignedRows = uint64_t(H) % P == 0;
    h.aligned = h.alignedColumns && h.alignedRows;
    for (int32_t k = 1; k < h.count; ++k)
        h.offsets[k] = h.offsets[k - 1] + uint64_t(h.widths[k - 1]) * h.heights[k - 1];
    if (!h.aligned && h.count > 1) {
        h.sx = float(W) / float(h.widths[1]);
        h.sy = float(H) / float(h.heights[1]);
    }
    return h;
}

// s_k = (W-1)(H-1) / ((w_k-1)(h_k-1)): the squared grid spacing of level k.
float grid_factor(const hierarchy& h, int32_t k)
{
    uint64_t fine = uint64_t(h.widths[0] - 1) * uint64_t(h.heights[0] - 1);
    uint64_t level = uint64_t(h.widths[k] - 1) * uint64_t(h.heights[k] - 1);
    return float(level ? fine / level : 1);
}

// r = f + (n u - sum of neighbours) / s for one row; corners always take their two neighbours.
void residual_row(const float* u, const float* fRow, int32_t w, int32_t h, int32_t y, bool panorama, float inverseS,
    float* out)
{
    const float* row = u + size_t(y) * w;
    auto one_sample = [&](int32_t x) {
        bool corner = (x == 0 || x == w - 1) && (y == 0 || y == h - 1);
        bool wrap = panorama && !corner;
        double sum = 0;
        int n = 0;
        if (x > 0)
            sum += row[x - 1], ++n;
        else if (wrap)
            sum += row[w - 1], ++n;
        if (x < w - 1)
            sum += row[x + 1], ++n;
        else if (wrap)
            sum += row[0], ++n;
        if (y > 0)
            sum += row[x - w], ++n;
        else if (wrap)
            sum += u[w / 2], ++n;
        if (y < h - 1)
            sum += row[x + w], ++n;
        out[x] = float(double(fRow[x]) + double(inverseS) * (double(n) * row[x] - sum));
    };
    if (y == 0 || y == h - 1 || w < 3) {
        for (int32_t x = 0; x < w; ++x)
            one_sample(x);
        return;
    }
    // Between the row's ends every sample has four neighbours: two samples at a time in double,
    // with the operations above in their order.
    one_sample(0);
    int32_t x = 1;
#if defined(__SSE2__)
    const __m128d inverse = _mm_set1_pd(double(inverseS)), four = _mm_set1_pd(4.0);
    auto two = [](const float* p) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    };
    for (; x + 2 <= w - 1; x += 2) {
        __m128d sum = _mm_add_pd(_mm_setzero_pd(), two(row + x - 1));
        sum = _mm_add_pd(sum, two(row + x + 1));
        sum = _mm_add_pd(sum, two(row + x - w));
        sum = _mm_add_pd(sum, two(row + x + w));
        const __m128d r =
            _mm_add_pd(two(fRow + x), _mm_mul_pd(inverse, _mm_sub_pd(_mm_mul_pd(four, two(row + x)), sum)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_castps_si128(_mm_cvtpd_ps(r)));
    }
#endif
    for (; x < w; ++x)
        one_sample(x);
}

// Mean of each 2x2 block. `fine` holds the level's rows from row fineFirst on.
void restrict_blocks(const float* fine, int32_t fineFirst, int32_t fw, int32_t fh, float* coarse, int32_t cw,
    int32_t y0, int32_t y1)
{
    for (int32_t y = y0; y < y1; ++y) {
        const float* r0 = fine + size_t(std::min(2 * y, fh - 1) - fineFirst) * fw;
        const float* r1 = fine + size_t(std::min(2 * y + 1, fh - 1) - fineFirst) * fw;
        for (int32_t x = 0; x < cw; ++x) {
            int32_t x0 = std::min(2 * x, fw - 1), x1 = std::min(2 * x + 1, fw - 1);
            coarse[size_t(y) * cw + x] = (r0[x0] + r0[x1] + r1[x0] + r1[x1]) * 0.25f;
        }
    }
}

// Footprint of coarse sample k along one axis of the unaligned first level: three samples with
// area weights, or two when the side is a multiple of 2^L.
struct footprint {
    int32_t first, count;
    float weights[3];
};
float at_least_tiny(float v) { return v < kTinyWeight ? 1.0f : v; }
footprint footprint_of(int32_t k, float scale, int32_t fineSide, bool aligned)
{
    footprint f{};
    f.first = int32_t(scale * float(k));
    if (!aligned)
        f.first = std::min(f.first, fineSide - 3);
    float inverse = 1.0f / scale;
    float lead = inverse * at_least_tiny(float(f.first + 1) - scale * float(k));
    f.weights[0] = lead;
    f.weights[1] = inverse;
    f.count = 2;
    if (!aligned) {
        float end = scale * float(k + 1);
        float trail = inverse * at_least_tiny(end - std::floor(end));
        if (inverse + trail + lead < 0.9f)
            trail = 1.0f - lead - inverse;
        f.weights[2] = trail;
        f.count = 3;
    }
    return f;
}

// Footprints of the first level's columns, the same for every row.
void column_footprints(const hierarchy& h, footprint* columns)
{
    for (int32_t kx = 0; kx < h.widths[1]; ++kx)
        columns[kx] = footprint_of(kx, h.sx, h.widths[0], h.alignedColumns);
}

// `fine` holds level 0's rows from row fineFirst on.
void restrict_area(const float* fine, int32_t fineFirst, const hierarchy& h, const footprint* columns, float* coarse,
    int32_t ky0, int32_t ky1)
{
    const int32_t fw = h.widths[0], fh = h.heights[0], cw = h.widths[1];
    for (int32_t ky = ky0; ky < ky1; ++ky) {
        footprint rows = footprint_of(ky, h.sy, fh, h.alignedRows);
        if (rows.count == 3 && !h.alignedColumns) {
            // Three rows by three columns everywhere: the same nine terms in the same order, unrolled.
            const float* r0 = fine + size_t(rows.first - fineFirst) * fw;
            const float* r1 = r0 + fw;
            const float* r2 = r1 + fw;
            const float a = rows.weights[0], b = rows.weights[1], c = rows.weights[2];
            for (int32_t kx = 0; kx < cw; ++kx) {
                const float* w = columns[kx].weights;
                const int32_t x = columns[kx].first;
                float sum = 0;
                sum += a * w[0] * r0[x];
                sum += a * w[1] * r0[x + 1];
                sum += a * w[2] * r0[x + 2];
                sum += b * w[0] * r1[x];
                sum += b * w[1] * r1[x + 1];
                sum += b * w[2] * r1[x + 2];
                sum += c * w[0] * r2[x];
                sum += c * w[1] * r2[x + 1];
                sum += c * w[2] * r2[x + 2];
                coarse[size_t(ky) * cw + kx] = sum;
            }
            continue;
        }
        for (int32_t kx = 0; kx < cw; ++kx) {
            const footprint& cols = columns[kx];
            float sum = 0;
            for (int32_t i = 0; i < rows.count; ++i)
                for (int32_t j = 0; j < cols.count; ++j)
                    sum += rows.weights[i] * cols.weights[j] *
                        fine[size_t(rows.first + i - fineFirst) * fw + cols.first + j];
            coarse[size_t(ky) * cw + kx] = sum;
        }
    }
}

// Each coarse value to its 2x2 block.
void prolong_blocks(const float* coarse, int32_t cw, int32_t ch, float* fine, int32_t fw, int32_t y0, int32_t y1)
{
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = 0; x < fw; ++x)
            fine[size_t(y) * fw + x] = coarse[size_t(std::min(y / 2, ch - 1)) * cw + std::min(x / 2, cw - 1)];
}

// Each coarse value over its footprint, later samples overwriting earlier ones. Coarse rows ky0 ..
// ky1-1 write only fine rows below fineLimit: footprints start in order, so a fine row at or past
// the first footprint of coarse row ky1 is overwritten by that row or a later one anyway.
void prolong_footprints(const float* coarse, const hierarchy& h, const footprint* columns, float* fine, int32_t ky0,
    int32_t ky1, int32_t fineLimit)
{
    const int32_t fw = h.widths[0], fh = h.heights[0], cw = h.widths[1];
    for (int32_t ky = ky0; ky < ky1; ++ky) {
        footprint rows = footprint_of(ky, h.sy, fh, h.alignedRows);
        for (int32_t kx = 0; kx < cw; ++kx) {
            const footprint& cols = columns[kx];
            for (int32_t i = 0; i < rows.count; ++i) {
                if (rows.first + i >= fineLimit)
                    break;
                for (int32_t j = 0; j < cols.count; ++j)
                    fine[size_t(rows.first + i) * fw + cols.first + j] = coarse[size_t(ky) * cw + kx];
            }
        }
    }
}

// ---- Chunks of rows ------------------------------------------------------------------------------

// The residual and the old values of u that the restriction and the prolongation need are made a
// few rows at a time in scratch of each band's own, so that no level-sized plane is kept for them.
constexpr int32_t kChunkCoarseRows = 4;  // coarse rows per chunk (restriction, first-level prolongation)
constexpr int32_t kChunkFineRows = 8;    // fine rows per chunk (block prolongation)

// body(first, end, band) over rows 0 .. rows-1 in the bands of over_rows, with each band's index.
template <class Body>
void over_row_bands(int32_t threads, int32_t width, int32_t rows, Body&& body)
{
    const int32_t bands = engine_row_band_count(threads, width, rows, kMinRowsPerBand, kTmMinBandSamples);
    if (bands < 2) {
        body(0, rows, 0);
        return;
    }
    engine_run_bands(bands,
        [&](int b) { body(engine_band_start(rows, bands, b), engine_band_start(rows, bands, b + 1), b); });
}

// Rows of level k that the restriction of coarse rows c0 .. c1-1 reads.
row_span restricted_rows(const hierarchy& h, int32_t k, int32_t c0, int32_t c1)
{
    const int32_t fh = h.heights[k];
    if (k == 0 && !h.aligned) {
        const footprint last = footprint_of(c1 - 1, h.sy, fh, h.alignedRows);
        return {footprint_of(c0, h.sy, fh, h.alignedRows).first, last.first + last.count};
    }
    return {std::min(2 * c0, fh - 1), std::min(2 * c1, fh)};
}

// Rows of level 0 that the footprints of coarse rows c0 .. c1-1 own: from the first footprint's
// start to the next one's (to the bottom for the last coarse row).
row_span prolonged_rows(const hierarchy& h, int32_t c0, int32_t c1)
{
    const int32_t fh = h.heights[0];
    const int32_t end = c1 < h.heights[1] ? footprint_of(c1, h.sy, fh, h.alignedRows).first : fh;
    return {footprint_of(c0, h.sy, fh, h.alignedRows).first, end};
}

// Floats of one band's chunk scratch: the most that any chunk of any level needs.
size_t chunk_room(const hierarchy& h)
{
    size_t room = 0;
    for (int32_t k = 0; k + 1 < h.count; ++k) {
        const int32_t coarseRows = h.heights[k + 1];
        int32_t rows = std::min(kChunkFineRows, h.heights[k]);
        for (int32_t c = 0; c < coarseRows; ++c) {
            const int32_t c1 = std::min(c + kChunkCoarseRows, coarseRows);
            rows = std::max(rows, restricted_rows(h, k, c, c1).rows());
            if (k == 0 && !h.aligned)
                rows = std::max(rows, prolonged_rows(h, c, c1).rows());
        }
        room = std::max(room, size_t(rows) * size_t(h.widths[k]));
    }
    return room;
}

// For each column and row of level 0 the last coarse column and row whose footprint holds it, or
// -1 (unaligned case).
void prolongation_maps(const hierarchy& h, const footprint* columns, int32_t* lastColumn, int32_t* lastRow)
{
    const int32_t w = h.widths[0], ht = h.heights[0];
    std::fill(lastColumn, lastColumn + w, -1);
    std::fill(lastRow, lastRow + ht, -1);
    for (int32_t kx = 0; kx < h.widths[1]; ++kx)
        for (int32_t j = 0; j < columns[kx].count; ++j)
            lastColumn[columns[kx].first + j] = kx;
    for (int32_t ky = 0; ky < h.heights[1]; ++ky) {
        const footprint rows = footprint_of(ky, h.sy, ht, h.alignedRows);
        for (int32_t i = 0; i < rows.count; ++i)
            lastRow[rows.first + i] = ky;
    }
}

// ---- The solve -----------------------------------------------------------------------------------

// The coarse rows that each band of a descending pass restricts: start .. end-1, the next one due at
// `next`; those between one band's end and the next band's start go with the edge between them.
struct coarse_split {
    int32_t start[kMaxBands], next[kMaxBands], end[kMaxBands];
};

struct solve {
    const hierarchy& h;
    bool panorama, tempFiles;
    int32_t threads;
    const optimParam* options;
    FILE* rhsFile;
    progress_cb progress;
    float* u;       // solution pyramid
    float* f;       // right-hand-side pyramid (in memory)
    float* chunks;  // per band, chunkRoom floats for rows of a residual or of u (in memory)
    size_t chunkRoom;
    float* rowA;  // one-row buffers (temporary files)
    float* rowB;
    const footprint* columns;  // column footprints of the first level (unaligned case)

    const int32_t* lastColumn;  // the first level's prolongation maps (unaligned case), or null
    const int32_t* lastRow;
    float* exponential;  // where exp(u) of level 0 goes
    bool zeroFirst;      // level 0 of u is set to zero as the first pass reaches its rows
    // A pass of a cycle's fan-out (in memory, with three or more levels; see cycle_passes).
    struct cycle_pass {
        wavefront_state state;
        coarse_split split;  // descending passes
        int32_t bands;
    };
    cycle_pass* cycle;  // 2 * coarse_levels() + 1 of them, or null
    bool exponentialDone = false;

    // What a pass does to each row of its level before the sweeps first read it.
    enum class row_start { as_is, add_prolonged, zero };

    // exp(u) of rows y0 .. y1-1 of level 0.
    void exponential_rows(int32_t y0, int32_t y1)
    {
        const size_t w = size_t(h.widths[0]);
        for (size_t p = size_t(y0) * w; p < size_t(y1) * w; ++p)
            exponential[p] = float(std::exp(double(u[p])));
    }

    // Bands of level k's relaxation: one (this thread) without workers, and on the way down for
    // levels too small to be worth a fan-out.
    int32_t relaxation_bands_of(int32_t k, int32_t sweeps, bool descending) const
    {
        const bool parallel =
            threads >= 2 && (!descending || int64_t(h.widths[k]) * h.heights[k] >= kMinParallelLevelSamples);
        return parallel ? relaxation_bands(threads, h.heights[k], sweeps) : 1;
    }

    // The pass of level k's sweeps in memory, in `bands` bands, with `hooks` riding along.
    template <class Hooks>
    wavefront<Hooks> level_pass(int32_t k, int32_t sweeps, int32_t bands, Hooks& hooks, wavefront_state& state)
    {
        return {u + h.offsets[k], f + h.offsets[k], h.widths[k], h.heights[k], bands, sweeps, panorama,
            grid_factor(h, k), hooks, state};
    }

    // Level k's sweeps in memory, in a fan-out of their own.
    template <class Hooks>
    void sweep_level(int32_t k, int32_t sweeps, int32_t bands, Hooks& hooks)
    {
        wavefront_state state{};
        run_wavefront(level_pass(k, sweeps, bands, hooks, state), band_workers(threads, bands));
        report_half_sweeps(k == 0 ? progress : nullptr, sweeps);
    }

    int32_t relax(int32_t k, int32_t sweeps, bool descending)
    {
        if (tempFiles)
            return blur1(grid_factor(h, k), h.widths[k], h.heights[k], sweeps, panorama, k == 0 ? progress : nullptr,
                h.offsets[k], u, tempFiles, rhsFile, f);
        no_hooks none;
        sweep_level(k, sweeps, relaxation_bands_of(k, sweeps, descending), none);
        return 0;
    }

    float* worker_rows(int worker) const { return chunks + size_t(worker) * chunkRoom; }

    // Coarse rows y0 .. y1-1 of level k+1 from level k's rows in r (from row rFirst on).
    void restrict_rows(const float* r, int32_t rFirst, int32_t k, float* coarse, int32_t y0, int32_t y1)
    {
        if (k == 0 && !h.aligned)
            restrict_area(r, rFirst, h, columns, coarse, y0, y1);
        else
            restrict_blocks(r, rFirst, h.widths[k], h.heights[k], coarse, h.widths[k + 1], y0, y1);
    }

    void restrict_into(const float* r, int32_t k, float* coarse)
    {
        over_rows(threads, h.widths[k + 1], h.heights[k + 1],
            [&](int32_t y0, int32_t y1) { restrict_rows(r, 0, k, coarse, y0, y1); });
    }

    void prolong_into(int32_t k, float* fine)
    {
        const float* coarse = u + h.offsets[k + 1];
        if (k == 0 && !h.aligned) {
            over_rows(threads, h.widths[1], h.heights[1], [&](int32_t ky0, int32_t ky1) {
                const int32_t limit =
                    ky1 < h.heights[1] ? footprint_of(ky1, h.sy, h.heights[0], h.alignedRows).first : h.heights[0];
                prolong_footprints(coarse, h, columns, fine, ky0, ky1, limit);
            });
        } else {
            over_rows(threads, h.widths[k], h.heights[k], [&](int32_t y0, int32_t y1) {
                prolong_blocks(coarse, h.widths[k + 1], h.heights[k + 1], fine, h.widths[k], y0, y1);
            });
        }
    }

    // Coarse rows c0 .. c1-1 of level k+1 of f from the residual of level k, made a few coarse rows
    // at a time into `rows`; the same rows of level k+1 of u set to zero.
    void restrict_residual(int32_t k, int32_t c0, int32_t c1, float* rows)
    {
        const int32_t w = h.widths[k], ht = h.heights[k];
        const float inverseS = 1.0f / grid_factor(h, k);
        const float* uk = u + h.offsets[k];
        const float* fk = f + h.offsets[k];
        for (int32_t c = c0; c < c1; c += kChunkCoarseRows) {
            const int32_t ce = std::min(c + kChunkCoarseRows, c1);
            const row_span span = restricted_rows(h, k, c, ce);
            for (int32_t y = span.first; y < span.end; ++y)
                residual_row(uk, fk + size_t(y) * w, w, ht, y, panorama, inverseS, rows + size_t(y - span.first) * w);
            restrict_rows(rows, span.first, k, f + h.offsets[k + 1], c, ce);
        }
        const size_t cw = size_t(h.widths[k + 1]);
        std::fill(u + h.offsets[k + 1] + size_t(c0) * cw, u + h.offsets[k + 1] + size_t(c1) * cw, 0.0f);
    }

    // The residual goes through tempPath2 and back into level k's own u area (kept meanwhile in
    // tempPath3), is restricted from there, and the coarse right-hand side is stored in the file.
    int32_t descend_through_files(int32_t k, float inverseS)
    {
        const int32_t w = h.widths[k], ht = h.heights[k];
        const size_t samples = size_t(w) * ht;
        float* uk = u + h.offsets[k];
        uint64_t byte = h.offsets[k] * sizeof(float);
        if (!seek_to(rhsFile, byte)) {
            std::printf("fseek1 temporary file tempPath1 2 failed for %zu\n", size_t(byte));
            return kTmFileOpen;
        }
        {
            owned_file out = open_owned(options->tempPath2, "wb");
            if (!out) {
                std::puts("can not open temporary file iofp21");
                return kTmFileOpen;
            }
            for (int32_t y = 0; y < ht; ++y) {
                if (!read_floats(rhsFile, rowA, size_t(w))) {
                    std::puts("could not read from temporary file tempPath1 2");
                    return kTmFileShort;
                }
                residual_row(uk, rowA, w, ht, y, panorama, inverseS, rowB);
                if (!write_floats(out.get(), rowB, size_t(w))) {
                    std::puts("could not write to temporary file iofp21");
                    return kTmFileShort;
                }
            }
        }
        owned_file kept = open_owned(options->tempPath3, "wb+");
        if (!kept) {
            std::puts("can not open temporary file iofp31");
            return kTmFileOpen;
        }
        if (!write_floats(kept.get(), uk, samples))
            return kTmFileShort;
        {
            owned_file in = open_owned(options->tempPath2, "rb");
            if (!in) {
                std::puts("can not open temporary file iofp22");
                return kTmFileOpen;
            }
            if (!read_floats(in.get(), uk, samples)) {
                std::puts("could not read from temporary file iofp22");
                return kTmFileShort;
            }
        }
        float* coarse = u + h.offsets[k + 1];
        restrict_into(uk, k, coarse);
        uint64_t nextByte = h.offsets[k + 1] * sizeof(float);
        if (!seek_to(rhsFile, nextByte)) {
            std::printf("fseek2 temporary file tempPath1 failed for %zu\n", size_t(nextByte));
            return kTmFileOpen;
        }
        if (!write_floats(rhsFile, coarse, size_t(h.widths[k + 1]) * h.heights[k + 1])) {
            std::printf("could not write to temporary file tempPath1 %zux%zu\n", size_t(h.widths[k + 1]),
                size_t(h.heights[k + 1]));
            return kTmFileShort;
        }
        if (std::fseek(kept.get(), 0, SEEK_SET) != 0) {
            std::puts("fseek temporary file iofp3 failed for 0");
            return kTmFileOpen;
        }
        if (!read_floats(kept.get(), uk, samples)) {
            std::puts("could not read from temporary file iofp3");
            return kTmFileShort;
        }
        return 0;
    }

    // Row y of u_k += the prolonged correction of level k+1: each fine sample takes the coarse value
    // that the prolongation writes there last (for footprints, of the last coarse row and column
    // whose footprint holds it, after the maps; a sample of none keeps its value, which the sum then
    // doubles).
    void add_prolonged_row(int32_t k, int32_t y)
    {
        const int32_t w = h.widths[k], cw = h.widths[k + 1], ch = h.heights[k + 1];
        float* row = u + h.offsets[k] + size_t(y) * w;
        const float* coarse = u + h.offsets[k + 1];
        if (k > 0 || h.aligned) {
            const float* from = coarse + size_t(std::min(y / 2, ch - 1)) * cw;
            for (int32_t x = 0; x < w; ++x)
                row[x] = row[x] + from[std::min(x / 2, cw - 1)];
            return;
        }
        const float* from = lastRow[y] < 0 ? nullptr : coarse + size_t(lastRow[y]) * cw;
        for (int32_t x = 0; x < w; ++x)
            row[x] = row[x] + (from && lastColumn[x] >= 0 ? from[lastColumn[x]] : row[x]);
    }

    // u_k's rows [span) are kept, `prolong` overwrites them (and no others), and the kept values are
    // added back.
    template <class Prolong>
    void add_prolonged(float* uk, int32_t w, row_span span, float* kept, Prolong&& prolong)
    {
        const size_t begin = size_t(span.first) * w, count = size_t(span.rows()) * w;
        std::memcpy(kept, uk + begin, count * sizeof(float));
        prolong();
        for (size_t p = 0; p < count; ++p)
            uk[begin + p] = kept[p] + uk[begin + p];
    }

    void ascend_in_chunks(int32_t k, float* uk)
    {
        const float* coarse = u + h.offsets[k + 1];
        const int32_t w = h.widths[k];
        if (k == 0 && !h.aligned) {
            over_row_bands(threads, h.widths[1], h.heights[1], [&](int32_t c0, int32_t c1, int band) {
                for (int32_t c = c0; c < c1; c += kChunkCoarseRows) {
                    const int32_t ce = std::min(c + kChunkCoarseRows, c1);
                    const row_span span = prolonged_rows(h, c, ce);
                    add_prolonged(uk, w, span, chunks + size_t(band) * chunkRoom,
                        [&] { prolong_footprints(coarse, h, columns, uk, c, ce, span.end); });
                }
            });
            return;
        }
        over_row_bands(threads, w, h.heights[k], [&](int32_t y0, int32_t y1, int band) {
            for (int32_t y = y0; y < y1; y += kChunkFineRows) {
                const row_span span{y, std::min(y + kChunkFineRows, y1)};
                add_prolonged(uk, w, span, chunks + size_t(band) * chunkRoom,
                    [&] { prolong_blocks(coarse, h.widths[k + 1], h.heights[k + 1], uk, w, span.first, span.end); });
            }
        });
    }

    // u_k = u_k + prolonged correction of level k+1, through tempPath2.
    int32_t ascend_through_files(int32_t k)
    {
        const size_t samples = size_t(h.widths[k]) * h.heights[k];
        float* uk = u + h.offsets[k];
        {
            owned_file out = open_owned(options->tempPath2, "wb");
            if (!out) {
                std::puts("can not open temporary file iofp23");
                return kTmFileOpen;
            }
            if (!write_floats(out.get(), uk, samples)) {
                std::puts("could not write to temporary file iofp23");
                return kTmFileShort;
            }
        }
        prolong_into(k, uk);
        owned_file in = open_owned(options->tempPath2, "rb");
        if (!in) {
            std::puts("can not open temporary file iofp24");
            return kTmFileOpen;
        }
        const int32_t w = h.widths[k];
        for (int32_t y = 0; y < h.heights[k]; ++y) {
            if (!read_floats(in.get(), rowA, size_t(w))) {
                std::puts("could not read from temporary file iofp24");
                return kTmFileShort;
            }
            float* row = uk + size_t(y) * w;
            for (int32_t x = 0; x < w; ++x)
                row[x] = rowA[x] + row[x];
        }
        return 0;
    }

    // The descent from level k inside its relaxation pass: each band restricts the coarse rows whose
    // residual reads only rows of its own, as soon as those are final and still in cache; the
    // coarse rows about an edge between two bands go with the edge (relaxation_bands leaves room
    // for their footprints beside the edges' triangles).
    struct descent_hooks {
        solve& run;
        int32_t k, bands;
        coarse_split& split;
        row_start first = row_start::as_is;

        // Shares out the coarse rows of the bands of level k's pass of `sweeps` sweeps.
        static void plan(const hierarchy& h, int32_t k, int32_t bands, int32_t sweeps, coarse_split& split)
        {
            const int32_t coarseRows = h.heights[k + 1];
            int32_t c = 0;
            for (int32_t b = 0; b < bands; ++b) {
                const row_span rows = wavefront_final_rows(h.heights[k], bands, b, sweeps);
                while (c < coarseRows && needed(h, k, c).first < rows.first)
                    ++c;
                split.start[b] = split.next[b] = c;
                while (b == bands - 1 ? c < coarseRows : c < coarseRows && needed(h, k, c).end <= rows.end)
                    ++c;
                split.end[b] = c;
            }
        }
        // Rows of level k whose final values the residual under coarse row c reads.
        static row_span needed(const hierarchy& h, int32_t k, int32_t c)
        {
            const row_span span = restricted_rows(h, k, c, c + 1);
            return {std::max(span.first - 1, 0), std::min(span.end + 1, h.heights[k])};
        }
        void prepare(int32_t y)
        {
            if (first == row_start::add_prolonged)
                run.add_prolonged_row(k, y);
            else if (first == row_start::zero)
                std::fill_n(run.u + run.h.offsets[k] + size_t(y) * run.h.widths[k], run.h.widths[k], 0.0f);
        }
        void rows_final(int b, int32_t rowsEnd, int worker)
        {
            while (split.next[b] < split.end[b]) {
                const int32_t c1 = std::min(split.next[b] + kChunkCoarseRows, split.end[b]);
                if (needed(run.h, k, c1 - 1).end > rowsEnd)
                    return;
                run.restrict_residual(k, split.next[b], c1, run.worker_rows(worker));
                split.next[b] = c1;
            }
        }
        void edge_final(int32_t edge, int worker)
        {
            run.restrict_residual(k, split.end[edge], split.start[edge + 1], run.worker_rows(worker));
        }
    };

    // The prolongation added to each row of level k just before the ascending sweeps first read it;
    // in the solve's last pass also exp(u) of each row of level 0 once it is final, while in cache.
    struct ascent_hooks {
        solve& run;
        int32_t k, bands, sweeps;
        bool last;
        int32_t next[kMaxBands] = {};  // per band, the first final row without its exponential

        void prepare(int32_t y) { run.add_prolonged_row(k, y); }
        void rows_final(int b, int32_t rowsEnd, int)
        {
            if (!last)
                return;
            next[b] = std::max(next[b], wavefront_final_rows(run.h.heights[0], bands, b, sweeps).first);
            if (next[b] < rowsEnd)
                run.exponential_rows(next[b], rowsEnd);
            next[b] = std::max(next[b], rowsEnd);
        }
        void edge_final(int32_t edge, int)
        {
            if (last)
                run.exponential_rows(wavefront_final_rows(run.h.heights[0], bands, edge, sweeps).end,
                    wavefront_final_rows(run.h.heights[0], bands, edge + 1, sweeps).first);
        }
    };

    // Level k's descending sweeps and its residual restricted into level k+1.
    int32_t down(int32_t k)
    {
        if (tempFiles) {
            int32_t result = relax(k, kSweepsDown, true);
            if (result >= 0)
                result = descend_through_files(k, 1.0f / grid_factor(h, k));
            if (result < 0)
                return result;
            std::fill(u + h.offsets[k + 1], u + h.offsets[k + 1] + size_t(h.widths[k + 1]) * h.heights[k + 1], 0.0f);
            return 0;
        }
        const int32_t bands = relaxation_bands_of(k, kSweepsDown, true);
        coarse_split split;
        descent_hooks::plan(h, k, bands, kSweepsDown, split);
        descent_hooks hooks{*this, k, bands, split};
        if (k == 0 && zeroFirst) {
            hooks.first = row_start::zero;
            zeroFirst = false;
        }
        sweep_level(k, kSweepsDown, bands, hooks);
        return 0;
    }

    // Level k+1's correction prolonged and added to level k, and level k's ascending sweeps; in one
    // pass unless the first level's prolongation maps could not be had. The solve's `last` pass
    // also leaves exp(u) in the result.
    int32_t up(int32_t k, bool last)
    {
        if (tempFiles) {
            const int32_t result = ascend_through_files(k);
            return result < 0 ? result : relax(k, kSweepsUp, false);
        }
        if (k == 0 && !h.aligned && !lastRow) {
            ascend_in_chunks(k, u + h.offsets[k]);
            return relax(k, kSweepsUp, false);
        }
        const int32_t bands = relaxation_bands_of(k, kSweepsUp, false);
        ascent_hooks hooks{*this, k, bands, kSweepsUp, last && k == 0};
        sweep_level(k, kSweepsUp, bands, hooks);
        exponentialDone = hooks.last;
        return 0;
    }

    // Level 0's ascending sweeps of one cycle and the descending sweeps of the next, with the
    // prolongation before and the restriction after, in one pass: nothing comes between them, and
    // the level is read from memory once instead of twice. The progress is that of the two.
    void turn()
    {
        constexpr int32_t sweeps = kSweepsUp + kSweepsDown;
        const int32_t bands = relaxation_bands_of(0, sweeps, false);
        coarse_split split;
        descent_hooks::plan(h, 0, bands, sweeps, split);
        descent_hooks hooks{*this, 0, bands, split, row_start::add_prolonged};
        wavefront_state state{};
        run_wavefront(level_pass(0, sweeps, bands, hooks, state), band_workers(threads, bands));
        report_level_0_pass(true);
    }

    // The progress of level 0's pass of a cycle that goes in one fan-out with the levels below: that
    // of its descending sweeps, after that of the last cycle's ascending ones when it turns.
    void report_level_0_pass(bool turning)
    {
        for (const int32_t sweeps : {kSweepsUp, kSweepsDown}) {
            if (sweeps == kSweepsUp && !turning)
                continue;
            report_half_sweeps(progress, sweeps);
            tm_progress_base.store(tm_progress_base.load() + float(2 * sweeps) * tm_progress_step.load());
        }
    }

    // The passes of a cycle's fan-out: pass 0 is level 0's (its descent, or the turn into it from
    // the last cycle's ascent), passes 1 .. L descend levels 1 .. L = h.count - 2 and passes
    // L + 1 .. 2L ascend them again; the coarsest level is left unrelaxed.
    int32_t coarse_levels() const { return h.count - 2; }
    bool descends(int32_t p) const { return p <= coarse_levels(); }
    int32_t level_of_pass(int32_t p) const { return descends(p) ? p : 2 * coarse_levels() + 1 - p; }

    // Whether band b of pass p may start: the rows that it reads from the level above or below are
    // done and, on the way up, so is the level's own descent, whose residual read the rows that the
    // band overwrites. Pass 0 reads what the last fan-out left.
    bool may_start(int32_t p, int32_t b)
    {
        if (p == 0)
            return true;
        const int32_t k = level_of_pass(p);
        const int32_t y0 = engine_band_start(h.heights[k], cycle[p].bands, b);
        const int32_t y1 = engine_band_start(h.heights[k], cycle[p].bands, b + 1);
        cycle_pass& before = cycle[p - 1];
        if (descends(p))
            return before.state.rows_done(
                before.bands,
                [&](int32_t band) {
                    return row_span{before.split.start[band], before.split.end[band]};
                },
                y0, y1);
        if (!cycle[k].state.all_done(cycle[k].bands))
            return false;
        if (p == coarse_levels() + 1)
            return true;  // the pass before is that descent, into the unrelaxed coarsest level
        const int32_t last = h.heights[k + 1] - 1;
        return before.state.rows_done(
            before.bands,
            [&](int32_t band) { return wavefront_final_rows(h.heights[k + 1], before.bands, band, kSweepsUp); },
            std::min(y0 / 2, last), std::min((y1 - 1) / 2, last) + 1);
    }

    // One cycle's passes, from level 0 down and back up to level 1, in one fan-out: the workers take
    // the passes' bands in order and start each as soon as the rows it reads are done, so that a
    // pass starts while the one before it ends. A fan-out per pass left
    // most workers idle at every change of level (the coarse levels have a few bands each, and a
    // worker woken late, or the last band of level 0, held up the whole level). Each pass keeps its
    // bands, so every sample sees the values that separate passes give it; level 0's progress is
    // reported once the fan-out ends.
    // Looks at the rows a band waits for before its worker sleeps until the next band ends.
    static constexpr int kWatchLooks = 256;
    void cycle_passes(bool turning)
    {
        const int32_t passes = 2 * coarse_levels() + 1;
        const int32_t topSweeps = turning ? kSweepsUp + kSweepsDown : kSweepsDown;
        const row_start topStart = turning ? row_start::add_prolonged : zeroFirst ? row_start::zero : row_start::as_is;
        zeroFirst = false;
        auto sweeps_of = [&](int32_t p) { return p == 0 ? topSweeps : descends(p) ? kSweepsDown : kSweepsUp; };
        int32_t tasks = 0, widest = 1;
        for (int32_t p = 0; p < passes; ++p) {
            cycle_pass& pass = cycle[p];
            const int32_t k = level_of_pass(p);
            pass.state = {};
            pass.bands = relaxation_bands_of(k, sweeps_of(p), p == 0 ? !turning : descends(p));
            if (descends(p))
                descent_hooks::plan(h, k, pass.bands, sweeps_of(p), pass.split);
            tasks += pass.bands;
            widest = std::max(widest, pass.bands);
        }
        std::atomic<int32_t> taken{0};
        std::atomic<uint32_t> finished{0};  // bands done, for the workers that sleep until rows are done
        // Level 0 has the most bands, which the chunk scratch is made for.
        engine_run_bands(band_workers(threads, widest), [&](int worker) {
            int32_t p = 0, first = 0;  // the pass of the band last taken, and the task of its band 0
            for (int32_t task; (task = taken.fetch_add(1, std::memory_order_relaxed)) < tasks;) {
                for (; task >= first + cycle[p].bands; ++p)
                    first += cycle[p].bands;
                const int32_t b = task - first, k = level_of_pass(p);
                cycle_pass& pass = cycle[p];
                // The rows are usually microseconds away, so a worker watches for them a while
                // before it sleeps until the next band ends: on a busy machine the worker that
                // holds them may have lost its core, and watchers would keep it from getting one.
                for (int look = 1; !may_start(p, b); ++look) {
                    if (look % kWatchLooks != 0) {
#if defined(__SSE2__)
                        _mm_pause();
#endif
                        continue;
                    }
                    const uint32_t seen = finished.load(std::memory_order_acquire);
                    if (!may_start(p, b))
                        finished.wait(seen, std::memory_order_acquire);
                }
                if (descends(p)) {
                    descent_hooks hooks{*this, k, pass.bands, pass.split, p == 0 ? topStart : row_start::as_is};
                    level_pass(k, sweeps_of(p), pass.bands, hooks, pass.state).band(b, worker);
                } else {
                    ascent_hooks hooks{*this, k, pass.bands, kSweepsUp, false};
                    level_pass(k, kSweepsUp, pass.bands, hooks, pass.state).band(b, worker);
                }
                finished.fetch_add(1, std::memory_order_release);
                finished.notify_all();
            }
        });
        report_level_0_pass(turning);
    }

    // `count` V-cycles, each cycle's ascent into level 0 turned into the next one's descent in one
    // pass where the ascent does not go through files or chunks.
    int32_t v_cycles(int32_t count)
    {
        const int32_t depth = h.count - 1;
        if (depth == 0)
            return 0;
        const bool turns = !tempFiles && (h.aligned || lastRow);
        for (int32_t c = 0; c < count; ++c) {
            const bool turning = turns && c > 0;
            if (cycle) {
                cycle_passes(turning);
            } else {
                if (turning) {
                    turn();
                } else if (int32_t result = down(0); result < 0) {
                    return result;
                } else {
                    tm_progress_base.store(tm_progress_base.load() + float(2 * kSweepsDown) * tm_progress_step.load());
                }
                // The coarsest level is left unrelaxed: its correction is zero.
                for (int32_t k = 1; k < depth; ++k)
                    if (int32_t result = down(k); result < 0)
                        return result;
                for (int32_t k = depth - 1; k >= 1; --k)
                    if (int32_t result = up(k, false); result < 0)
                        return result;
            }
            if (turns && c + 1 < count)
                continue;  // the next cycle turns
            if (int32_t result = up(0, c + 1 == count); result < 0)
                return result;
            tm_progress_base.store(tm_progress_base.load() + float(2 * kSweepsUp) * tm_progress_step.load());
        }
        return 0;
    }
};

}  // namespace

int32_t tm_multigrid_levels(int32_t width, int32_t height, int32_t coarseWidth, int32_t levels, int32_t* widths,
    int32_t* heights)
{
    levels = std::clamp(levels, 0, kTmMaxLevels);
    const int64_t P = int64_t(1) << levels;
    widths[0] = width, heights[0] = height;
    if (width % P == 0 && height % P == 0) {
        int32_t k = 0;
        while (widths[k] > coarseWidth && k < levels) {
            widths[k + 1] = tm_half_up(widths[k]), heights[k + 1] = tm_half_up(heights[k]);
            ++k;
        }
        return k + 1;
    }
    // Level 1 is the unaligned size's multiple of 2^L halved once; each further level halves it.
    int32_t w = int32_t(width / P * P), h = int32_t(height / P * P);
    for (int32_t k = 1; k <= levels; ++k) {
        tm_halve_while_at_least(kUnalignedMultigridMinSide, &w, &h);
        widths[k] = w, heights[k] = h;
    }
    return levels + 1;
}

int32_t blur1_parallel(float s, int32_t threads, int32_t width, int32_t height, int32_t sweeps, int32_t panorama,
    progress_cb progress, uint64_t offset, float* solution, float* rhs)
{
    float* u = solution + offset;
    const float* f = rhs + offset;
    bool wrap = panorama != 0;
    no_hooks none;
    const int32_t bands = relaxation_bands(threads, height, sweeps);
    wavefront_sweeps(u, f, width, height, bands, band_workers(threads, bands), sweeps, wrap, s, none);
    report_half_sweeps(progress, sweeps);
    return 1;
}

void blur1_rows(int32_t colour, int32_t width, int32_t rows, int32_t panorama, uint64_t start, float* solution,
    float* rhs, float s)
{
    // Only interior rows of the level: every neighbour above and below exists.
    for (int32_t r = 1; r < rows - 1; ++r)
        update_row(solution + start, rhs + start + size_t(r) * width, width, rows, r, colour, panorama != 0, s);
}

int32_t blur1(float s, int32_t width, int32_t height, int32_t sweeps, int32_t panorama, progress_cb progress,
    uint64_t offset, float* solution, int32_t useTempFiles, FILE* tempFile, float* rhs)
{
    float* u = solution + offset;
    bool wrap = panorama != 0;
    if (!useTempFiles) {
        no_hooks none;
        wavefront_sweeps(u, rhs + offset, width, height, 1, 1, sweeps, wrap, s, none);
        report_half_sweeps(progress, sweeps);
        return 0;
    }

    scratch<float> row(size_t(std::max(width, 1)));
    if (!row)
        return kTmNoMemory;
    return sweep(sweeps, progress, [&](int32_t colour) {
        if (!seek_to(tempFile, offset * sizeof(float))) {
            if (colour == 0)
                std::printf("fseek blur1 failed for %zu\n", size_t(offset));
            else
                std::printf("fseek2 blur1 failed for %zu\n", size_t(offset * sizeof(float)));
            return kTmFileOpen;
        }
        for (int32_t y = 0; y < height; ++y) {
            if (!read_floats(tempFile, row.get(), size_t(width))) {
                if (y == 0 && colour == 0)
                    std::puts("could not read from temporary file iofp11");
                return kTmFileShort;
            }
            relax_row(u, row.get(), width, height, y, colour, wrap, s);
        }
        return 0;
    });
}

int32_t tm_multigrid_solve(const image_desc* desc, int32_t coarseWidth, int32_t coarseHeight, uint64_t totalSamples,
    uint64_t rhsOffset, int32_t levels, const tone_settings* settings, const optimParam* options, owned_file tempFile,
    progress_cb progress, float* plane)
{
    (void)coarseHeight;  // the descent is bounded by the width alone
    const bool fromGuess = starts_from_guess(options->resizeMode);
    const int32_t cycles = fromGuess ? kCyclesFromGuess : kCycles;
    tm_progress_base.store(kProgressStart);
    tm_progress_step.store(float(kProgressSpan / (double(kReportsPerCycle) * cycles)));
    if (levels < 1)
        return kTmNoLevels;
    const int32_t W = desc->width, H = desc->height;
    // Keep 2^levels at most half of each side, so that every level has at least two samples a side.
    while (levels > 1 && ((W >> levels) < 2 || (H >> levels) < 2))
        --levels;
    if (W < 2 || H < 2 || (W >> levels) < 1 || (H >> levels) < 1)
        return kTmNoLevels;

    const hierarchy h = plan_hierarchy(W, H, coarseWidth, levels);
    const bool tempFiles = options->useTempFiles != 0;
    const size_t pyramid = std::max<uint64_t>(h.samples(), h.aligned ? totalSamples : 0);
    const size_t fineSamples = size_t(W) * H;
    // A full solve builds u in front of f when the caller leaves room for it there.
    const bool inFront = !tempFiles && !fromGuess && rhsOffset > 0 && rhsOffset / sizeof(float) >= pyramid;
    const bool ownU = !tempFiles && !fromGuess && !inFront;
    const int32_t threads = tempFiles ? 0 : options->threadCount;
    const size_t chunkRoom = tempFiles ? 0 : chunk_room(h);
    // Chunk scratch for each worker of level 0's relaxation, which the descent rides along with; the
    // chunked ascent's bands are never more.
    const size_t bands = size_t(band_workers(threads, relaxation_bands(threads, H, kSweepsDown)));

    scratch<float> ownSolution(ownU ? pyramid : 0);
    scratch<float> chunks(bands * chunkRoom);
    scratch<float> rows(tempFiles ? 2 * size_t(W) : 0);
    scratch<footprint> columns(h.count > 1 ? size_t(h.widths[1]) : 1);
    const bool cyclePasses = !tempFiles && h.count > 2;
    scratch<solve::cycle_pass> cycle(cyclePasses ? 2 * size_t(h.count - 2) + 1 : 0);
    if ((ownU && !ownSolution) || !chunks || (tempFiles && !rows) || !columns || (cyclePasses && !cycle))
        return kTmNoMemory;
    if (!h.aligned && h.count > 1)
        column_footprints(h, columns.get());
    // Without room for the first level's prolongation maps the ascent there goes in chunks.
    const bool maps = !tempFiles && !h.aligned && h.count > 1;
    scratch<int32_t> lastSources(maps ? size_t(W) + size_t(H) : 0);
    if (maps && lastSources)
        prolongation_maps(h, columns.get(), lastSources.get(), lastSources.get() + W);

    float* u;
    float* f = nullptr;
    float* result;
    if (tempFiles) {
        u = plane;
        result = plane;
        if (!fromGuess)
            std::fill(u, u + fineSamples, 0.0f);
    } else {
        u = ownU ? ownSolution.get() : plane;
        f = reinterpret_cast<float*>(reinterpret_cast<char*>(plane) + rhsOffset);
        result = f;
    }
    // u starts at zero over the whole pyramid. In front of f the room holds what came before: the
    // first pass zeroes level 0 as it goes, each descent the level below it, and only the samples
    // past the levels are cleared here.
    const bool zeroFirst = inFront && h.count > 1;
    if (inFront)
        std::fill(u + (zeroFirst ? std::min<size_t>(h.samples(), pyramid) : 0), u + pyramid, 0.0f);

    const bool panorama = engine_trunc<int32_t>((*settings)[tm_slot::IsPano360]) != 0;
    solve run{h, panorama, tempFiles, threads, options, tempFile.get(), progress, u, f, chunks.get(), chunkRoom,
        rows.get(), rows.get() + (tempFiles ? W : 0), columns.get(), maps ? lastSources.get() : nullptr,
        maps && lastSources ? lastSources.get() + W : nullptr, result, zeroFirst, cyclePasses ? cycle.get() : nullptr};
    if (int32_t code = run.v_cycles(cycles); code < 0)
        return code;
    if (!run.exponentialDone)
        over_rows(run.threads, W, H, [&](int32_t y0, int32_t y1) { run.exponential_rows(y0, y1); });

    if (tempFiles) {
        tempFile.reset();
        owned_file out = open_owned(options->tempPath1, "wb");
        if (!out) {
            std::puts("can not open temporary file tempPath1 2");
            return kTmFileOpen;
        }
        if (!write_floats(out.get(), result, fineSamples)) {
            std::puts("could not write to temporary file tempPath1 2");
            return kTmFileShort;
        }
    }
    return H;
}
