// The size arithmetic of the editor's previews and thumbnails, free of any screen.
#pragma once

#include <cstdint>

#include "platform/graphics/BitmapInfo.h"
#include "platform/graphics/Size.h"

// The source scaled to fit inside the box, never enlarged, in whole numbers. The ratio and the
// products are single precision, so 3000 x 4000 into 1616 x 1080 gives 810 x 1080.
gfx::Size proportionalSize(gfx::Size source, gfx::Size box);

// 4 x width rounded up to the next multiple of 16: the row length of a preview made at open.
int32_t previewRowBytes(int32_t width);
// The value rounded up to the next multiple of 4.
int32_t roundUpToMultipleOf4(int32_t value);

// Whether the engine takes a buffer from its second byte: on a tablet, for a photo not taken with
// the camera whose pixel layout has no byte-order flag.
bool needsOneByteOffset(bool tablet, gfx::BitmapInfo sourceLayout, bool takenWithCamera);
