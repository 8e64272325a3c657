#pragma once

#include "platform/graphics/BitmapInfo.h"
#include "platform/graphics/ColorSpace.h"
#include "platform/graphics/ImageOrientation.h"
#include "platform/graphics/Size.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace gfx {

// An immutable bitmap: 8 bits per component, 32 bits per pixel, rows of bytesPerRow bytes, top
// row first. The pixel memory belongs to the image: its release callback runs exactly once, when
// the last image sharing those pixels goes away.
class Image {
public:
    using ReleaseCallback = std::function<void(uint8_t* pixels)>;

    struct Layout {
        int width = 0;
        int height = 0;
        size_t bytesPerRow = 0;
        BitmapInfo bitmapInfo = PhotoBitmapInfo;
    };

    // Null when the layout is unusable (empty, rows shorter than 4 x width, unsupported bitmap
    // information) or there are no pixels; the release callback still runs then.
    static std::shared_ptr<Image> create(const Layout&, uint8_t* pixels, ReleaseCallback release,
        ImageOrientation = ImageOrientation::Up, double scale = 1.0,
        std::shared_ptr<const ColorSpace> = ColorSpace::srgb());
    // Takes over a buffer of at least bytesPerRow x height bytes.
    static std::shared_ptr<Image> create(const Layout&, std::vector<uint8_t> pixels,
        ImageOrientation = ImageOrientation::Up, double scale = 1.0);
    // Copies bytesPerRow x height bytes from the caller's memory.
    static std::shared_ptr<Image> createCopy(const Layout&, const uint8_t* pixels,
        ImageOrientation = ImageOrientation::Up, double scale = 1.0);

    // The same pixels (shared, not copied) shown with another orientation and scale.
    std::shared_ptr<Image> withOrientation(ImageOrientation, double scale = 1.0) const;

    int width() const { return layout_.width; }
    int height() const { return layout_.height; }
    int bitsPerComponent() const { return 8; }
    int bitsPerPixel() const { return 32; }
    size_t bytesPerRow() const { return layout_.bytesPerRow; }
    BitmapInfo bitmapInfo() const { return layout_.bitmapInfo; }
    AlphaInfo alphaInfo() const { return gfx::alphaInfo(layout_.bitmapInfo); }
    PixelLayout pixelLayout() const { return pixelLayout_; }
    const Layout& layout() const { return layout_; }
    const std::shared_ptr<const ColorSpace>& colorSpace() const { return colorSpace_; }
    ImageOrientation orientation() const { return orientation_; }
    double scale() const { return scale_; }

    // The displayed size in points: pixel size with the orientation applied, divided by the scale.
    Size size() const;

    const uint8_t* pixels() const { return storage_->pixels; }
    size_t byteCount() const { return layout_.bytesPerRow * static_cast<size_t>(layout_.height); }
    // A copy of the decoded bytes, rows at bytesPerRow.
    std::vector<uint8_t> copyPixels() const;

private:
    struct Storage {
        uint8_t* pixels = nullptr;
        ReleaseCallback release;
        ~Storage();
    };

    Image(const Layout&, PixelLayout, std::shared_ptr<Storage>, ImageOrientation, double scale,
        std::shared_ptr<const ColorSpace>);

    Layout layout_;
    PixelLayout pixelLayout_;
    std::shared_ptr<Storage> storage_;
    ImageOrientation orientation_;
    double scale_;
    std::shared_ptr<const ColorSpace> colorSpace_;
};

}
