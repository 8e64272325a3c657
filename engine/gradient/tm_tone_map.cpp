#include "engine/gradient/tm_tone_map.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/gradient/radiance_io.h"
#include "engine/gradient/tm20_solve.h"
#include "engine/gradient/tm3_colour.h"
#include "engine/gradient/tm_gradient.h"
#include "engine/gradient/tm_multigrid.h"
#include "engine/gradient/tm_pyramid_sizes.h"
#include "engine/gradient/tm_resample.h"
#include "engine/gradient/tm_settings.h"
#include "engine/support/luminance.h"
#include "engine/support/owned_file.h"
#include "engine/support/scratch.h"
#include "engine/support/fan_out.h"
#include "engine/support/float_to_int.h"

namespace {

constexpr int32_t kMinSide = 10;      // the gradient stage needs 10 columns and rows
constexpr int32_t kFloatFormat = 10;  // image_desc.sampleFormat of float samples
constexpr int32_t kFloatColourMode = 10;
constexpr int32_t kFloatStageMode = -1;  // the gradient stage takes level 0 as it finds it
constexpr int32_t kFloatToRgbeType = 323;
constexpr int32_t kReducedMeasureFloor = 512;  // below this a reduced solve is not worth it
constexpr int32_t kReducedMeasure = 1024;      // the reduced copy is about this large
constexpr int32_t kMaxReducedLevels = 40;
constexpr int32_t kMaxSmoothingShift = 32;  // the level count meets its ends well within this shift
constexpr float kFloatLuminanceFloor = 1e-9f;
constexpr int32_t kFileSolveLevels = 3;  // the conjugate-gradient solver uses files from 3 levels on
constexpr float kProgressGradientDone = 0.4f;
constexpr float kProgressSolveDone = 0.8f;
constexpr float kProgressDone = 1.0f;
constexpr int32_t kCopyRowBytes = 65536;        // the input copy's bands are whole numbers of these
constexpr int64_t kMinCopyBandBytes = 1 << 20;  // ... and at least this large
constexpr std::size_t kCacheAlignment = 64;     // the colour cache's slots are a cache line each

// Engine memory that can be handed over and freed early.
using owned_bytes = std::unique_ptr<uint8_t, void (*)(void*)>;

owned_bytes allocate_bytes(uint64_t count)
{
    return owned_bytes(static_cast<uint8_t*>(engine_calloc(static_cast<std::size_t>(count), 1)), engine_free);
}

void report(progress_cb progress, float fraction)
{
    if (!progress)
        return;
    int reserved = 0;
    progress(&reserved, fraction);
}

// "name.hdr" or "name.HDR" (at least three characters after the last dot, all of one case).
bool has_radiance_extension(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    if (!dot || std::strlen(dot + 1) < 3)
        return false;
    return std::strncmp(dot + 1, "hdr", 3) == 0 || std::strncmp(dot + 1, "HDR", 3) == 0;
}

// The side that decides how far a reduced copy shrinks: the width of a landscape image, three
// quarters of the height otherwise.
int64_t size_measure(int64_t w, int64_t h) { return w > h ? w : 3 * h / 4; }

// Integer part (toward zero) of log2(side / 32) + 0.5.
int32_t octaves_above_32(int64_t side)
{
    return static_cast<int32_t>(std::log(static_cast<double>(side) * 0.03125) / 0.6931471805599453 + 0.5);
}

uint64_t input_bytes(int32_t mode, const image_desc& d)
{
    const uint64_t h = static_cast<uint64_t>(d.height);
    if (mode == kToneMapRgbe && d.sampleFormat == 0)
        return 4 * static_cast<uint64_t>(d.width) * h;
    const bool floats = mode == kToneMapRgbe && d.sampleFormat == kFloatFormat;
    const uint64_t bytesPerSample = floats ? 4 : mode == kToneMap16Bit ? 2 : 1;
    return static_cast<uint64_t>(std::max(d.inStride, 0)) * h * bytesPerSample;
}

// Input bytes as the run copies them: inBits / 8 per sample outside the RGBE case.
uint64_t copied_input_bytes(int32_t mode, const image_desc& d)
{
    if (mode == kToneMapRgbe && d.sampleFormat == 0)
        return 4 * static_cast<uint64_t>(d.width) * static_cast<uint64_t>(d.height);
    return static_cast<uint64_t>(std::max(d.inStride, 0)) * static_cast<uint64_t>(d.height) *
        static_cast<uint64_t>(d.inBits / 8);
}

// The solver pyramid of a multigrid run: its coarsest size and element count after L halvings.
struct multigrid_shape {
    int32_t coarseWidth, coarseHeight;
    uint64_t samples;
};

multigrid_shape multigrid_shape_of(int32_t w, int32_t h, int32_t levels)
{
    multigrid_shape shape{w, h, tm_pyramid_samples(kMultigridPyramidMinSide, levels, w, h)};
    tm_level_size(kMultigridPyramidMinSide, levels, &shape.coarseWidth, &shape.coarseHeight);
    return shape;
}

// Levels of a reduced-resolution run: level 0 is the image, each next one halves it (no limit);
// the last one is the reduced copy.
struct reduced_plan {
    int32_t count;
    int32_t widths[kMaxReducedLevels];
    int32_t heights[kMaxReducedLevels];
    uint64_t offsets[kMaxReducedLevels];  // float index of each level from the start of the work buffer
    uint64_t totalSamples;
};

reduced_plan plan_reduced(int32_t w, int32_t h, float smoothingMode)
{
    int32_t halvings = 0;
    if (size_measure(w, h) > kReducedMeasure) {
        const int32_t most =
            static_cast<int32_t>(std::log((static_cast<float>(w) + static_cast<float>(h)) * 0.5f) / std::log(2.0));
        int32_t cw = w, ch = h;
        for (int32_t k = 0; k < most; ++k) {
            tm_halve_while_at_least(kReducedCopyMinSide, &cw, &ch);
            if (size_measure(cw, ch) <= kReducedMeasure)
                break;
            ++halvings;
        }
    }
    reduced_plan plan{};
    plan.count = std::min(halvings + (smoothingMode <= 0.0f ? 2 : 1), kMaxReducedLevels);
    plan.widths[0] = w;
    plan.heights[0] = h;
    for (int32_t k = 1; k < plan.count; ++k) {
        plan.widths[k] = tm_half_up(plan.widths[k - 1]);
        plan.heights[k] = tm_half_up(plan.heights[k - 1]);
    }
    for (int32_t k = 0; k < plan.count; ++k) {
        plan.offsets[k] = plan.totalSamples;
        plan.totalSamples += static_cast<uint64_t>(plan.widths[k]) * static_cast<uint64_t>(plan.heights[k]);
    }
    return plan;
}

// Float input: the gradient stage takes level 0 as it finds it, so the log luminance and the first
// three statistics are made here.
void float_log_luminance(const image_desc& d, const float* input, tm_stats* stats, float* plane)
{
    const int32_t last = d.channels - 1;
    double sum = 0.0;
    float lowest = 1.0e9f, highest = -1.0e9f;
    for (int32_t y = 0; y < d.height; ++y)
        for (int32_t x = 0; x < d.width; ++x) {
            const float* px =
                input + static_cast<std::size_t>(y) * d.outStride + static_cast<std::size_t>(x) * d.channels;
            float Y =
                std::max(px[0] * kLumaRed + px[last / 2] * kLumaGreen + px[last] * kLumaBlue, kFloatLuminanceFloor);
            float H = std::log(Y);
            plane[static_cast<std::size_t>(y) * d.width + x] = H;
            sum += H;
            lowest = std::min(lowest, H);
            highest = std::max(highest, H);
        }
    stats->meanLuminance =
        static_cast<float>(std::exp(sum / static_cast<float>(static_cast<int64_t>(d.width) * d.height)));
    stats->maxOverMean = std::exp(highest) / stats->meanLuminance;
    stats->minLuminance = std::exp(lowest);
}

// Carries the reduced solution up the plan's levels to full resolution as the log-luminance guess
// at the start of the work buffer.
void expand_reduced(const reduced_plan& plan, const float* solution, int32_t panorama, float* work)
{
    const int32_t last = plan.count - 1;
    const std::size_t reducedArea = static_cast<std::size_t>(plan.widths[last]) * plan.heights[last];
    std::memcpy(work + plan.offsets[last], solution, reducedArea * sizeof(float));
    for (int32_t k = last; k >= 1; --k)
        tm_expand2(plan.widths[k - 1], plan.heights[k - 1], plan.widths[k], plan.heights[k], panorama,
            work + plan.offsets[k], work + plan.offsets[k - 1]);
    const std::size_t area = static_cast<std::size_t>(plan.widths[0]) * plan.heights[0];
    for (std::size_t i = 0; i < area; ++i)
        work[i] = std::log(work[i]);
}

// One run's arguments and what follows from them. Of the caller's options only resizeMode is ever
// written.
struct tm_run {
    int32_t mode;
    image_desc d;
    optimParam* options;
    const tone_settings* settings;
    tm_stats* stats;
    const float* exponentTable;
    const float* linTable;
    progress_cb progress;
    const void* input;  // none: the Radiance file options->sourceFile
    uint8_t* work;
    std::size_t area;     // pixels
    uint64_t inputSize;   // input bytes as the run copies them
    float smoothingMode;  // 0: multigrid; anything else: conjugate gradients
    bool inFiles;
    tm_offsets offsets;
    uint64_t total;
    int32_t levels;    // the solver's
    float* floatArea;  // where the gradient stage leaves the right-hand side, the solver exp(u)
};

// A reduced run: the Radiance data read ahead into the work buffer, and the reduced solution that
// can seed the full-resolution multigrid solve.
struct reduced_run {
    const uint8_t* radiance = nullptr;
    reduced_plan plan{};
    owned_bytes solution{nullptr, engine_free};
    int32_t cap = 0;  // most levels of the seeded solve
};

int32_t check_arguments(const image_desc& d, const optimParam& options, const void* input)
{
    if (!input && !options.sourceFile) {
        std::printf("Input buffer is null and optimParam.sourceFile null as well\n");
        return kTmNoInput;
    }
    if (!input && !has_radiance_extension(options.sourceFile)) {
        std::printf("optimParam.sourceFile is not a Radiance (.hdr) file\n");
        return kTmNotRadiance;
    }
    if (d.width < kMinSide || d.height < kMinSide)
        return kTmBadImage;
    return 0;
}

// The run's sizes. The slider's solver never starts from a reduced copy.
tm_run start_run(int32_t mode, const image_desc& d, optimParam* options, const tone_settings* settings, tm_stats* stats,
    const float* exponentTable, const float* linTable, progress_cb progress, const void* input)
{
    tm_run r{};
    r.mode = mode;
    r.d = d;
    r.options = options;
    r.settings = settings;
    r.stats = stats;
    r.exponentTable = exponentTable;
    r.linTable = linTable;
    r.progress = progress;
    r.input = input;
    r.area = static_cast<std::size_t>(static_cast<int64_t>(d.width) * static_cast<int64_t>(d.height));
    r.inputSize = copied_input_bytes(mode, d);
    r.smoothingMode = (*settings)[tm_slot::SmoothingMode];
    r.inFiles = options->useTempFiles != 0;
    if (r.smoothingMode == 1.0f)
        options->resizeMode = kResizeFull;
    tm_work_size(mode, &r.d, settings, &r.offsets, &r.total);
    if (r.inFiles)
        r.total = r.offsets.out0;
    return r;
}

int32_t read_radiance(const tm_run& r, uint8_t* to)
{
    const int32_t read = lx_io_read_rgbe(r.d.width, r.d.height, r.options->sourceFile, to);
    return read < 0 ? read - kTmReaderCodeShift : 0;
}

// The caller's input, or the Radiance file read afresh, at `to`. The copy goes in bands on the
// workers: one thread moves memory at about half the rate that several together reach.
int32_t copy_input(const tm_run& r, uint8_t* to)
{
    if (!r.input)
        return read_radiance(r, to);
    const auto* from = static_cast<const uint8_t*>(r.input);
    const int32_t rows = static_cast<int32_t>((r.inputSize + kCopyRowBytes - 1) / kCopyRowBytes);
    engine_over_rows(r.options->threadCount, kCopyRowBytes, rows, 1, kMinCopyBandBytes, [&](int32_t y0, int32_t y1) {
        const uint64_t first = uint64_t(y0) * kCopyRowBytes, last = std::min(r.inputSize, uint64_t(y1) * kCopyRowBytes);
        std::memcpy(to + first, from + first, last - first);
    });
    return 0;
}

// A reduced run from a file reads the Radiance data once, behind the room of the reduced copy (at
// the start of the buffer in temporary-file mode).
int32_t read_input_ahead(const tm_run& r, reduced_run& reduced)
{
    if (r.input || r.options->resizeMode != kResizeReduced)
        return 0;
    if (!r.inFiles && r.total < 2 * r.inputSize) {
        std::printf("work has %zu bytes allocated, which is less than twice the size of the input image %zu\n",
            static_cast<std::size_t>(r.total), static_cast<std::size_t>(r.inputSize));
        return kTmWorkTooSmall;
    }
    uint8_t* at = r.work + (r.inFiles ? 0 : r.inputSize);
    if (int32_t code = read_radiance(r, at); code < 0)
        return code;
    reduced.radiance = at;
    return 0;
}

// A reduced copy is worth solving only above a size measure of 512.
void settle_resize_mode(tm_run& r)
{
    if (r.options->resizeMode == kResizeReduced && size_measure(r.d.width, r.d.height) <= kReducedMeasureFloor)
        r.options->resizeMode = kResizeFull;
}

// Resize mode 9: the reduced size goes to the start of the work buffer; returns the reduced levels.
int32_t report_reduced_size(const tm_run& r)
{
    const reduced_plan plan = plan_reduced(r.d.width, r.d.height, r.smoothingMode);
    int32_t size[2] = {plan.widths[plan.count - 1], plan.heights[plan.count - 1]};
    std::memcpy(r.work, size, sizeof size);
    return plan.count;
}

int32_t gradient_stage(int32_t mode, const image_desc& d, const tone_settings* settings, int32_t levels,
    tm_stats* stats, const float* exponentTable, const float* linTable, const optimParam& options, progress_cb progress,
    void* input, float* output)
{
    // NaN takes the variable depth, for which tm_work_size sized the work (NaN != 0 there).
    if (engine_trunc<int32_t>((*settings)[tm_slot::SmoothingMode], 1) != 0)
        return tm_gradient_attenuation_levels(mode, &d, settings, levels, stats, exponentTable, linTable, &options,
            progress, input, output);
    return tm_gradient_attenuation(mode, &d, settings, stats, exponentTable, linTable, &options, progress, input,
        output);
}

// The reduced copy's gradient stage and solve, with the caller's thread count and nothing else. On
// success the reduced solution (exp(u), e x d floats) is at the start of reduced.solution. Returns
// 0 when a step failed (the run goes on at full resolution from no guess), -4 without memory for
// the scratch.
int32_t solve_reduced(const tm_run& r, const void* source, uint8_t* copy, reduced_run& reduced)
{
    const image_desc& d = r.d;
    const reduced_plan& plan = reduced.plan;
    const int32_t e = plan.widths[plan.count - 1], h = plan.heights[plan.count - 1];
    image_desc small{e, h, d.channels, 8, 8, 0, e * d.channels, 0, 0, 0};
    tm_offsets offsets{};
    uint64_t total = 0;
    const int32_t levels = tm_work_size(r.mode, &small, r.settings, &offsets, &total);
    owned_bytes area = allocate_bytes(total);
    if (!area)
        return kTmNoMemory;
    const int32_t rowSamples = r.mode == kToneMapRgbe ? d.channels * d.width : d.inStride;
    const int32_t resampleType = d.sampleFormat == kFloatFormat ? kFloatToRgbeType : d.inBits;
    if (tm_resample(d.width, d.height, rowSamples, e, h, e * d.channels, d.channels, resampleType, source, copy) < 1)
        return 0;

    optimParam options{};
    options.threadCount = r.options->threadCount;
    float* plane = reinterpret_cast<float*>(area.get());
    if (gradient_stage(r.mode, small, r.settings, levels, r.stats, r.exponentTable, r.linTable, options, nullptr, copy,
            plane) < 0)
        return 0;
    int32_t solved;
    if (r.smoothingMode > 0.0f) {
        solved = tm20_pyramid_solve(&small, levels - 1, r.settings, &options, nullptr, plane);
    } else {
        multigrid_shape shape = multigrid_shape_of(e, h, levels);
        solved = tm_multigrid_solve(&small, shape.coarseWidth, shape.coarseHeight, shape.samples, 0, levels, r.settings,
            &options, nullptr, nullptr, plane);
    }
    if (solved < 0)
        return 0;
    reduced.solution = std::move(area);
    return 1;
}

// Resize mode 1: a reduced copy of the input is solved first.
int32_t solve_reduced_copy(const tm_run& r, reduced_run& reduced)
{
    reduced.plan = plan_reduced(r.d.width, r.d.height, r.smoothingMode);
    reduced.cap = r.smoothingMode <= 0.0f ? reduced.plan.count + 1 : reduced.plan.count;
    // The copy never lands on its own source: Radiance data read to the start of the buffer
    // keeps it, and the copy goes behind it.
    const void* source = reduced.radiance ? static_cast<const void*>(reduced.radiance) : r.input;
    uint8_t* copy = reduced.radiance == r.work ? r.work + (r.inputSize + 3) / 4 * 4 : r.work;
    return solve_reduced(r, source, copy, reduced);
}

// The input goes to the start of the work buffer; in temporary-file mode the gradient stage turns
// it into its float plane there row by row, and float input is read where the caller keeps it.
int32_t copy_input_to_work(const tm_run& r, const reduced_run& reduced)
{
    if (!r.inFiles && r.d.sampleFormat == 0 && reduced.radiance) {
        std::memcpy(r.work, reduced.radiance, r.inputSize);
        return 0;
    }
    const bool wanted = r.inFiles ? reduced.radiance != r.work : r.d.sampleFormat == 0;
    return wanted ? copy_input(r, r.work) : 0;
}

int32_t write_rhs_file(const tm_run& r, owned_file& file)
{
    file = open_owned(r.options->tempPath1, "wb+");
    if (!file) {
        std::printf("can not open temporary file iofpTempPath1\n");
        return kTmRhsFileOpen;
    }
    if (std::fwrite(r.floatArea, sizeof(float), r.area, file.get()) != r.area) {
        std::printf("could not write to temporary file iofpTempPath1\n");
        file.reset();
        return kTmRhsFileWrite;
    }
    return 0;
}

// The full-resolution gradient stage into the float area. In temporary-file mode a multigrid run's
// right-hand side also goes to its file, which the solver takes over.
int32_t gradient(tm_run& r, owned_file& rhsFile)
{
    r.levels = tm_work_size(r.mode, &r.d, r.settings, &r.offsets, &r.total);
    r.floatArea = reinterpret_cast<float*>(r.inFiles ? r.work : r.work + r.offsets.out0);
    const int32_t stageMode = r.d.sampleFormat > 0 ? kFloatStageMode : r.mode;
    if (stageMode == kFloatStageMode && r.input)
        float_log_luminance(r.d, static_cast<const float*>(r.input), r.stats, r.floatArea);

    optimParam stageOptions = *r.options;
    const int32_t stage = gradient_stage(stageMode, r.d, r.settings, r.levels, r.stats, r.exponentTable, r.linTable,
        stageOptions, r.progress, r.work, r.floatArea);
    if (stage < 0)
        return stage;
    if (r.inFiles && r.smoothingMode == 0.0f)
        return write_rhs_file(r, rhsFile);
    return 0;
}

// The Poisson solve, leaving exp(u) in the float area. The multigrid solver keeps its solution
// pyramid in front of the float area, where the gradient stage's copy of its input is no longer
// needed. Only the multigrid solver can start from the reduced solution, and only when the guess
// pyramid fits in front of the float area; resize mode 100 starts it from a zero guess there.
int32_t solve(tm_run& r, reduced_run& reduced, owned_file rhsFile)
{
    optimParam solverOptions = *r.options;
    float* data = reinterpret_cast<float*>(r.work);
    const bool multigrid = r.smoothingMode == 0.0f;
    if (reduced.solution && multigrid && 4 * reduced.plan.totalSamples <= r.offsets.out0) {
        expand_reduced(reduced.plan, reinterpret_cast<const float*>(reduced.solution.get()),
            engine_trunc<int32_t>((*r.settings)[tm_slot::IsPano360]), data);
        r.levels = std::min(r.levels, reduced.cap);
    } else if (solverOptions.resizeMode == kResizeReduced) {
        solverOptions.resizeMode = kResizeFull;
    }
    reduced.solution.reset();
    if (multigrid && solverOptions.resizeMode == kResizeOneCycle)
        std::memset(r.work, 0, r.offsets.elementCount * sizeof(float));

    if (!multigrid)
        return tm20_pyramid_solve(&r.d, r.levels - 1, r.settings, &solverOptions, r.progress, r.floatArea);
    multigrid_shape shape = multigrid_shape_of(r.d.width, r.d.height, r.levels);
    return tm_multigrid_solve(&r.d, shape.coarseWidth, shape.coarseHeight, shape.samples, r.offsets.out0, r.levels,
        r.settings, &solverOptions, std::move(rhsFile), r.progress, data);
}

// Temporary-file mode: the solver's result comes back from its file to where the colour stage
// looks for the luminance.
int32_t read_solver_result(const tm_run& r)
{
    owned_file result = open_owned(r.options->tempPath1, "rb");
    if (!result)
        return kTmResultFileOpen;
    const std::size_t got = std::fread(r.work + tm3_luminance_offset(&r.d), sizeof(float), r.area, result.get());
    result.reset();
    if (got != r.area) {
        std::printf("could not read from temporary file before calc_tm3\n");
        return kTmResultFileRead;
    }
    return 0;
}

// The colour stage: the input once more and the new luminance beside it, the output at the start of
// the work buffer. The caller's input is read where it is and the luminance where the solver left
// it when the output ends before the luminance starts; otherwise the input is copied to the start
// of the work buffer, the luminance beside it, and the output written over the float area is moved.
int32_t colour(const tm_run& r)
{
    const std::size_t outputBytes = static_cast<std::size_t>(r.d.outStride) * static_cast<std::size_t>(r.d.height) *
        static_cast<std::size_t>(r.d.outBits / 8);
    const bool direct = !r.inFiles && r.input && outputBytes <= r.offsets.out0;
    scratch<float> luminance(r.inFiles || direct ? 0 : r.area);
    const void* colourInput = r.work;
    uint8_t* cacheRoom = nullptr;
    std::size_t cacheBytes = 0;
    if (direct) {
        colourInput = r.input;
        // Only the output's room and the luminance are used from here on, and the colour cache
        // behind the output where it fits, in pages the solver has already brought in: the other
        // pages of the solver's pyramids go back to the system before the colour stage.
        uint8_t* luminanceEnd = reinterpret_cast<uint8_t*>(r.floatArea + r.area);
        const uintptr_t outputEnd = reinterpret_cast<uintptr_t>(r.work + outputBytes);
        const std::size_t roomStart =
            outputBytes + static_cast<std::size_t>((kCacheAlignment - outputEnd % kCacheAlignment) % kCacheAlignment);
        if (roomStart + tm3_colour_cache_bytes(&r.d) <= r.offsets.out0) {
            cacheRoom = r.work + roomStart;
            cacheBytes = tm3_colour_cache_bytes(&r.d);
        }
        const std::size_t deadStart = cacheRoom ? roomStart + cacheBytes : outputBytes;
        engine_release(r.work + deadStart, r.offsets.out0 - deadStart);
        engine_release(luminanceEnd,
            static_cast<std::size_t>(r.total) - static_cast<std::size_t>(luminanceEnd - r.work));
    } else if (!r.inFiles) {
        if (int32_t code = copy_input(r, r.work); code < 0)
            return code;
        if (!luminance)
            return kTmNoLuminanceCopy;
        std::memcpy(luminance.get(), r.floatArea, r.area * sizeof(float));
    } else if (r.smoothingMode != 0.0f && r.levels - 1 < kFileSolveLevels) {
        // A conjugate-gradient solve this small ran in memory and left no result file.
        std::memmove(r.work + tm3_luminance_offset(&r.d), r.floatArea, r.area * sizeof(float));
        if (r.input)
            colourInput = r.input;
    } else {
        if (int32_t code = read_solver_result(r); code < 0)
            return code;
        if (r.input)
            colourInput = r.input;
    }

    const int32_t colourMode = r.d.sampleFormat == kFloatFormat ? kFloatColourMode : r.mode;
    optimParam colourOptions = *r.options;
    float* colourLuminance = direct ? r.floatArea : r.inFiles ? nullptr : luminance.get();
    const bool atStart = r.inFiles || direct;
    const int32_t result = calc_tm3(colourMode, &r.d, r.settings, r.stats, r.exponentTable, r.linTable, &colourOptions,
        r.d.sampleFormat == 0 ? r.progress : nullptr, colourInput, colourLuminance,
        atStart ? static_cast<void*>(r.work) : static_cast<void*>(r.floatArea), cacheRoom, cacheBytes);
    if (!atStart)
        std::memmove(r.work, r.floatArea, outputBytes);
    report(r.progress, kProgressDone);
    return result;
}

}  // namespace

int32_t tm_work_size(int32_t mode, const image_desc* desc, const tone_settings* settings, tm_offsets* offsets,
    uint64_t* total)
{
    const int64_t w = desc->width, h = desc->height;
    if (w < 1 || h < 1) {
        if (offsets)
            *offsets = {0, 0};
        if (total)
            *total = 0;
        return 1;
    }
    const float smoothingMode = (*settings)[tm_slot::SmoothingMode];
    // The word form is 0 to 4; any other value is held where the level count stays within the
    // deepest pyramid a side of 2^31 has, so that the work stays in proportion to the picture.
    const int32_t smoothing =
        std::clamp(engine_trunc<int32_t>((*settings)[tm_slot::Smoothing]), -kMaxSmoothingShift, kMaxSmoothingShift);
    const int32_t adjustment = smoothingMode == 0.0f ? 2 - smoothing : 0;
    const int32_t levels = std::max(1, adjustment + (octaves_above_32(w) + octaves_above_32(h)) / 2);
    const int32_t gradientDepth = smoothingMode != 0.0f ? levels + 3 : kFixedDepthReductions;

    const uint64_t gradientSamples =
        tm_pyramid_samples(kGradientPyramidMinSide, gradientDepth, desc->width, desc->height);
    const uint64_t solverSamples = tm_pyramid_samples(kMultigridPyramidMinSide, levels, desc->width, desc->height);
    const uint64_t pyramidBytes = 4 * std::max(gradientSamples, solverSamples);
    const uint64_t out0 = std::max(pyramidBytes, input_bytes(mode, *desc));
    const uint64_t outputBytes = static_cast<uint64_t>(std::max(desc->inStride, 0)) * static_cast<uint64_t>(h) *
        static_cast<uint64_t>(std::max(desc->outBits / 8, 0));
    if (total)
        *total = out0 + std::max(pyramidBytes, outputBytes);
    if (offsets)
        *offsets = {out0, solverSamples};

    const int32_t log2w = std::bit_width(static_cast<uint64_t>(w)) - 1;
    const int32_t log2h = std::bit_width(static_cast<uint64_t>(h)) - 1;
    return std::max(1, std::min({levels, log2w - 1, log2h - 1}));
}

int32_t tm_tone_map(int32_t mode, const image_desc* desc, optimParam* options, const tone_settings* settings,
    tm_stats* stats, const float* exponentTable, const float* linTable, progress_cb progress, const void* input,
    void* work)
{
    int32_t code = check_arguments(*desc, *options, input);
    if (code < 0)
        return code;
    tm_run r = start_run(mode, *desc, options, settings, stats, exponentTable, linTable, progress, input);
    if (!work)
        return kTmNoWork;
    r.work = static_cast<uint8_t*>(work);
    // Nearly every page of the work buffer is written; fresh ones are faulted in first on the
    // workers, a huge page each, rather than by the stages' bands, which fault into the same huge
    // pages and wait for each other.
    if (!r.inFiles) {
        const engine_range whole{r.work, static_cast<std::size_t>(r.total)};
        engine_populate(&whole, 1, options->threadCount);
    }

    reduced_run reduced;
    if ((code = read_input_ahead(r, reduced)) < 0)
        return code;
    settle_resize_mode(r);
    if (options->resizeMode == kResizeReportOnly)
        return report_reduced_size(r);
    if (options->resizeMode == kResizeReduced && (code = solve_reduced_copy(r, reduced)) < 0)
        return code;
    if ((code = copy_input_to_work(r, reduced)) < 0)
        return code;

    owned_file rhsFile;
    if ((code = gradient(r, rhsFile)) < 0)
        return code;
    report(progress, kProgressGradientDone);
    if ((code = solve(r, reduced, std::move(rhsFile))) < 0)
        return code;
    report(progress, kProgressSolveDone);
    return colour(r);
}
