// The edits replayed on the full-resolution photo: quarter turns and flips, crop, the fit into the
// requested box, the look and the adjustments. A render works on a snapshot of the editor taken on
// the main thread when it starts, so the preview, a slider moved meanwhile and a second render never
// see each other's state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/crop_mapping.h"
#include "engine/api/effect_preset.h"
#include "platform/graphics/Image.h"

struct RenderSnapshot {
    // The chosen look; none for "Original".
    std::optional<EffectPreset> look;
    std::map<std::string, float> adjustments;
    // The turns and flips in force, in order (0 left, 1 right, 2 horizontal flip, 3 vertical flip),
    // and whether their net effect is none at all (then none is replayed).
    std::vector<int64_t> rotationCodes;
    bool turnsCancel = true;
    CropState crop;
    // The pixel-layout flags: at first the preview's, switched for the fetched photo by
    // switchLayoutFlags.
    bool shouldOffsetData = false;
    bool flipTemperature = false;
    bool tablet = false;
    bool takenWithCamera = false;
};

// The flags for a full-resolution photo: Warmth flips where the preview used the offset, and the
// offset is derived anew from the fetched photo's layout.
void switchLayoutFlags(RenderSnapshot& snapshot, const gfx::Image& fetched);

// How the render meets the requested size: Fit scales the photo into the box (its width rounded up
// to a multiple of 4) keeping its proportions, never enlarging; Exact gives that size, for the sizes
// the save offers, which carry the photo's proportions to the pixel.
enum class RenderBox { Fit, Exact };

// The size the render gives for a photo of `source` pixels (after turns and crop).
gfx::Size renderedSize(gfx::Size source, int32_t width, int32_t height, RenderBox box);

// The edited photo, upright, in the fetched photo's pixel layout; null when there is nothing to
// render. Runs on the calling thread.
std::shared_ptr<gfx::Image> renderFullResolution(const RenderSnapshot& snapshot, const gfx::Image& photo, int32_t width,
    int32_t height, RenderBox box);

// Pixel steps of the replay, over rows of 4-byte pixels.
struct PixelRows {
    std::vector<uint8_t> bytes;
    int32_t width = 0, height = 0, rowBytes = 0;
};
// A quarter turn (clockwise when `right`), into packed rows.
PixelRows quarterTurn(const PixelRows& rows, bool right);
// A mirror left to right (`horizontal`) or top to bottom, keeping the row length.
PixelRows flip(const PixelRows& rows, bool horizontal);
