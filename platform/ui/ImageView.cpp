/*
 * Draws one image inside a view, placed by a content mode. imageRect works out the placement from
 * the bounds, the image's size and the mode, and draw paints there, clipped to the bounds.
 * Changing the image or the mode asks for a redraw. The registration at the end lets interface
 * files set both by name.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>

#include "platform/ui/ImageDrawing.h"
#include "platform/ui/InterfaceRegistry.h"

namespace ui {

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(std::shared_ptr<const Image> image) : ImageView(Rect{})
{
    // The view takes the image's size; a null image leaves an empty frame.
    if (image)
        setFrame(Rect({0, 0}, image->size()));
    image_ = std::move(image);
}

void ImageView::setImage(std::shared_ptr<const Image> image)
{
    // Compares pointers, not pixels, so setting the same object again costs no redraw.
    if (image == image_)
        return;
    image_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setContentMode(ContentMode mode)
{
    mode_ = mode;
    setNeedsDisplay();
}

Rect ImageView::imageRect() const
{
    Rect b = bounds();
    if (!image_)
        return b;
    Size s = image_->size();
    if (s.width <= 0 || s.height <= 0)
        return b;
    switch (mode_) {
    case ContentMode::ScaleToFill: return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        double sx = b.width() / s.width, sy = b.height() / s.height;
        // The smaller scale fits and the larger fills. A 100 x 50 image in 200 x 200 has scales 2
        // and 4: fitting gives 200 x 100 at y = 50, filling gives 400 x 200 at x = -100.
        double k = mode_ == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        double w = s.width * k, h = s.height * k;
        return Rect(b.minX() + (b.width() - w) / 2, b.minY() + (b.height() - h) / 2, w, h);
    }
    case ContentMode::Center:
        return Rect(b.minX() + (b.width() - s.width) / 2, b.minY() + (b.height() - s.height) / 2, s.width, s.height);
    case ContentMode::Left: return Rect(b.minX(), b.minY() + (b.height() - s.height) / 2, s.width, s.height);
    }
    return b;
}

Size ImageView::intrinsicContentSize() const { return image_ ? image_->size() : Size{-1, -1}; }

void ImageView::draw(cairo_t* cr) const
{
    if (!image_)
        return;
    cairo_save(cr);
    Rect b = bounds();
    // Filling, or an image larger than the view at its own size, reaches beyond the bounds, so the
    // clip cuts it off.
    cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
    cairo_clip(cr);
    imagedrawing::drawImage(cr, image_, imageRect());
    cairo_restore(cr);
}

UI_REGISTER_VIEW(ImageView, View)
{
    type.property("image", [](ImageView& v, const InterfaceValue& value) { v.setImage(value.image()); });
    type.property("contentMode", [](ImageView& v, const InterfaceValue& value) {
        v.setContentMode(value.named<ContentMode>("content mode",
            {{"scaleToFill", ContentMode::ScaleToFill}, {"aspectFit", ContentMode::ScaleAspectFit},
                {"aspectFill", ContentMode::ScaleAspectFill}, {"center", ContentMode::Center},
                {"left", ContentMode::Left}}));
    });
}

}  // namespace ui
