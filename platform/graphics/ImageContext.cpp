/*
 * Wraps a bitmap context so that callers draw in points from the top-left corner. create sizes the
 * bitmap in pixels and sets up its transform, drawImage works through that transform, and
 * makeImage hands the scale on to the result. redrawUpright goes its own way, with a temporary
 * context of one unit per pixel.
 */
#include "platform/graphics/ImageContext.h"

namespace gfx {

ImageContext::ImageContext(std::unique_ptr<BitmapContext> context, Size size, double scale)
    : context_(std::move(context)), size_(size), scale_(scale)
{
}

std::unique_ptr<ImageContext> ImageContext::create(Size points, double scale, BitmapInfo info)
{
    // Written as a negated comparison so that NaN falls back to 1 as well, along with zero and
    // negative scales.
    if (!(scale > 0))
        scale = 1.0;
    int width = static_cast<int>(points.width * scale);
    int height = static_cast<int>(points.height * scale);
    auto context = BitmapContext::create(width, height, 0, info);
    if (!context)
        return nullptr;
    context->flipToTopLeftOrigin();
    // From here on units are points: at scale 2, a 10 x 10 rectangle covers 20 x 20 pixels.
    context->scale(scale, scale);
    return std::unique_ptr<ImageContext>(new ImageContext(std::move(context), points, scale));
}

void ImageContext::drawImage(const Image& image, const Rect& rect) { context_->drawImageOriented(image, rect); }

std::shared_ptr<Image> ImageContext::makeImage() const
{
    auto image = context_->makeImage();
    if (image && scale_ != 1.0)
        return image->withOrientation(ImageOrientation::Up, scale_);
    return image;
}

std::shared_ptr<Image> ImageContext::redrawUpright(const std::shared_ptr<Image>& image)
{
    if (!image || image->orientation() == ImageOrientation::Up)
        return image;
    // The context takes the sides as shown: 4000 x 3000 stored pixels oriented Right need 3000 x
    // 4000.
    bool swapped = orientationSwapsSides(image->orientation());
    int width = swapped ? image->height() : image->width();
    int height = swapped ? image->width() : image->height();
    auto context = BitmapContext::create(width, height, 0, image->bitmapInfo());
    if (!context)
        context = BitmapContext::create(width, height, 0, PhotoBitmapInfo);
    if (!context)
        return nullptr;
    context->flipToTopLeftOrigin();
    context->drawImageOriented(*image, Rect(0, 0, width, height));
    return context->makeImage();
}

}
