/*
 * Builds images over pixel memory whose lifetime is tied to a shared Storage. The vector and
 * copying factories both end in the first create, which checks the layout, while withOrientation
 * puts another image on the same Storage. The release callback runs in the Storage destructor,
 * once the last reference is dropped.
 */
#include "platform/graphics/Image.h"

#include <cstring>

namespace gfx {

Image::Storage::~Storage()
{
    if (release)
        release(pixels);
}

// A zero, negative or NaN scale becomes 1, so size() never divides by zero.
Image::Image(const Layout& layout, PixelLayout pixelLayout, std::shared_ptr<Storage> storage,
    ImageOrientation orientation, double scale, std::shared_ptr<const ColorSpace> colorSpace)
    : layout_(layout), pixelLayout_(pixelLayout), storage_(std::move(storage)), orientation_(orientation),
      scale_(scale > 0 ? scale : 1.0), colorSpace_(colorSpace ? std::move(colorSpace) : ColorSpace::srgb())
{
}

std::shared_ptr<Image> Image::create(const Layout& layout, uint8_t* pixels, ReleaseCallback release,
    ImageOrientation orientation, double scale, std::shared_ptr<const ColorSpace> colorSpace)
{
    // Made before the checks, so that a rejected layout still releases the pixels when this goes
    // out of scope.
    auto storage = std::make_shared<Storage>();
    storage->pixels = pixels;
    storage->release = std::move(release);

    auto channels = gfx::pixelLayout(layout.bitmapInfo);
    if (!pixels || !channels || layout.width <= 0 || layout.height <= 0 ||
        layout.bytesPerRow < 4 * static_cast<size_t>(layout.width))
        return nullptr;
    return std::shared_ptr<Image>(
        new Image(layout, *channels, std::move(storage), orientation, scale, std::move(colorSpace)));
}

std::shared_ptr<Image> Image::create(const Layout& layout, std::vector<uint8_t> pixels, ImageOrientation orientation,
    double scale)
{
    if (layout.height <= 0 || pixels.size() < layout.bytesPerRow * static_cast<size_t>(layout.height))
        return nullptr;
    // The vector lives on the heap so its buffer stays valid until the callback deletes it, which
    // frees the pixels as well.
    auto* owned = new std::vector<uint8_t>(std::move(pixels));
    return create(
        layout, owned->data(), [owned](uint8_t*) { delete owned; }, orientation, scale);
}

std::shared_ptr<Image> Image::createCopy(const Layout& layout, const uint8_t* pixels, ImageOrientation orientation,
    double scale)
{
    if (!pixels || layout.height <= 0)
        return nullptr;
    size_t count = layout.bytesPerRow * static_cast<size_t>(layout.height);
    return create(layout, std::vector<uint8_t>(pixels, pixels + count), orientation, scale);
}

std::shared_ptr<Image> Image::withOrientation(ImageOrientation orientation, double scale) const
{
    return std::shared_ptr<Image>(new Image(layout_, pixelLayout_, storage_, orientation, scale, colorSpace_));
}

Size Image::size() const
{
    double w = layout_.width / scale_;
    double h = layout_.height / scale_;
    // A 4000 x 3000 bitmap at scale 2 gives 2000 x 1500, or 1500 x 2000 when the sides swap.
    if (orientationSwapsSides(orientation_))
        return {h, w};
    return {w, h};
}

std::vector<uint8_t> Image::copyPixels() const { return std::vector<uint8_t>(pixels(), pixels() + byteCount()); }

}
