/*
 * Solves a discrete Poisson equation by conjugate gradients, level by level from the smallest grid
 * to the full image, and leaves the exponential of the solution. tm20_pyramid_solve picks sizes,
 * tolerances, iteration caps and storage, calls tm20 on a level, then tm20_enlarge turns that
 * result into the next finer level's starting guess, so the levels must run in that order. tm20
 * iterates in memory or hands over to tm20_files, which keeps the vectors on disk. Both loops rest
 * on the same Laplacian row routine and vector helpers; the threaded helpers fall back to the
 * calling thread.
 */
#include "engine/gradient/tm20_solve.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/gradient/tm_codes.h"
#include "engine/gradient/tm_pyramid_sizes.h"
#include "engine/gradient/tm_settings.h"
#include "engine/support/fan_out.h"
#include "engine/support/scratch.h"
#include "engine/support/float_to_int.h"

namespace {

constexpr int kRowsPerWorker = 80;        // a level is threaded with more rows than this per worker
constexpr float kCoarsestFactor = 1e-4f;  // the cheap coarsest level is solved much tighter
constexpr int kDirectFileLevels = 2;      // in file mode, levels 0 and 1 keep their vectors in files
constexpr float kProgressStart = 0.45f;
constexpr double kProgressSpan = 0.35;
constexpr double kProgressShare = 0.3;  // reports cover the first 30 % of the iteration cap
// Exact conjugate gradients end within one step per unknown; rounding may take some more. A level
// gets no more than 8 steps per unknown, or the cap of slider 50 when that is more, so that no
// slider value (nor a residual that never falls) makes a render run on for hours.
constexpr int64_t kStepsPerUnknown = 8;
// This is 50 * 3^5 = 12150, so slider values up to 50 are not limited by the per-level cap.
constexpr int64_t kLevelStepsFloor = 12150;

// The callback gets the address of a local zero; whatever it writes there is not read back.
void report(progress_cb progress, float fraction)
{
    int reserved = 0;
    progress(&reserved, fraction);
}

// One row of A u: sum of the neighbours minus their count times the sample. `up` is the row
// above (upStep 1), the top row's middle sample (upStep 0, a panorama's top row) or none.
void laplacian_row(int w, bool wrap, const float* up, int upStep, const float* row, const float* down, float* out)
{
    // Handles a sample with any set of neighbours by counting those that exist, so a missing one
    // adds no slope across the border. A corner of value 2 with neighbours 3 and 5 gives 8 - 2 * 2
    // = 4.
    auto edge = [&](int x) {
        float sum = 0.0f;
        int n = 0;
        auto neighbour = [&](float value) {
            sum += value;
            ++n;
        };
        if (x > 0)
            neighbour(row[x - 1]);
        else if (wrap)
            neighbour(row[w - 1]);
        if (x < w - 1)
            neighbour(row[x + 1]);
        else if (wrap)
            neighbour(row[0]);
        if (up)
            neighbour(up[x * upStep]);
        if (down)
            neighbour(down[x]);
        out[x] = sum - static_cast<float>(n) * row[x];
    };
    // Rows that lack a neighbour row, or use the shared middle sample, go through edge throughout.
    // In the others the inner samples have four neighbours, so the count is fixed and the loop
    // needs no tests; it adds in the same order as edge.
    if (!up || !down || upStep != 1 || w < 3) {
        for (int x = 0; x < w; ++x)
            edge(x);
        return;
    }
    edge(0);
    for (int x = 1; x < w - 1; ++x)
        out[x] = (((row[x - 1] + row[x + 1]) + up[x]) + down[x]) - 4.0f * row[x];
    edge(w - 1);
}

// Float addition rounds at each step, so the result depends on where a range is split: one long
// run and several partial sums can differ in the last bits.
float dot_in_order(std::size_t begin, std::size_t end, const float* x, const float* y)
{
    float sum = 0.0f;
    for (std::size_t i = begin; i < end; ++i)
        sum += x[i] * y[i];
    return sum;
}

// Element i reads nothing but x[i] and y[i], which is why out may be the same array as x or y.
void update_in_order(std::size_t begin, std::size_t end, const float* x, const float* y, float* out, float s)
{
    for (std::size_t i = begin; i < end; ++i)
        out[i] = x[i] + y[i] * s;
}

// Progress of the finest level: 0.45 on entry, then 0.35 spread over the first 30 % of the cap.
struct cg_progress {
    progress_cb callback;
    int32_t reports;

    // A cap of 50 gives 15 reports of about 0.0233 each. A cap of 3 or less gives 0 reports, and
    // the test keeps the step from being divided by zero. Base and step are kept outside this
    // object and are set only when there is a callback.
    cg_progress(progress_cb cb, int32_t maxIterations)
        : callback(cb), reports(static_cast<int32_t>(kProgressShare * maxIterations))
    {
        if (!callback)
            return;
        tm_progress_base = kProgressStart;
        tm_progress_step = reports > 0 ? static_cast<float>(kProgressSpan / reports) : 0.0f;
        report(callback, kProgressStart);
    }
    // k counts from 1, so k = reports lands on 0.45 + 0.35 = 0.80; later iterations are silent.
    void iteration_done(int32_t k) const
    {
        if (callback && k <= reports)
            report(callback, tm_progress_base + static_cast<float>(k) * tm_progress_step);
    }
};

// Size of level l of the pyramid: halves (larger half) until a side is below 4, then stays.
void level_sizes(int32_t width, int32_t height, int32_t count, int32_t* widths, int32_t* heights)
{
    // Entry 0 is written whatever count is, so both arrays need room for at least one level.
    widths[0] = width;
    heights[0] = height;
    for (int32_t l = 1; l < count; ++l) {
        widths[l] = widths[l - 1];
        heights[l] = heights[l - 1];
        tm_halve_while_at_least(kConjugatePyramidMinSide, &widths[l], &heights[l]);
    }
}

}  // namespace

// Even fine samples copy a coarse sample and odd ones average their neighbours. A coarse row 2, 4
// enlarged to four columns gives 2, 3, 4 and then 4, or (4 + 2) / 2 = 3 with the wrap. The fine
// size may be at most 2B by 2A, or the halved indices would leave the coarse grid.
void tm20_enlarge(const float* c, int32_t B, int32_t A, float* f, int32_t wf, int32_t hf, int32_t panorama)
{
    const bool wrap = panorama != 0;
    for (int32_t j = 0; j < hf; ++j) {
        int32_t y = j / 2;
        bool oddRow = j & 1;
        bool hasBelow = y + 1 < A;
        const float* c0 = c + static_cast<std::size_t>(y) * B;
        // On the last coarse row c1 only stands in for a row that does not exist; hasBelow keeps
        // it out of the averages.
        const float* c1 = hasBelow ? c0 + B : c0;
        float* out = f + static_cast<std::size_t>(j) * wf;
        for (int32_t i = 0; i < wf; ++i) {
            int32_t x = i / 2;
            bool oddCol = i & 1;
            bool inside = x + 1 < B;
            // -1 marks that there is no right neighbour, not even a wrapped one.
            int32_t xr = inside ? x + 1 : (wrap ? 0 : -1);
            float v;
            // The weights in every case add up to 1, so a constant coarse level stays constant
            // when enlarged.
            if (!oddCol && !oddRow)
                v = c0[x];
            else if (oddCol && !oddRow)
                v = xr >= 0 ? (c0[x] + c0[xr]) * 0.5f : c0[x];
            else if (!oddCol)
                v = hasBelow ? (c0[x] + c1[x]) * 0.5f : c0[x];
            else if (hasBelow && xr >= 0)
                v = (c0[x] + c0[xr] + c1[x] + c1[xr]) * 0.25f;
            else if (hasBelow)
                v = (c0[x] + c1[x]) * 0.5f;
            else
                v = inside ? (c0[x] + c0[xr]) * 0.5f : c0[x];
            out[i] = v;
        }
    }
}

namespace {

// The five streams of a file-mode solve, closed on every way out.
struct cg_files {
    FILE* x = nullptr;
    FILE* r = nullptr;
    FILE* p = nullptr;
    FILE* t = nullptr;
    FILE* in = nullptr;
    // A return part way through the opening leaves the later streams null, so only those that were
    // opened are closed.
    ~cg_files()
    {
        for (FILE* f : {x, r, p, t, in})
            if (f)
                std::fclose(f);
    }
};

// The offset counts floats, not bytes. Seeking before every transfer also meets the C rule that a
// stream opened for update must be repositioned between writing and reading. A count of 0, as for
// the first half of a one-sample vector, succeeds.
int32_t read_floats(FILE* file, std::size_t offset, float* to, std::size_t count)
{
    if (std::fseek(file, static_cast<long>(offset * sizeof(float)), SEEK_SET) != 0)
        return kTmCgFileOpen;
    std::size_t got = std::fread(to, sizeof(float), count, file);
    if (got != count) {
        std::printf("can not read temporary file - returned %d instead of 4 in tm20\n", static_cast<int>(got));
        return kTmCgShortRead;
    }
    return 0;
}

int32_t write_floats(FILE* file, std::size_t offset, const float* from, std::size_t count)
{
    if (std::fseek(file, static_cast<long>(offset * sizeof(float)), SEEK_SET) != 0)
        return kTmCgFileOpen;
    std::size_t put = std::fwrite(from, sizeof(float), count, file);
    if (put != count) {
        std::printf("could not write to temporary file in tm20 - - returned %d instead of 4 \n", static_cast<int>(put));
        return kTmCgShortWrite;
    }
    return 0;
}

// The message must be a format with one %s for the path. A null path is reported like a failed
// open, and the caller owns the stream returned.
FILE* open_vector(const char* path, const char* mode, const char* message)
{
    FILE* file = path ? std::fopen(path, mode) : nullptr;
    if (!file)
        std::printf(message, path ? path : "(null)");
    return file;
}

// Returns from the enclosing function or lambda. Inside each_piece it leaves just that lambda, so
// calls of each_piece are wrapped again to pass the code on. Codes of 0 and above count as
// success.
#define TM20_TRY(call)                                                                                                 \
    do {                                                                                                               \
        int32_t code_ = (call);                                                                                        \
        if (code_ < 0)                                                                                                 \
            return code_;                                                                                              \
    } while (0)

// Conjugate gradients with x, p, r and A p in files; x's memory holds two pieces.
int32_t tm20_files(int32_t w, int32_t h, int32_t maxIterations, int32_t panorama, int32_t threads, int32_t fileMode,
    progress_cb progress, const char* inPath, float tolerance, const char* xPath, const char* pPath, const char* rPath,
    const char* tPath, std::size_t rhsOffset, float* x)
{
    cg_files files;
    // The mode wb+ empties a file on opening, so the four vector paths must differ from each other
    // and from inPath, which still holds the right-hand side.
    if (!(files.x = open_vector(xPath, "wb+", "can not open temporary file in tm20 %s\n")))
        return kTmCgFileOpen;
    if (!(files.r = open_vector(rPath, "wb+", "can not open temporary file R in tm20 %s\n")))
        return kTmCgFileOpen;
    if (!(files.p = open_vector(pPath, "wb+", "can not open temporary file P in tm20 %s\n")))
        return kTmCgFileOpen;
    if (!(files.t = open_vector(tPath, "wb+", "can not open temporary file T in tm20 %s\n")))
        return kTmCgFileOpen;
    if (!(files.in = open_vector(inPath, "rb", "can not open temporary file In in tm20 %s\n")))
        return kTmCgFileOpen;

    const std::size_t n = static_cast<std::size_t>(w) * h;
    const int pieces = fileMode == 1 ? 2 : 1;
    // With n = 9 in mode 1 the pieces are [0, 4) and [4, 9), and each buffer has room for 5, so x
    // needs 10 floats. In mode 2 the single piece is the whole vector and x needs 2n.
    const std::size_t pieceRoom = pieces == 2 ? (n + 1) / 2 : n;
    const std::size_t pieceBegin[2] = {0, pieces == 2 ? n / 2 : n};
    const std::size_t pieceEnd[2] = {pieces == 2 ? n / 2 : n, n};
    float* a = x;
    float* b = x + pieceRoom;

    // For each piece: a = file1 piece, b = file2 piece, then body(length).
    auto each_piece = [&](FILE* first, FILE* second, auto body) -> int32_t {
        for (int k = 0; k < pieces; ++k) {
            std::size_t begin = pieceBegin[k], length = pieceEnd[k] - pieceBegin[k];
            TM20_TRY(read_floats(first, begin, a, length));
            TM20_TRY(read_floats(second, begin, b, length));
            TM20_TRY(body(begin, length));
        }
        return 0;
    };

    // The guess goes to its file first because the in-place Laplacian overwrites x; from here to
    // the final read, x is working memory.
    TM20_TRY(write_floats(files.x, 0, x, n));
    TM20_TRY(tm20_laplacian(w, h, panorama, x) < 0 ? -4 : 0);
    TM20_TRY(write_floats(files.t, 0, x, n));

    // r = b - A x, piece by piece; the right-hand side sits at rhsOffset in its file.
    for (int k = 0; k < pieces; ++k) {
        std::size_t begin = pieceBegin[k], length = pieceEnd[k] - pieceBegin[k];
        TM20_TRY(read_floats(files.in, rhsOffset + begin, a, length));
        TM20_TRY(read_floats(files.t, begin, b, length));
        tm20a_threaded(threads, length, a, b, a, -1.0f);
        TM20_TRY(write_floats(files.r, begin, a, length));
    }
    // The loop above left pieces in x, so the whole residual is read back to become the first
    // search direction and to give rho = r . r.
    TM20_TRY(read_floats(files.r, 0, x, n));
    TM20_TRY(write_floats(files.p, 0, x, n));
    float rho = 0.0f;
    tm20_dot_threaded(threads, n, x, x, &rho);
    const float rho0 = rho;
    // A NaN or infinity in the right-hand side or the guess reaches this sum, so it is caught
    // before any iteration.
    if (!std::isfinite(rho0))
        return kTmCgNotFinite;

    cg_progress reports(progress, maxIterations);
    int32_t done = 0;
    while (done < maxIterations) {
        TM20_TRY(read_floats(files.p, 0, x, n));
        TM20_TRY(tm20_laplacian(w, h, panorama, x) < 0 ? -4 : 0);
        TM20_TRY(write_floats(files.t, 0, x, n));

        // In mode 1 the two halves are summed apart and then added, so rounding can differ from a
        // single pass.
        float sigma = 0.0f;
        TM20_TRY(each_piece(files.t, files.p, [&](std::size_t, std::size_t length) -> int32_t {
            float part = 0.0f;
            tm20_dot_threaded(threads, length, a, b, &part);
            sigma += part;
            return 0;
        }));
        // Sigma is 0 when the direction is zero, for instance when the guess already solves the
        // level, and alpha would divide by it. Without the wrap a negative sigma is normal: the
        // operator subtracts the centre, so p = (1, 0) on a 2 x 1 grid gives A p = (-1, 1) and
        // sigma = -1.
        if (sigma == 0.0f)
            break;
        if (!std::isfinite(sigma))
            return kTmCgNotFinite;
        const float alpha = rho / sigma;
        // x = x + alpha p, with the buffer a taking the result back to the x file.
        TM20_TRY(each_piece(files.x, files.p, [&](std::size_t begin, std::size_t length) {
            tm20a_threaded(threads, length, a, b, a, alpha);
            return write_floats(files.x, begin, a, length);
        }));
        // r = r - alpha A p; updating the residual this way saves applying the Laplacian to x
        // again.
        TM20_TRY(each_piece(files.r, files.t, [&](std::size_t begin, std::size_t length) {
            tm20a_threaded(threads, length, a, b, a, -alpha);
            return write_floats(files.r, begin, a, length);
        }));

        // The pieces are on disk by now, so x can hold the full residual. The sum runs on this
        // thread in one pass, whatever the thread count.
        TM20_TRY(read_floats(files.r, 0, x, n));
        const float rhoNext = dot_in_order(0, n, x, x);
        if (!std::isfinite(rhoNext))
            return kTmCgNotFinite;
        // Both sides are squared lengths: a tolerance of 1e-6 asks for a residual 1000 times
        // shorter than at the start. x already has this step, but the break comes before the
        // count, so converging on the third step returns 2.
        if (rhoNext < tolerance * rho0)
            break;
        const float beta = rhoNext / rho;
        // p = r + beta p, written to b because the old direction is not needed again.
        TM20_TRY(each_piece(files.r, files.p, [&](std::size_t begin, std::size_t length) {
            tm20a_threaded(threads, length, a, b, b, beta);
            return write_floats(files.p, begin, b, length);
        }));
        rho = rhoNext;
        ++done;
        reports.iteration_done(done);
    }
    // A solution that cannot be read back is a failure, not a result.
    TM20_TRY(read_floats(files.x, 0, x, n));
    return done;
}

// The stream is closed before the count is checked, so a short write does not leave it open.
int32_t save_floats(const char* path, const float* data, std::size_t count)
{
    FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) {
        std::printf("can not open temporary file %s\n", path ? path : "(null)");
        return kTmFileOpen;
    }
    std::size_t put = std::fwrite(data, sizeof(float), count, file);
    std::fclose(file);
    if (put != count) {
        std::printf("could not write to temporary file tempPath1\n");
        return kTmFileShort;
    }
    return 0;
}

}  // namespace

// The cap triples every 10 slider units: 0 gives 50, 20 gives 450, and -10 gives 16.67, cut to 16.
int32_t tm20_iteration_cap(float smoothingSlider)
{
    const double cap = 50.0 * std::pow(3.0, smoothingSlider / 10.0);
    return engine_trunc<int32_t>(cap);
}

float tm20_tolerance_base(float toleranceIndex)
{
    static const float kTolerance[] = {3e-4f, 1e-4f, 1e-5f, 1e-6f, 1e-7f};
    constexpr float kToleranceOther = 1e-6f;
    // An index of 0.9 is cut to 0 and picks entry 2, 1e-5; an index of 3 gives 5, outside the
    // table, and so 1e-6. The sum is made in 64 bits so that adding 2 cannot overflow.
    const int64_t i = int64_t{engine_trunc<int32_t>(toleranceIndex, -3)} + 2;
    return i >= 0 && i <= 4 ? kTolerance[i] : kToleranceOther;
}

float tm20_size_factor(int32_t width, int32_t height)
{
    constexpr int64_t kLooseFrom = 3202;
    // Summed in 64 bits so that two large sides cannot overflow. The factor jumps at the
    // threshold: a sum of 3201 gives 1, while 3202 gives 20 ln(1.601), about 9.41.
    int64_t sum = static_cast<int64_t>(width) + height;
    if (sum < kLooseFrom)
        return 1.0f;
    return static_cast<float>(20.0 * std::log(static_cast<double>(sum / 2) / 1000.0));
}

void tm20_chunk(std::size_t length, int32_t k, int32_t n, std::size_t* begin, std::size_t* end)
{
    std::size_t chunk = length / static_cast<std::size_t>(n);
    // For length 10 and 3 chunks, 3 is rounded up to 4, giving [0, 4), [4, 8) and [8, 10). A
    // length below n gives a chunk of 0, and the last chunk then takes the whole range.
    chunk = (chunk + 3) / 4 * 4;
    *begin = chunk * static_cast<std::size_t>(k);
    *end = k == n - 1 ? length : std::min(length, *begin + chunk);
    // Rounding up can push later chunks past the end: with length 5 and 4 chunks, chunk 2 would
    // begin at 8, so it becomes the empty range [5, 5).
    if (*begin >= length)
        *begin = *end = length;
}

void tm20a_threaded(int32_t threads, std::size_t n, const float* x, const float* y, float* out, float s)
{
    int workers = engine_worker_count(threads);
    if (workers == 0) {
        update_in_order(0, n, x, y, out, s);
        return;
    }
    // When out is x or y, a chunk must be applied exactly once, as a second pass would add y * s
    // again. A failed start therefore cannot be met by redoing the whole range, as
    // tm20_dot_threaded does.
    auto chunk = [&](int k) {
        std::size_t begin, end;
        tm20_chunk(n, k, workers, &begin, &end);
        update_in_order(begin, end, x, y, out, s);
    };
    // The chunks that never ran are done here; the others are already applied.
    const fan_out_result started = engine_run_bands(workers, chunk);
    if (!started.complete(workers))
        std::printf("*************   tm20a  error tm20a_threaded: %d  ***************\n", started.error);
}

void tm20_dot_threaded(int32_t threads, std::size_t n, const float* x, const float* y, float* result)
{
    int workers = engine_worker_count(threads);
    scratch<float> partial(workers == 0 ? 0 : workers);
    if (workers == 0 || !partial) {
        *result = dot_in_order(0, n, x, y);
        return;
    }
    fan_out_result started = engine_fan_out(workers, [&](int k) {
        std::size_t begin, end;
        tm20_chunk(n, k, workers, &begin, &end);
        partial[k] = dot_in_order(begin, end, x, y);
    });
    // The partial sums are incomplete if a worker did not start. The inputs are only read, so the
    // whole sum can be made afresh.
    if (!started.complete(workers)) {
        *result = dot_in_order(0, n, x, y);
        return;
    }
    // Adding in chunk order makes the result independent of which worker ends first, though it may
    // still vary with their number.
    float sum = 0.0f;
    for (int k = 0; k < workers; ++k)
        sum += partial[k];
    *result = sum;
}

void tm20_laplacian_rows(int32_t width, int32_t rows, int32_t panorama, std::size_t start, const float* x, float* out)
{
    // Each computed row has a row above and below within the band, so a band of 3 rows writes one
    // and a smaller one writes none.
    for (int32_t r = 1; r < rows - 1; ++r) {
        std::size_t at = start + static_cast<std::size_t>(r) * width;
        laplacian_row(width, panorama != 0, x + at - width, 1, x + at, x + at + width, out + at);
    }
}

void tm20_laplacian_threaded(int32_t threads, int32_t width, int32_t height, int32_t panorama, const float* x,
    float* out)
{
    int workers = engine_worker_count(threads);
    int32_t f = workers ? height / workers : 0;
    // A band needs a row of its own: with fewer rows than workers the caller does them all.
    if (workers == 0 || f < 1) {
        tm20_laplacian_rows(width, height, panorama, 0, x, out);
        return;
    }
    fan_out_result started = engine_fan_out(workers, [&](int k) {
        // With height 10 and 3 workers, f is 3 and the bands are rows 1-2, 3-5 and 6-8; the last
        // band also takes the rows left over by the division.
        int32_t first = k == 0 ? 1 : k * f;
        int32_t last = k == workers - 1 ? height - 2 : k * f + f - 1;
        // Leaving out the outer rows can empty a band: with height 4 and 4 workers, the first and
        // last have nothing to do.
        if (last < first)
            return;
        // The range passed on has one more row at either end, read as neighbours: rows 3-5 become
        // 5 rows starting at row 2. Workers write separate rows and share x, so out must be a
        // different buffer.
        tm20_laplacian_rows(width, last - first + 3, panorama, static_cast<std::size_t>(first - 1) * width, x, out);
    });
    // out depends on x alone, so computing rows again after a failed start gives the same values.
    if (!started.complete(workers))
        tm20_laplacian_rows(width, height, panorama, 0, x, out);
}

void tm20_apply_laplacian(int32_t threads, int32_t width, int32_t height, int32_t panorama, const float* x, float* out)
{
    const bool wrap = panorama != 0;
    const std::size_t w = width;
    // In a panorama the whole top row shares one upper neighbour, its own middle sample; the
    // bottom row has no such substitute.
    const float* topUp = wrap ? x + width / 2 : nullptr;
    laplacian_row(width, wrap, topUp, 0, x, height > 1 ? x + w : nullptr, out);
    if (height < 2)
        return;
    tm20_laplacian_threaded(threads, width, height, panorama, x, out);
    const std::size_t last = (height - 1) * w;
    laplacian_row(width, wrap, x + last - w, 1, x + last, nullptr, out + last);
}

int32_t tm20_laplacian(int32_t width, int32_t height, int32_t panorama, float* x)
{
    const std::size_t w = width;
    scratch<float> rows(3 * w);
    if (!rows)
        return kTmNoMemory;
    const bool wrap = panorama != 0;
    // The rows are overwritten from the top down, so the original values of the row above and of
    // the current row must come from copies; the row below is still intact in x.
    float* previous = rows.get();
    float* current = previous + w;
    float* spare = current + w;
    std::memcpy(current, x, w * sizeof(float));
    for (int32_t y = 0; y < height; ++y) {
        const float* up = y > 0 ? previous : (wrap ? current + width / 2 : nullptr);
        const float* down = y + 1 < height ? x + (y + 1) * w : nullptr;
        laplacian_row(width, wrap, up, y > 0 ? 1 : 0, current, down, x + y * w);
        // The old current row becomes the previous one and the spare buffer receives the next row,
        // copied before the next pass overwrites it in x.
        std::swap(previous, current);
        std::swap(current, spare);
        if (down)
            std::memcpy(current, down, w * sizeof(float));
    }
    return 1;
}

int32_t tm20(int32_t width, int32_t height, int32_t maxIterations, int32_t panorama, int32_t threads, int32_t fileMode,
    progress_cb progress, const char* inPath, float tolerance, const char* xPath, const char* pPath, const char* rPath,
    const char* tPath, std::size_t rhsOffset, float* rhs, float* x)
{
    // File mode takes b from inPath, so rhs is not used there.
    if (fileMode != 0)
        return tm20_files(width, height, maxIterations, panorama, threads, fileMode, progress, inPath, tolerance, xPath,
            pPath, rPath, tPath, rhsOffset, x);

    const std::size_t n = static_cast<std::size_t>(width) * height;
    scratch<float> r(n), q(n);
    if (!r || !q)
        return kTmNoMemory;
    // p takes over the memory of rhs, so the residual must be formed from b before p is written.
    float* p = rhs;
    tm20_apply_laplacian(threads, width, height, panorama, x, r.get());
    tm20a_threaded(threads, n, rhs, r.get(), r.get(), -1.0f);  // r = b - A x
    std::memcpy(p, r.get(), n * sizeof(float));                // p = r
    float rho = 0.0f;
    tm20_dot_threaded(threads, n, r.get(), r.get(), &rho);
    const float rho0 = rho;
    if (!std::isfinite(rho0))
        return kTmCgNotFinite;

    cg_progress reports(progress, maxIterations);
    int32_t done = 0;
    while (done < maxIterations) {
        tm20_apply_laplacian(threads, width, height, panorama, p, q.get());
        float sigma = 0.0f;
        tm20_dot_threaded(threads, n, q.get(), p, &sigma);
        // As in the file variant, a zero direction ends the solve before the division, with this
        // step uncounted.
        if (sigma == 0.0f)
            break;
        if (!std::isfinite(sigma))
            return kTmCgNotFinite;
        const float alpha = rho / sigma;
        tm20a_threaded(threads, n, x, p, x, alpha);
        tm20a_threaded(threads, n, r.get(), q.get(), r.get(), -alpha);
        float rhoNext = 0.0f;
        tm20_dot_threaded(threads, n, r.get(), r.get(), &rhoNext);
        if (!std::isfinite(rhoNext))
            return kTmCgNotFinite;
        if (rhoNext < tolerance * rho0)
            break;
        // Beta needs the old rho, so rho is replaced only afterwards; p is updated in place.
        tm20a_threaded(threads, n, r.get(), p, p, rhoNext / rho);
        rho = rhoNext;
        ++done;
        reports.iteration_done(done);
    }
    return done;
}

int32_t tm20_pyramid_solve(const image_desc* desc, int32_t levels, const tone_settings* settings,
    const optimParam* options, progress_cb progress, float* pyramid)
{
    // Even when no coarser level is wanted, level 0 is solved: the output is a tone map, never
    // the exponential of the divergence.
    if (levels < 1)
        levels = 1;
    const int32_t W = desc->width, H = desc->height;
    const std::size_t area = static_cast<std::size_t>(W) * H;
    const int32_t panorama = engine_trunc<int32_t>((*settings)[tm_slot::IsPano360]);
    const float toleranceBase = tm20_tolerance_base((*settings)[tm_slot::SolverTolerance]);

    scratch<int32_t> widths(levels + 2), heights(levels + 2);
    if (!widths || !heights)
        return kTmNoMemory;
    level_sizes(W, H, levels + 2, widths.get(), heights.get());
    auto level_area = [&](int32_t l) { return static_cast<std::size_t>(widths[l]) * heights[l]; };
    // Levels are packed finest first: with 8 x 8 and 4 x 4 on top, level 2 starts at 64 + 16 = 80.
    auto level_offset = [&](int32_t l) {
        std::size_t offset = 0;
        for (int32_t k = 0; k < l; ++k)
            offset += level_area(k);
        return offset;
    };

    // Levels 0 and 1 go to files, so at least one coarser level must remain to be solved in
    // memory. The whole pyramid is saved first because its memory is then reused.
    const bool inFiles = options->useTempFiles != 0 && levels >= 3;
    if (inFiles)
        TM20_TRY(save_floats(options->tempPath1, pyramid, level_offset(levels)));
    // In file mode the largest right-hand side held in memory is that of level 2.
    scratch<float> rhs(inFiles ? level_area(kDirectFileLevels) : area);
    scratch<float> ownSolution(inFiles ? 0 : area);
    if (!rhs || !ownSolution)
        return kTmNoMemory;
    float* solution = ownSolution.get();
    // Only level 0's slot is cleared, which gives the coarsest level a zero guess and leaves the
    // right-hand sides of levels 2 and up in place.
    if (inFiles) {
        solution = pyramid;
        std::memset(solution, 0, area * sizeof(float));
    }
    // Enlarging reads a copy of the coarse level: in files, the finest levels' own slots of the
    // pyramid are free (they are in tempPath1); in memory the right-hand-side buffer is.
    float* coarseCopy = inFiles ? pyramid + area : rhs.get();

    const int32_t maxIterations = tm20_iteration_cap((*settings)[tm_slot::SmoothingSlider]);
    const int32_t threadCount = options->threadCount;
    for (int32_t l = levels - 1; l >= 0; --l) {
        const int32_t w = widths[l], h = heights[l];
        const std::size_t n = level_area(l);
        // Every level's solution ends at the same place, the end of the level 0 area: with an area
        // of 64, a level of 16 samples starts at 48. The finer level therefore covers the coarse
        // one, and enlarging must read from a copy.
        float* x = solution + (area - n);
        int32_t fileMode = 0;
        // Level 1 can use twice its own size, its tail of the level 0 area plus its own freed
        // slot, so it works in one piece. Level 0 has no second full-size buffer and works in
        // halves.
        if (inFiles && l < kDirectFileLevels)
            fileMode = l == 1 ? 2 : 1;
        else
            std::memcpy(rhs.get(), pyramid + level_offset(l), n * sizeof(float));

        float factor = tm20_size_factor(w, h);
        // With a single level, level 0 is also the coarsest and this factor replaces the one for
        // its size.
        if (l == levels - 1)
            factor = options->resizeMode == 1 ? 1.0f : kCoarsestFactor;
        int32_t threads = threadCount;
        // With 4 threads a height of 323 gives 80 rows each and runs on the caller's thread, while
        // 324 gives 81 and is threaded. File mode keeps its threads at any height.
        if (!inFiles && threadCount >= 2 && h / threadCount <= kRowsPerWorker)
            threads = 0;

        // Slider 100 asks for 2952450 iterations; a level of 10000 samples is held to 8 * 10000 =
        // 80000.
        const int32_t levelCap = static_cast<int32_t>(std::min<int64_t>(maxIterations,
            std::max<int64_t>(kLevelStepsFloor, kStepsPerUnknown * static_cast<int64_t>(n))));
        int32_t result = tm20(w, h, levelCap, panorama, threads, fileMode, l == 0 ? progress : nullptr,
            options->tempPath1, toleranceBase * factor, options->tempPath2, options->tempPath3, options->tempPath4,
            options->tempPath5, level_offset(l), rhs.get(), x);
        // Only failures matter here: a level that stopped at its cap still serves as the guess for
        // the next.
        if (result < 0)
            return result;
        if (l > 0) {
            const int32_t wf = widths[l - 1], hf = heights[l - 1];
            std::memcpy(coarseCopy, x, n * sizeof(float));
            tm20_enlarge(coarseCopy, w, h, solution + (area - static_cast<std::size_t>(wf) * hf), wf, hf, panorama);
        }
    }
    if (solution != pyramid)
        std::memcpy(pyramid, solution, area * sizeof(float));
    // The solve works on logarithms, and the exponential makes every finite result positive or, on
    // underflow, zero.
    for (std::size_t i = 0; i < area; ++i)
        pyramid[i] = static_cast<float>(std::exp(static_cast<double>(pyramid[i])));
    // The file that held the right-hand sides is replaced by the finished level 0, so it cannot
    // feed a second solve.
    if (inFiles)
        TM20_TRY(save_floats(options->tempPath1, pyramid, area));
    return 1;
}
