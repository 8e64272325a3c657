#pragma once

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Size.h"

#include <memory>

namespace gfx {

// An off-screen drawing of a given size in points, in the photo layout, with its origin at the
// top-left corner and y pointing down, as screens draw. Images drawn into it appear as shown (their
// orientation applied); what a redraw upright, a crop or an overlay needs.
class ImageContext {
public:
    // Null for an empty size. Pixels = points x scale, truncated.
    static std::unique_ptr<ImageContext> create(Size points, double scale = 1.0, BitmapInfo = PhotoBitmapInfo);

    BitmapContext& context() { return *context_; }
    Size size() const { return size_; }
    double scale() const { return scale_; }

    // Draws the image as shown into the rectangle (points, top-left origin).
    void drawImage(const Image&, const Rect&);
    // The drawing so far, as an image of the context's scale, orientation up.
    std::shared_ptr<Image> makeImage() const;

    // The picture as shown, redrawn into stored pixels with orientation up (the image itself when
    // it is already up); keeps the image's bitmap layout when a context can have it.
    static std::shared_ptr<Image> redrawUpright(const std::shared_ptr<Image>&);

private:
    ImageContext(std::unique_ptr<BitmapContext>, Size, double scale);

    std::unique_ptr<BitmapContext> context_;
    Size size_;
    double scale_;
};

}
