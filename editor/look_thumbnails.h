// The pixels of the look thumbnails: one square cut from the preview, a copy of it per look, and
// the copies of the tone-mapped looks rendered at the same time, the processors shared between them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/api/effect_preset.h"

// side x side 4-byte pixels, rows back to back.
struct ThumbnailSquare {
    std::vector<uint8_t> pixels;
    int32_t side = 0;
};

// The preview (width x height pixels, rows of rowBytes) resized to fittedWidth x fittedHeight and
// cut to the square at its top left.
ThumbnailSquare thumbnailSquare(const uint8_t* preview, int32_t width, int32_t height, int32_t rowBytes,
    int32_t fittedWidth, int32_t fittedHeight);

// Whether a look's thumbnail goes through the tone mapper; the others show the square as it is.
bool rendersWithToneMapper(int64_t method);

// One thread's share of the thumbnails: the looks it renders, one after another in this order,
// each on `threads` threads.
struct ThumbnailRender {
    std::vector<size_t> looks;
    int32_t threads = 1;
};

// The tone-mapped looks spread over threads of their own, `processors` shared between them by
// each one's cost (every render gets at least one): each gradient-domain look alone, the
// local-contrast looks one after another on one thread, since the engine holds those runs one
// after the other anyway. The costliest first.
std::vector<ThumbnailRender> thumbnailRenders(const std::vector<EffectPreset>& looks, int32_t processors);

// One thumbnail per look, in look order. A tone-mapped look is rendered on a copy of the square
// through the one-byte offset when `offset` is set: the engine then reads and writes from the
// second byte on, and the copy is one byte longer. The renders run as thumbnailRenders shares them
// out (processors 0 or less: as many as the process may run on), all finished when this returns.
std::vector<std::vector<uint8_t>> lookThumbnailPixels(const std::vector<EffectPreset>& looks,
    const ThumbnailSquare& square, bool offset, int32_t processors = 0);
