#include "platform/graphics/ImageContext.h"

namespace gfx {

ImageContext::ImageContext(std::unique_ptr<BitmapContext> context, Size size, double scale)
    : m_context(std::move(context))
    , m_size(size)
    , m_scale(scale)
{
}

std::unique_ptr<ImageContext> ImageContext::create(Size points, double scale, BitmapInfo info)
{
    if (!(scale > 0))
        scale = 1.0;
    int width = static_cast<int>(points.width * scale);
    int height = static_cast<int>(points.height * scale);
    auto context = BitmapContext::create(width, height, 0, info);
    if (!context)
        return nullptr;
    context->flip_to_top_left_origin();
    context->scale(scale, scale);
    return std::unique_ptr<ImageContext>(new ImageContext(std::move(context), points, scale));
}

void ImageContext::draw_image(const Image& image, const Rect& rect)
{
    m_context->draw_image_oriented(image, rect);
}

std::shared_ptr<Image> ImageContext::make_image() const
{
    auto image = m_context->make_image();
    if (image && m_scale != 1.0)
        return image->with_orientation(ImageOrientation::Up, m_scale);
    return image;
}

std::shared_ptr<Image> ImageContext::redraw_upright(const std::shared_ptr<Image>& image)
{
    if (!image || image->orientation() == ImageOrientation::Up)
        return image;
    bool swapped = orientation_swaps_sides(image->orientation());
    int width = swapped ? image->height() : image->width();
    int height = swapped ? image->width() : image->height();
    auto context = BitmapContext::create(width, height, 0, image->bitmap_info());
    if (!context)
        context = BitmapContext::create(width, height, 0, PhotoBitmapInfo);
    if (!context)
        return nullptr;
    context->flip_to_top_left_origin();
    context->draw_image_oriented(*image, Rect(0, 0, width, height));
    return context->make_image();
}

}
