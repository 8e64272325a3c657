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
#include "engine/support/luminance.h"
#include "engine/support/scratch.h"

namespace {

constexpr int32_t kMinSide = 10;              // the gradient stage needs 10 columns and rows
constexpr int32_t kFloatFormat = 10;          // image_desc.sampleFormat of float samples
constexpr int32_t kFloatColourMode = 10;
constexpr int32_t kFloatStageMode = -1;       // the gradient stage takes level 0 as it finds it
constexpr int32_t kFloatToRgbeType = 323;
constexpr int32_t kReadErrorShift = 100;      // reader codes are lowered by this much
constexpr int32_t kReducedMeasureFloor = 512; // below this a reduced solve is not worth it
constexpr int32_t kReducedMeasure = 1024;     // the reduced copy is about this large
constexpr int32_t kMaxReducedLevels = 40;
constexpr float kFloatLuminanceFloor = 1e-9f;
constexpr int32_t kFileSolveLevels = 3;       // the conjugate-gradient solver uses files from 3 levels on
constexpr float kProgressGradientDone = 0.4f;
constexpr float kProgressSolveDone = 0.8f;
constexpr float kProgressDone = 1.0f;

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
    const uint64_t bytesPerSample = (mode == kToneMapRgbe && d.sampleFormat == kFloatFormat) ? 4 : mode == kToneMap16Bit ? 2 : 1;
    return static_cast<uint64_t>(std::max(d.inStride, 0)) * h * bytesPerSample;
}

// Input bytes as the run copies them: inBits / 8 per sample outside the RGBE case.
uint64_t copied_input_bytes(int32_t mode, const image_desc& d)
{
    if (mode == kToneMapRgbe && d.sampleFormat == 0)
        return 4 * static_cast<uint64_t>(d.width) * static_cast<uint64_t>(d.height);
    return static_cast<uint64_t>(std::max(d.inStride, 0)) * static_cast<uint64_t>(d.height) * static_cast<uint64_t>(d.inBits / 8);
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

reduced_plan plan_reduced(int32_t w, int32_t h, float slot16)
{
    int32_t halvings = 0;
    if (size_measure(w, h) > kReducedMeasure) {
        const int32_t most = static_cast<int32_t>(std::log((static_cast<float>(w) + static_cast<float>(h)) * 0.5f) / std::log(2.0));
        int32_t cw = w, ch = h;
        for (int32_t k = 0; k < most; ++k) {
            tm_halve_while_at_least(kReducedCopyMinSide, &cw, &ch);
            if (size_measure(cw, ch) <= kReducedMeasure)
                break;
            ++halvings;
        }
    }
    reduced_plan plan{};
    plan.count = std::min(halvings + (slot16 <= 0.0f ? 2 : 1), kMaxReducedLevels);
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

bool read_radiance(const optimParam& options, const image_desc& d, void* to, int32_t* code)
{
    int32_t read = lx_io_read_rgbe(d.width, d.height, options.sourceFile, static_cast<uint8_t*>(to));
    *code = read < 0 ? read - kReadErrorShift : 0;
    return read >= 0;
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
            const float* px = input + static_cast<std::size_t>(y) * d.outStride + static_cast<std::size_t>(x) * d.channels;
            float Y = std::max(px[0] * kLumaRed + px[last / 2] * kLumaGreen + px[last] * kLumaBlue, kFloatLuminanceFloor);
            float H = std::log(Y);
            plane[static_cast<std::size_t>(y) * d.width + x] = H;
            sum += H;
            lowest = std::min(lowest, H);
            highest = std::max(highest, H);
        }
    stats->meanLuminance = static_cast<float>(std::exp(sum / static_cast<float>(static_cast<int64_t>(d.width) * d.height)));
    stats->maxOverMean = std::exp(highest) / stats->meanLuminance;
    stats->minLuminance = std::exp(lowest);
}

int32_t gradient_stage(int32_t mode, const image_desc& d, const tone_settings* settings, int32_t levels,
    tm_stats* stats, const float* exponentTable, const float* linTable, const optimParam& options,
    progress_cb progress, void* input, float* output)
{
    if (static_cast<int32_t>((*settings)[16]) != 0)
        return tm_gradient_attenuation_levels(mode, &d, settings, levels, stats, exponentTable, linTable, &options,
            progress, input, output);
    return tm_gradient_attenuation(mode, &d, settings, stats, exponentTable, linTable, &options, progress, input, output);
}

// The reduced copy's gradient stage and solve. On success the reduced solution (exp(u), e x d
// floats) is at the start of `solution`; the caller owns that scratch. Returns 1 when it is there,
// 0 when a stage failed (the run goes on at full resolution), -4 without memory for the scratch.
int32_t solve_reduced(int32_t mode, const image_desc& d, const reduced_plan& plan, const tone_settings* settings,
    tm_stats* stats, const float* exponentTable, const float* linTable, int32_t threadCount, int32_t resampleType,
    const void* source, uint8_t* copy, owned_bytes& solution)
{
    const int32_t e = plan.widths[plan.count - 1], h = plan.heights[plan.count - 1];
    image_desc reduced{e, h, d.channels, 8, 8, 0, e * d.channels, 0, 0, 0};
    tm_offsets offsets{};
    uint64_t total = 0;
    const int32_t levels = tm_work_size(mode, &reduced, settings, &offsets, &total);
    owned_bytes area = allocate_bytes(total);
    if (!area)
        return -4;
    const int32_t rowSamples = mode == kToneMapRgbe ? d.channels * d.width : d.inStride;
    if (tm_resample(d.width, d.height, rowSamples, e, h, e * d.channels, d.channels, resampleType, source, copy) < 1)
        return 0;

    optimParam options{};
    options.threadCount = threadCount;
    float* plane = reinterpret_cast<float*>(area.get());
    if (gradient_stage(mode, reduced, settings, levels, stats, exponentTable, linTable, options, nullptr, copy, plane) < 0)
        return 0;
    int32_t solved;
    if ((*settings)[16] > 0.0f) {
        solved = tm20_pyramid_solve(&reduced, levels - 1, settings, &options, nullptr, plane);
    } else {
        multigrid_shape shape = multigrid_shape_of(e, h, levels);
        solved = tm_multigrid_solve(&reduced, shape.coarseWidth, shape.coarseHeight, shape.samples, offsets.out0, levels,
            settings, &options, nullptr, nullptr, plane);
    }
    if (solved < 0)
        return 0;
    solution = std::move(area);
    return 1;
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
    const float slot16 = (*settings)[16];
    const int32_t adjustment = slot16 == 0.0f ? 2 - static_cast<int32_t>((*settings)[5]) : 0;
    const int32_t levels = std::max(1, adjustment + (octaves_above_32(w) + octaves_above_32(h)) / 2);
    const int32_t gradientDepth = slot16 != 0.0f ? levels + 3 : kFixedDepthReductions;

    const uint64_t gradientSamples = tm_pyramid_samples(kGradientPyramidMinSide, gradientDepth, desc->width, desc->height);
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
    if (!input && !options->sourceFile) {
        std::printf("Input buffer is null and optimParam.sourceFile null as well\n");
        return -10;
    }
    if (!input && !has_radiance_extension(options->sourceFile)) {
        std::printf("optimParam.sourceFile is not a Radiance (.hdr) file\n");
        return -11;
    }
    const image_desc d = *desc;
    if (d.width < kMinSide || d.height < kMinSide)
        return -1;

    const int64_t w = d.width, h = d.height;
    const std::size_t area = static_cast<std::size_t>(w * h);
    const uint64_t inputSize = copied_input_bytes(mode, d);
    const int32_t stageMode = d.sampleFormat > 0 ? kFloatStageMode : mode;
    const int32_t resampleType = d.sampleFormat == kFloatFormat ? kFloatToRgbeType : d.inBits;
    const float slot16 = (*settings)[16];
    const bool inFiles = options->useTempFiles != 0;
    const bool fromFile = input == nullptr;

    if (slot16 == 1.0f)
        options->resizeMode = kResizeFull;
    tm_offsets offsets{};
    uint64_t total = 0;
    tm_work_size(mode, &d, settings, &offsets, &total);
    if (inFiles)
        total = offsets.out0;
    if (!work)
        return -400;
    uint8_t* bytes = static_cast<uint8_t*>(work);
    int32_t code = 0;

    // Radiance data for a reduced run is read once, beside the space the reduced copy needs.
    const uint8_t* radiance = nullptr;
    if (fromFile && options->resizeMode == kResizeReduced) {
        if (!inFiles && total < 2 * inputSize) {
            std::printf("work has %zu bytes allocated, which is less than twice the size of the input image %zu\n",
                static_cast<std::size_t>(total), static_cast<std::size_t>(inputSize));
            return -12;
        }
        uint8_t* at = bytes + (inFiles ? 0 : inputSize);
        if (!read_radiance(*options, d, at, &code))
            return code;
        radiance = at;
    }

    if (options->resizeMode == kResizeReduced && size_measure(w, h) <= kReducedMeasureFloor)
        options->resizeMode = kResizeFull;
    bool reducedReady = false;
    reduced_plan plan{};
    owned_bytes reducedSolution(nullptr, engine_free);
    int32_t cap = 0;
    if (options->resizeMode == kResizeReduced || options->resizeMode == kResizeReportOnly) {
        plan = plan_reduced(d.width, d.height, slot16);
        if (options->resizeMode == kResizeReportOnly) {
            int32_t size[2] = {plan.widths[plan.count - 1], plan.heights[plan.count - 1]};
            std::memcpy(work, size, sizeof size);
            return plan.count;
        }
        cap = slot16 <= 0.0f ? plan.count + 1 : plan.count;
        // The copy never lands on its own source: Radiance data read to the start of the buffer
        // keeps it, and the copy goes behind it.
        const void* source = radiance ? static_cast<const void*>(radiance) : input;
        uint8_t* copy = radiance == bytes ? bytes + (inputSize + 3) / 4 * 4 : bytes;
        int32_t reduced = solve_reduced(mode, d, plan, settings, stats, exponentTable, linTable, options->threadCount,
            resampleType, source, copy, reducedSolution);
        if (reduced < 0)
            return reduced;
        reducedReady = reduced > 0;
    }

    // The input goes to the start of the work buffer; in temporary-file mode the gradient stage
    // turns it into its float plane there row by row.
    if (!inFiles && d.sampleFormat == 0) {
        if (radiance)
            std::memcpy(bytes, radiance, inputSize);
        else if (input)
            std::memcpy(bytes, input, inputSize);
        else if (!read_radiance(*options, d, bytes, &code))
            return code;
    } else if (inFiles && radiance != bytes) {
        if (input)
            std::memcpy(bytes, input, inputSize);
        else if (!read_radiance(*options, d, bytes, &code))
            return code;
    }
    int32_t levels = tm_work_size(mode, &d, settings, &offsets, &total);
    float* floatArea = reinterpret_cast<float*>(inFiles ? bytes : bytes + offsets.out0);
    if (stageMode == kFloatStageMode && input)
        float_log_luminance(d, static_cast<const float*>(input), stats, floatArea);

    optimParam stageOptions = *options;
    int32_t stage = gradient_stage(stageMode, d, settings, levels, stats, exponentTable, linTable, stageOptions,
        progress, bytes, floatArea);
    if (stage < 0)
        return stage;

    FILE* rhsFile = nullptr;
    if (inFiles && slot16 == 0.0f) {
        rhsFile = options->tempPath1 ? std::fopen(options->tempPath1, "wb+") : nullptr;
        if (!rhsFile) {
            std::printf("can not open temporary file iofpTempPath1\n");
            return -150;
        }
        if (std::fwrite(floatArea, sizeof(float), area, rhsFile) != area) {
            std::printf("could not write to temporary file iofpTempPath1\n");
            std::fclose(rhsFile);
            return -151;
        }
    }
    report(progress, kProgressGradientDone);

    // Only the multigrid solver can start from the reduced solution; the guess pyramid must also
    // fit in front of the float area.
    optimParam solverOptions = *options;
    float* data = floatArea;
    const bool multigrid = slot16 == 0.0f;
    const bool useReduced = reducedReady && multigrid && 4 * plan.totalSamples <= offsets.out0;
    if (useReduced) {
        expand_reduced(plan, reinterpret_cast<const float*>(reducedSolution.get()), static_cast<int32_t>((*settings)[15]),
            reinterpret_cast<float*>(bytes));
        levels = std::min(levels, cap);
        data = reinterpret_cast<float*>(bytes);
    } else if (solverOptions.resizeMode == kResizeReduced) {
        solverOptions.resizeMode = kResizeFull;
    }
    reducedSolution.reset();
    if (multigrid && solverOptions.resizeMode == kResizeOneCycle) {
        // One cycle from a zero guess placed in front of the right-hand side.
        data = reinterpret_cast<float*>(bytes);
        std::memset(bytes, 0, offsets.elementCount * sizeof(float));
    }

    int32_t solved;
    if (multigrid) {
        multigrid_shape shape = multigrid_shape_of(d.width, d.height, levels);
        solved = tm_multigrid_solve(&d, shape.coarseWidth, shape.coarseHeight, shape.samples, offsets.out0, levels,
            settings, &solverOptions, rhsFile, progress, data);
    } else {
        solved = tm20_pyramid_solve(&d, levels - 1, settings, &solverOptions, progress, floatArea);
    }
    if (solved < 0)
        return solved;
    report(progress, kProgressSolveDone);

    // Colour stage: the input once more, and the new luminance beside it.
    scratch<float> luminance(inFiles ? 0 : area);
    const void* colourInput = bytes;
    if (!inFiles) {
        if (input)
            std::memcpy(bytes, input, inputSize);
        else if (!read_radiance(*options, d, bytes, &code))
            return code;
        if (!luminance)
            return -304;
        std::memcpy(luminance.get(), floatArea, area * sizeof(float));
    } else if (!multigrid && levels - 1 < kFileSolveLevels) {
        // A conjugate-gradient solve this small ran in memory and left no result file.
        std::memmove(bytes + tm3_luminance_offset(&d), floatArea, area * sizeof(float));
        if (input)
            colourInput = input;
    } else {
        FILE* result = options->tempPath1 ? std::fopen(options->tempPath1, "rb") : nullptr;
        if (!result)
            return -201;
        std::size_t got = std::fread(bytes + tm3_luminance_offset(&d), sizeof(float), area, result);
        std::fclose(result);
        if (got != area) {
            std::printf("could not read from temporary file before calc_tm3\n");
            return -202;
        }
        if (input)
            colourInput = input;
    }
    const int32_t colourMode = d.sampleFormat == kFloatFormat ? kFloatColourMode : mode;
    optimParam colourOptions = *options;
    int32_t result = calc_tm3(colourMode, &d, settings, stats, exponentTable, linTable, &colourOptions,
        d.sampleFormat == 0 ? progress : nullptr, colourInput, inFiles ? nullptr : luminance.get(),
        inFiles ? static_cast<void*>(bytes) : static_cast<void*>(floatArea));
    if (!inFiles) {
        const std::size_t outputBytes = static_cast<std::size_t>(d.outStride) * static_cast<std::size_t>(h) *
            static_cast<std::size_t>(d.outBits / 8);
        std::memmove(bytes, floatArea, outputBytes);
    }
    report(progress, kProgressDone);
    return result;
}
