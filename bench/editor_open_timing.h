// The engine's work of opening a photo in the editor, step by step, done with the editor's own
// functions in the order the screen's load calls them: the preview resized from the document
// (InitPreview), the thumbnail square cut and the looks' thumbnails rendered (InitEffectsThumbnails,
// through editor/look_thumbnails), then "Balanced" rendered on the preview as the start look
// (ApplyEffect's copy). bench/peer_round open and bench/editor_open_timing both report it.
#pragma once

#include <cstdint>
#include <ctime>
#include <utility>
#include <vector>

#include "editor/AdjustmentsViewController.h"
#include "editor/ImageDocument.h"
#include "editor/look_thumbnails.h"
#include "editor/pixel_pipeline.h"
#include "editor/preview_geometry.h"
#include "engine/api/looks.h"
#include "engine/api/pixel_utils.h"
#include "stopwatch.h"

// What the editor's screen settles for a document: the preview's size, the thumbnails' fitted
// size, whether the engine takes its buffers from the second byte, and the looks.
struct opening_plan {
    int32_t previewWidth = 0, previewHeight = 0;
    int32_t fittedWidth = 0, fittedHeight = 0;
    bool offset = false;
    std::vector<EffectPreset> looks;
};

// For a preview of the given size, as InitEffectsThumbnails fits it into its 450 x 450 box.
inline opening_plan opening_plan_for(int32_t previewWidth, int32_t previewHeight, bool offset,
    std::vector<EffectPreset> looks)
{
    opening_plan plan;
    plan.previewWidth = previewWidth;
    plan.previewHeight = previewHeight;
    const gfx::Size fitted = proportionalSize({double(previewWidth), double(previewHeight)}, {450, 450});
    plan.fittedWidth = int32_t(fitted.width);
    plan.fittedHeight = int32_t(fitted.height);
    plan.offset = offset;
    plan.looks = std::move(looks);
    return plan;
}

// What an editor whose screen has loaded with the document settled.
inline opening_plan opening_plan_of(const AdjustmentsViewController& editor)
{
    return opening_plan_for(editor.previewWidth, editor.previewHeight, editor.shouldOffsetData, editor.effectPresets);
}

struct opening_parts {
    double preview = 0;     // the document resized to the preview
    double square = 0;      // the thumbnail square resized and cut from the preview
    double thumbnails = 0;  // every look's thumbnail rendered
    double startLook = 0;   // "Balanced" rendered on the preview
    double cpu = 0;         // CPU seconds of the process over all four, every thread's: load changes it little
    double total() const { return preview + square + thumbnails + startLook; }
};

inline double process_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

inline opening_parts time_opening(const ImageDocument& document, const opening_plan& plan)
{
    opening_parts parts;
    const double cpuAtStart = process_cpu_seconds();
    const int32_t rowBytes = previewRowBytes(plan.previewWidth);
    std::vector<uint8_t> preview(size_t(plan.previewHeight) * size_t(rowBytes), 0);
    parts.preview = secondsOf([&] {
        image_resize_bilinear(roundUpToMultipleOf4(document.width), document.height,
            int32_t(document.image->bytesPerRow()), plan.previewWidth, plan.previewHeight, rowBytes, 4, 8,
            document.imageData.data(), preview.data());
    });
    ThumbnailSquare square;
    parts.square = secondsOf([&] {
        square = thumbnailSquare(preview.data(), plan.previewWidth, plan.previewHeight, rowBytes, plan.fittedWidth,
            plan.fittedHeight);
    });
    parts.thumbnails = secondsOf([&] { lookThumbnailPixels(plan.looks, square, plan.offset); });
    parts.startLook = secondsOf([&] {
        toneMappedCopy(&plan.looks[kBalancedLook], plan.offset, preview, plan.previewWidth, plan.previewHeight,
            rowBytes);
    });
    parts.cpu = process_cpu_seconds() - cpuAtStart;
    return parts;
}

// Medians of each part (and of the totals) over `rounds` rounds after one warm-up round.
inline opening_parts median_opening(const ImageDocument& document, const opening_plan& plan, int rounds,
    double* medianTotal)
{
    time_opening(document, plan);
    std::vector<double> preview, square, thumbnails, startLook, cpu, totals;
    for (int r = 0; r < rounds; ++r) {
        const opening_parts p = time_opening(document, plan);
        preview.push_back(p.preview);
        square.push_back(p.square);
        thumbnails.push_back(p.thumbnails);
        startLook.push_back(p.startLook);
        cpu.push_back(p.cpu);
        totals.push_back(p.total());
    }
    *medianTotal = median(totals);
    return {median(preview), median(square), median(thumbnails), median(startLook), median(cpu)};
}
