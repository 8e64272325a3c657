#pragma once

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/BitmapInfo.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/ColorSpace.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/Rect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gfx {

// Drawing into 8-bit, 4-byte pixels. Device space has its origin at the bottom-left corner of the
// bitmap and y pointing up, one unit per pixel (the first row in memory is the top one); the
// current transform maps user space into it. Shapes are anti-aliased; images are sampled at the
// nearest pixel wherever the mapping moves whole pixels onto whole pixels (quarter turns, flips,
// integer offsets and crops), so those are exact, and bilinearly otherwise.
class BitmapContext {
public:
    enum class FillRule { NonZero, EvenOdd };
    enum class LineCap { Butt, Square };

    // A zero-filled bitmap that the context owns; bytes_per_row 0 means rows of 4 x width bytes.
    // Null for an unsupported layout (see pixel_layout()) or an empty size.
    static std::unique_ptr<BitmapContext> create(int width, int height, size_t bytes_per_row = 0,
        BitmapInfo = PhotoBitmapInfo, std::shared_ptr<const ColorSpace> = ColorSpace::srgb());
    // Draws into the caller's memory, which must outlive the context.
    static std::unique_ptr<BitmapContext> create_over(uint8_t* pixels, int width, int height, size_t bytes_per_row,
        BitmapInfo = PhotoBitmapInfo, std::shared_ptr<const ColorSpace> = ColorSpace::srgb());

    int width() const { return m_layout.width; }
    int height() const { return m_layout.height; }
    size_t bytes_per_row() const { return m_layout.bytes_per_row; }
    BitmapInfo bitmap_info() const { return m_layout.bitmap_info; }
    const Image::Layout& layout() const { return m_layout; }
    const std::shared_ptr<const ColorSpace>& color_space() const { return m_color_space; }
    uint8_t* pixels() { return m_pixels; }
    const uint8_t* pixels() const { return m_pixels; }

    // The current transform, from user space to device space; each step acts on points before it.
    const AffineTransform& transform() const { return m_state.transform; }
    void translate(double x, double y) { m_state.transform = m_state.transform.translated(x, y); }
    void scale(double sx, double sy) { m_state.transform = m_state.transform.scaled(sx, sy); }
    void rotate(double radians) { m_state.transform = m_state.transform.rotated(radians); }
    void concat(const AffineTransform& t) { m_state.transform = t.concatenated(m_state.transform); }
    // Flips user space so that the origin is the top-left corner and y points down.
    void flip_to_top_left_origin();

    // Saves and restores the transform, clip, colours, line settings and alpha.
    void save();
    void restore();
    // Narrows drawing to the rectangle (for a turned rectangle, to its bounding box); a pixel is
    // inside when its centre is.
    void clip_to_rect(const Rect&);

    void set_fill_color(const Color& c) { m_state.fill = c; }
    void set_stroke_color(const Color& c) { m_state.stroke = c; }
    void set_line_width(double w) { m_state.line_width = w; }
    void set_line_cap(LineCap cap) { m_state.line_cap = cap; }
    // A further opacity applied to everything drawn.
    void set_alpha(double a) { m_state.alpha = a; }

    void fill_rect(const Rect&);
    void fill_path(const Path&, FillRule = FillRule::NonZero);
    // A straight line of the current width, cap and stroke colour.
    void stroke_line(Point from, Point to);

    // Draws the image's stored pixels into the rectangle, its top row toward the rectangle's
    // greater y (upright when user space has y up). The image's orientation is not applied.
    void draw_image(const Image&, const Rect&);
    // Draws the image as it is shown (its orientation applied) into the rectangle of a user space
    // whose y points down (see flip_to_top_left_origin), its shown top row at the rectangle's top.
    void draw_image_oriented(const Image&, const Rect&);

    // A new image holding a copy of the bitmap (orientation up, scale 1).
    std::shared_ptr<Image> make_image() const;

    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

private:
    struct State {
        AffineTransform transform;
        Rect clip; // device space
        Color fill = Color::black();
        Color stroke = Color::black();
        double line_width = 1;
        LineCap line_cap = LineCap::Butt;
        double alpha = 1;
    };
    struct PixelRange {
        int x0, x1, row0, row1; // half-open
        bool is_empty() const { return x0 >= x1 || row0 >= row1; }
    };
    struct Premultiplied {
        float r, g, b, a;
    };

    BitmapContext(uint8_t* pixels, std::vector<uint8_t> storage, const Image::Layout&, PixelLayout,
        std::shared_ptr<const ColorSpace>);

    PixelRange pixels_inside(const Rect& device_rect) const;
    void fill_device_polygons(const std::vector<std::vector<Point>>& polygons, FillRule, const Color&);
    void draw_image_mapped(const Image&, const Rect& user_rect, const AffineTransform& user_to_image);
    void blend(uint8_t* pixel, Premultiplied source) const;
    void store(uint8_t* pixel, Premultiplied value) const;
    Premultiplied load(const uint8_t* pixel) const;

    std::vector<uint8_t> m_storage;
    uint8_t* m_pixels;
    Image::Layout m_layout;
    PixelLayout m_pixel_layout;
    std::shared_ptr<const ColorSpace> m_color_space;
    State m_state;
    std::vector<State> m_saved;
};

}
