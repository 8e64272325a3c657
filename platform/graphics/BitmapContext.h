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

    // A zero-filled bitmap that the context owns; bytesPerRow 0 means rows of 4 x width bytes.
    // Null for an unsupported layout (see pixelLayout()) or an empty size.
    static std::unique_ptr<BitmapContext> create(int width, int height, size_t bytesPerRow = 0,
        BitmapInfo = PhotoBitmapInfo, std::shared_ptr<const ColorSpace> = ColorSpace::srgb());
    // Draws into the caller's memory, which must outlive the context.
    static std::unique_ptr<BitmapContext> createOver(uint8_t* pixels, int width, int height, size_t bytesPerRow,
        BitmapInfo = PhotoBitmapInfo, std::shared_ptr<const ColorSpace> = ColorSpace::srgb());

    int width() const { return layout_.width; }
    int height() const { return layout_.height; }
    size_t bytesPerRow() const { return layout_.bytesPerRow; }
    BitmapInfo bitmapInfo() const { return layout_.bitmapInfo; }
    const Image::Layout& layout() const { return layout_; }
    const std::shared_ptr<const ColorSpace>& colorSpace() const { return colorSpace_; }
    uint8_t* pixels() { return pixels_; }
    const uint8_t* pixels() const { return pixels_; }

    // The current transform, from user space to device space; each step acts on points before it.
    const AffineTransform& transform() const { return state_.transform; }
    void translate(double x, double y) { state_.transform = state_.transform.translated(x, y); }
    void scale(double sx, double sy) { state_.transform = state_.transform.scaled(sx, sy); }
    void rotate(double radians) { state_.transform = state_.transform.rotated(radians); }
    void concat(const AffineTransform& t) { state_.transform = t.concatenated(state_.transform); }
    // Flips user space so that the origin is the top-left corner and y points down.
    void flipToTopLeftOrigin();

    // Saves and restores the transform, clip, colours, line settings and alpha.
    void save();
    void restore();
    // Narrows drawing to the rectangle (for a turned rectangle, to its bounding box); a pixel is
    // inside when its centre is.
    void clipToRect(const Rect&);

    void setFillColor(const Color& c) { state_.fill = c; }
    void setStrokeColor(const Color& c) { state_.stroke = c; }
    void setLineWidth(double w) { state_.lineWidth = w; }
    void setLineCap(LineCap cap) { state_.lineCap = cap; }
    // A further opacity applied to everything drawn.
    void setAlpha(double a) { state_.alpha = a; }

    void fillRect(const Rect&);
    void fillPath(const Path&, FillRule = FillRule::NonZero);
    // A straight line of the current width, cap and stroke colour.
    void strokeLine(Point from, Point to);

    // Draws the image's stored pixels into the rectangle, its top row toward the rectangle's
    // greater y (upright when user space has y up). The image's orientation is not applied.
    void drawImage(const Image&, const Rect&);
    // Draws the image as it is shown (its orientation applied) into the rectangle of a user space
    // whose y points down (see flipToTopLeftOrigin), its shown top row at the rectangle's top.
    void drawImageOriented(const Image&, const Rect&);

    // A new image holding a copy of the bitmap (orientation up, scale 1).
    std::shared_ptr<Image> makeImage() const;

    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

private:
    struct State {
        AffineTransform transform;
        Rect clip;  // device space
        Color fill = Color::black();
        Color stroke = Color::black();
        double lineWidth = 1;
        LineCap lineCap = LineCap::Butt;
        double alpha = 1;
    };
    struct PixelRange {
        int x0, x1, row0, row1;  // half-open
        bool isEmpty() const { return x0 >= x1 || row0 >= row1; }
    };
    struct Premultiplied {
        float r, g, b, a;
    };

    BitmapContext(uint8_t* pixels, std::vector<uint8_t> storage, const Image::Layout&, PixelLayout,
        std::shared_ptr<const ColorSpace>);

    PixelRange pixelsInside(const Rect& deviceRect) const;
    void fillDevicePolygons(const std::vector<std::vector<Point>>& polygons, FillRule, const Color&);
    void drawImageMapped(const Image&, const Rect& userRect, const AffineTransform& userToImage);
    void blend(uint8_t* pixel, Premultiplied source) const;
    void store(uint8_t* pixel, Premultiplied value) const;
    Premultiplied load(const uint8_t* pixel) const;

    std::vector<uint8_t> storage_;
    uint8_t* pixels_;
    Image::Layout layout_;
    PixelLayout pixelLayout_;
    std::shared_ptr<const ColorSpace> colorSpace_;
    State state_;
    std::vector<State> saved_;
};

}
