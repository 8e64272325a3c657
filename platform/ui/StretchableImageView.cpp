/*
 * Draws an image in nine pieces, a grid of three by three. Four cut lines are worked out along
 * each axis, once in the image's points and once in the view's, and each source cell is then
 * scaled onto the target cell at the same place in the grid.
 */
#include "platform/ui/StretchableImageView.h"

#include <algorithm>

#include "platform/ui/ImageDrawing.h"

namespace ui {

StretchableImageView::StretchableImageView(std::shared_ptr<const Image> image, EdgeInsets capInsets)
    : ImageView(std::move(image)), capInsets_(capInsets)
{
}

void StretchableImageView::draw(cairo_t* cr) const
{
    const auto& img = image();
    if (!img)
        return;
    auto surface = imagedrawing::surfaceForImage(img);
    if (!surface)
        return;
    Rect b = bounds();
    Size s = img->size();
    // Cuts are kept in points; k turns them into the surface's pixels.
    double k = img->scale() > 0 ? img->scale() : 1;
    // Caps larger than the image or the view shrink to fit.
    double l = std::min(capInsets_.left, s.width / 2), r = std::min(capInsets_.right, s.width / 2);
    double t = std::min(capInsets_.top, s.height / 2), bo = std::min(capInsets_.bottom, s.height / 2);
    // In a view 12 points wide, caps of 10 become 6 each, so the corners are squeezed and the
    // middle column vanishes.
    double dl = std::min(l, b.width() / 2), dr = std::min(r, b.width() / 2);
    double dt = std::min(t, b.height() / 2), db = std::min(bo, b.height() / 2);
    const double sx[4] = {0, l, s.width - r, s.width};
    const double sy[4] = {0, t, s.height - bo, s.height};
    const double dx[4] = {b.minX(), b.minX() + dl, b.maxX() - dr, b.maxX()};
    const double dy[4] = {b.minY(), b.minY() + dt, b.maxY() - db, b.maxY()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            double sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
            double w = dx[col + 1] - dx[col], h = dy[row + 1] - dy[row];
            // A zero cap leaves an empty row or column; skipping it also avoids dividing by zero
            // in the scale below.
            if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0)
                continue;
            cairo_save(cr);
            cairo_rectangle(cr, dx[col], dy[row], w, h);
            cairo_clip(cr);
            cairo_translate(cr, dx[col], dy[row]);
            // A 10-point piece at k = 2 has 20 pixels; to fill 30 points it is scaled by 1.5.
            cairo_scale(cr, w / (sw * k), h / (sh * k));
            // Each piece samples only its own pixels, so that no neighbour bleeds in at its edges.
            cairo_surface_t* piece =
                cairo_surface_create_for_rectangle(surface.get(), sx[col] * k, sy[row] * k, sw * k, sh * k);
            cairo_set_source_surface(cr, piece, 0, 0);
            // Padding repeats the edge pixels, so smoothing doesn't blend in transparency at the
            // seams.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_surface_destroy(piece);
        }
    }
}

}  // namespace ui
