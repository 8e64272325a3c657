#pragma once

#include "platform/graphics/Image.h"
#include "platform/graphics/ImageOrientation.h"
#include "platform/photos/PhotoFile.h"

#include <memory>

namespace photos {

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// A size fitted into a box keeping its shape, never enlarged; sides truncated, at least 1.
PixelSize fittedSize(PixelSize size, PixelSize box);

// The picture as shown (orientation applied, orientation Up), fitted into the box (sides as shown).
// JPEG photos are decoded at a reduced DCT scaling, PNG photos in full and halved first; the last
// step is bilinear and shrinks by less than half.
std::shared_ptr<gfx::Image> decodeUprightFitted(const PhotoFile& file, gfx::ImageOrientation orientation,
    PixelSize box);
// The same for pixels in hand.
std::shared_ptr<gfx::Image> drawUprightFitted(const gfx::Image& image, gfx::ImageOrientation orientation,
    PixelSize box);

// The full stored picture, orientation Up.
std::shared_ptr<gfx::Image> decodeFull(const PhotoFile& file);

}
