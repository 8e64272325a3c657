/*
 * Redraws a picture whose stored pixels are turned or mirrored so that they lie upright, and
 * labels the result Up. fixOrientation prepares a buffer and a context over it,
 * applyUprightTransform sets the context's axes, and the drawn buffer is handed to the new image.
 */
#include "editor/fix_orientation.h"

#include <numbers>

#include "platform/graphics/BitmapContext.h"

using gfx::ImageOrientation;

namespace {

// The transform that draws the stored pixels upright into a context of the shown size.
void applyUprightTransform(gfx::BitmapContext& context, ImageOrientation o, double width, double height)
{
    constexpr double pi = std::numbers::pi;
    // Rotating about the origin swings the picture out of the context, so a translation first
    // brings it back: for Down, the corner (0, 0) lands on (width, height).
    switch (o) {
    case ImageOrientation::Down:
    case ImageOrientation::DownMirrored:
        context.translate(width, height);
        context.rotate(pi);
        break;
    case ImageOrientation::Left:
    case ImageOrientation::LeftMirrored:
        context.translate(width, 0);
        context.rotate(pi / 2);
        break;
    case ImageOrientation::Right:
    case ImageOrientation::RightMirrored:
        context.translate(0, height);
        context.rotate(-pi / 2);
        break;
    default: break;
    }
    // The mirror acts within the axes already rotated above. After a quarter turn the x axis runs
    // along the shown height, hence the shift by height for the sideways cases.
    switch (o) {
    case ImageOrientation::UpMirrored:
    case ImageOrientation::DownMirrored:
        context.translate(width, 0);
        context.scale(-1, 1);
        break;
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::RightMirrored:
        context.translate(height, 0);
        context.scale(-1, 1);
        break;
    default: break;
    }
}

}  // namespace

std::shared_ptr<const gfx::Image> fixOrientation(const std::shared_ptr<const gfx::Image>& image)
{
    if (!image || image->orientation() == ImageOrientation::Up)
        return image;
    const gfx::Size size = image->size();
    const double width = size.width;
    const double height = size.height;
    // The context draws into memory that becomes the new image's, so the picture is not copied.
    const int w = int(width);
    const int h = int(height);
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 0);
    gfx::BitmapInfo layout = image->bitmapInfo();
    auto context = gfx::BitmapContext::createOver(pixels.data(), w, h, size_t(4 * w), layout, image->colorSpace());
    // The layout variable is changed along with the context because the new image must be
    // described by the layout that was really drawn.
    if (!context) {
        layout = gfx::PhotoBitmapInfo;
        context = gfx::BitmapContext::createOver(pixels.data(), w, h, size_t(4 * w), layout, image->colorSpace());
    }
    if (!context)
        return nullptr;
    const ImageOrientation o = image->orientation();
    applyUprightTransform(*context, o, width, height);
    const bool sidesSwap = gfx::orientationSwapsSides(o);
    // For sideways pictures the rectangle has the stored proportions, since the transform has
    // already turned the axes.
    context->drawImage(*image, sidesSwap ? gfx::Rect(0, 0, height, width) : gfx::Rect(0, 0, width, height));
    // The context points into pixels, so it is let go before the buffer changes owner. Moving the
    // vector keeps its storage, and the release callback holds the shared pointer so the bytes
    // live as long as the image uses them.
    context.reset();
    auto owned = std::make_shared<std::vector<uint8_t>>(std::move(pixels));
    return gfx::Image::create(
        {w, h, size_t(4 * w), layout}, owned->data(), [owned](uint8_t*) mutable { owned.reset(); },
        gfx::ImageOrientation::Up, 1.0, image->colorSpace());
}
