#include "platform/graphics/Image.h"

#include <cstring>

namespace gfx {

Image::Storage::~Storage()
{
    if (release)
        release(pixels);
}

Image::Image(const Layout& layout, PixelLayout pixel_layout, std::shared_ptr<Storage> storage,
    ImageOrientation orientation, double scale, std::shared_ptr<const ColorSpace> color_space)
    : m_layout(layout)
    , m_pixel_layout(pixel_layout)
    , m_storage(std::move(storage))
    , m_orientation(orientation)
    , m_scale(scale > 0 ? scale : 1.0)
    , m_color_space(color_space ? std::move(color_space) : ColorSpace::srgb())
{
}

std::shared_ptr<Image> Image::create(const Layout& layout, uint8_t* pixels, ReleaseCallback release,
    ImageOrientation orientation, double scale, std::shared_ptr<const ColorSpace> color_space)
{
    auto storage = std::make_shared<Storage>();
    storage->pixels = pixels;
    storage->release = std::move(release);

    auto channels = gfx::pixel_layout(layout.bitmap_info);
    if (!pixels || !channels || layout.width <= 0 || layout.height <= 0
        || layout.bytes_per_row < 4 * static_cast<size_t>(layout.width))
        return nullptr;
    return std::shared_ptr<Image>(new Image(layout, *channels, std::move(storage), orientation, scale,
        std::move(color_space)));
}

std::shared_ptr<Image> Image::create(const Layout& layout, std::vector<uint8_t> pixels,
    ImageOrientation orientation, double scale)
{
    if (layout.height <= 0 || pixels.size() < layout.bytes_per_row * static_cast<size_t>(layout.height))
        return nullptr;
    auto* owned = new std::vector<uint8_t>(std::move(pixels));
    return create(layout, owned->data(), [owned](uint8_t*) { delete owned; }, orientation, scale);
}

std::shared_ptr<Image> Image::create_copy(const Layout& layout, const uint8_t* pixels,
    ImageOrientation orientation, double scale)
{
    if (!pixels || layout.height <= 0)
        return nullptr;
    size_t count = layout.bytes_per_row * static_cast<size_t>(layout.height);
    return create(layout, std::vector<uint8_t>(pixels, pixels + count), orientation, scale);
}

std::shared_ptr<Image> Image::with_orientation(ImageOrientation orientation, double scale) const
{
    return std::shared_ptr<Image>(new Image(m_layout, m_pixel_layout, m_storage, orientation, scale, m_color_space));
}

Size Image::size() const
{
    double w = m_layout.width / m_scale;
    double h = m_layout.height / m_scale;
    if (orientation_swaps_sides(m_orientation))
        return {h, w};
    return {w, h};
}

std::vector<uint8_t> Image::copy_pixels() const
{
    return std::vector<uint8_t>(pixels(), pixels() + byte_count());
}

}
