/*
 * Draws a popover's frame in two parts: a stretchable panel image as a subview, and a triangular
 * arrow painted by the view itself. layoutSubviews leaves a strip of arrowHeight() free on the
 * arrow's side and draw fills a triangle into it, so both must agree on direction and height. A
 * new offset or direction is passed to the base class and then asks for a redraw.
 */
#include "examples/showcase/ShowcasePopoverBackgroundView.h"

#include <algorithm>

#include "platform/ui/ImageDrawing.h"
#include "platform/ui/Renderer.h"

namespace ui::showcase {

namespace {

const Color panelTop = Color::grey(0.27), panelBottom = Color::grey(0.12), edge = Color::grey(0.45);

// A 48-point rounded panel with a soft gradient; its 16-point corners stay sharp when stretched.
std::shared_ptr<const Image> panelImage()
{
    // Painted once, on the first call, and shared by the views made afterwards.
    static std::shared_ptr<const Image> image = [] {
        auto surface = adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48));
        cairo_t* cr = cairo_create(surface.get());
        // The half-point inset puts the one-point stroke on whole pixels: centred on 0.5, it
        // covers 0 to 1. The radius of 12 stays inside the 16-point insets used for stretching.
        renderer::roundedRectPath(cr, Rect(0.5, 0.5, 47, 47), 12);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 48);
        cairo_pattern_add_color_stop_rgb(g, 0, panelTop.red(), panelTop.green(), panelTop.blue());
        cairo_pattern_add_color_stop_rgb(g, 1, panelBottom.red(), panelBottom.green(), panelBottom.blue());
        cairo_set_source(cr, g);
        // The path is kept after the fill because the stroke below draws the edge along it.
        cairo_fill_preserve(cr);
        // The context took its own reference in cairo_set_source, so this gives up only the local
        // one.
        cairo_pattern_destroy(g);
        renderer::setSource(cr, edge);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_destroy(cr);
        // Cairo may hold back drawing; the flush completes it before the surface is turned into an
        // image.
        cairo_surface_flush(surface.get());
        return std::shared_ptr<const Image>(imagedrawing::imageFromSurface(surface.get(), 1));
    }();
    return image;
}

}  // namespace

ShowcasePopoverBackgroundView::ShowcasePopoverBackgroundView(Rect frame) : PopoverBackgroundView(frame)
{
    // Insets of 16 on each side of the 48-point image leave a 16-point middle to stretch.
    panel_ = StretchableImageView::create(panelImage(), EdgeInsets{16, 16, 16, 16});
    addSubview(panel_);
}

void ShowcasePopoverBackgroundView::setArrowOffset(double offset)
{
    PopoverBackgroundView::setArrowOffset(offset);
    setNeedsDisplay();
}

void ShowcasePopoverBackgroundView::setArrowDirection(PopoverArrowDirection direction)
{
    PopoverBackgroundView::setArrowDirection(direction);
    setNeedsDisplay();
}

void ShowcasePopoverBackgroundView::layoutSubviews()
{
    // With an arrow height of 12, a 240 by 122 view with its arrow up gets a panel at y 12, 240 by
    // 110.
    double w = frame().width(), h = frame().height(), a = arrowHeight();
    Rect r(0, 0, w, h);
    switch (arrowDirection()) {
    case PopoverArrowDirectionUp: r = Rect(0, a, w, h - a); break;
    case PopoverArrowDirectionDown: r = Rect(0, 0, w, h - a); break;
    case PopoverArrowDirectionLeft: r = Rect(a, 0, w - a, h); break;
    case PopoverArrowDirectionRight: r = Rect(0, 0, w - a, h); break;
    default: break;
    }
    panel_->setFrame(r);
}

void ShowcasePopoverBackgroundView::draw(cairo_t* cr) const
{
    double w = frame().width(), h = frame().height(), a = arrowHeight(), half = arrowBase() / 2;
    double off = arrowOffset();
    // The arrow's base tucks one point under the panel so that no seam shows.
    switch (arrowDirection()) {
    case PopoverArrowDirectionUp: {
        // Keeps the arrow's base clear of the 12-point corners. With half at 12 and w at 240, x
        // stays within 24 to 216, so an offset of 150 gives 216, not 270. The inner max matters in
        // a narrow view: std::clamp needs its lower bound not above the upper, and at w 40 the
        // upper would be 16.
        double x = std::clamp(w / 2 + off, half + 12, std::max(half + 12, w - half - 12));
        cairo_move_to(cr, x - half, a + 1);
        cairo_line_to(cr, x, 0);
        cairo_line_to(cr, x + half, a + 1);
        break;
    }
    case PopoverArrowDirectionDown: {
        double x = std::clamp(w / 2 + off, half + 12, std::max(half + 12, w - half - 12));
        cairo_move_to(cr, x - half, h - a - 1);
        cairo_line_to(cr, x, h);
        cairo_line_to(cr, x + half, h - a - 1);
        break;
    }
    case PopoverArrowDirectionLeft: {
        double y = std::clamp(h / 2 + off, half + 12, std::max(half + 12, h - half - 12));
        cairo_move_to(cr, a + 1, y - half);
        cairo_line_to(cr, 0, y);
        cairo_line_to(cr, a + 1, y + half);
        break;
    }
    case PopoverArrowDirectionRight: {
        double y = std::clamp(h / 2 + off, half + 12, std::max(half + 12, h - half - 12));
        cairo_move_to(cr, w - a - 1, y - half);
        cairo_line_to(cr, w, y);
        cairo_line_to(cr, w - a - 1, y + half);
        break;
    }
    // Without one of the four directions there is no path to fill, and layoutSubviews gives the
    // panel the full frame.
    default: return;
    }
    cairo_close_path(cr);
    // The panel's gradient ends in panelBottom at its lower edge, so a downward arrow takes that
    // colour to blend in; the other three take panelTop.
    renderer::setSource(cr, arrowDirection() == PopoverArrowDirectionDown ? panelBottom : panelTop);
    cairo_fill(cr);
}

}  // namespace ui::showcase
