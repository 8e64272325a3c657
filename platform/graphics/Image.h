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

// An immutable bitmap: 8 bits per component, 32 bits per pixel, rows of bytes_per_row bytes, top
// row first. The pixel memory belongs to the image: its release callback runs exactly once, when
// the last image sharing those pixels goes away.
class Image {
public:
    using ReleaseCallback = std::function<void(uint8_t* pixels)>;

    struct Layout {
        int width = 0;
        int height = 0;
        size_t bytes_per_row = 0;
        BitmapInfo bitmap_info = PhotoBitmapInfo;
    };

    // Null when the layout is unusable (empty, rows shorter than 4 x width, unsupported bitmap
    // information) or there are no pixels; the release callback still runs then.
    static std::shared_ptr<Image> create(const Layout&, uint8_t* pixels, ReleaseCallback release,
        ImageOrientation = ImageOrientation::Up, double scale = 1.0,
        std::shared_ptr<const ColorSpace> = ColorSpace::srgb());
    // Takes over a buffer of at least bytes_per_row x height bytes.
    static std::shared_ptr<Image> create(const Layout&, std::vector<uint8_t> pixels,
        ImageOrientation = ImageOrientation::Up, double scale = 1.0);
    // Copies bytes_per_row x height bytes from the caller's memory.
    static std::shared_ptr<Image> create_copy(const Layout&, const uint8_t* pixels,
        ImageOrientation = ImageOrientation::Up, double scale = 1.0);

    // The same pixels (shared, not copied) shown with another orientation and scale.
    std::shared_ptr<Image> with_orientation(ImageOrientation, double scale = 1.0) const;

    int width() const { return m_layout.width; }
    int height() const { return m_layout.height; }
    int bits_per_component() const { return 8; }
    int bits_per_pixel() const { return 32; }
    size_t bytes_per_row() const { return m_layout.bytes_per_row; }
    BitmapInfo bitmap_info() const { return m_layout.bitmap_info; }
    AlphaInfo alpha_info() const { return gfx::alpha_info(m_layout.bitmap_info); }
    PixelLayout pixel_layout() const { return m_pixel_layout; }
    const Layout& layout() const { return m_layout; }
    const std::shared_ptr<const ColorSpace>& color_space() const { return m_color_space; }
    ImageOrientation orientation() const { return m_orientation; }
    double scale() const { return m_scale; }

    // The displayed size in points: pixel size with the orientation applied, divided by the scale.
    Size size() const;

    const uint8_t* pixels() const { return m_storage->pixels; }
    size_t byte_count() const { return m_layout.bytes_per_row * static_cast<size_t>(m_layout.height); }
    // A copy of the decoded bytes, rows at bytes_per_row.
    std::vector<uint8_t> copy_pixels() const;

private:
    struct Storage {
        uint8_t* pixels = nullptr;
        ReleaseCallback release;
        ~Storage();
    };

    Image(const Layout&, PixelLayout, std::shared_ptr<Storage>, ImageOrientation, double scale,
        std::shared_ptr<const ColorSpace>);

    Layout m_layout;
    PixelLayout m_pixel_layout;
    std::shared_ptr<Storage> m_storage;
    ImageOrientation m_orientation;
    double m_scale;
    std::shared_ptr<const ColorSpace> m_color_space;
};

}
