#include "platform/ui/StandardPopoverBackgroundView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Renderer.h"

namespace ui {

void StandardPopoverBackgroundView::draw(cairo_t* cr) const {
    Rect b(0, 0, frame().width(), frame().height());
    double a = arrowHeight(), half = arrowBase() / 2;
    PopoverArrowDirection d = arrowDirection();
    Rect panel = b;
    if (d == PopoverArrowDirectionUp) panel = Rect(0, a, b.width(), b.height() - a);
    else if (d == PopoverArrowDirectionDown) panel = Rect(0, 0, b.width(), b.height() - a);
    else if (d == PopoverArrowDirectionLeft) panel = Rect(a, 0, b.width() - a, b.height());
    else if (d == PopoverArrowDirectionRight) panel = Rect(0, 0, b.width() - a, b.height());
    renderer::roundedRectPath(cr, panel, cornerRadius);
    // The arrow's tip sits on the frame's edge, its base on the panel's.
    double off = arrowOffset();
    if (d == PopoverArrowDirectionUp || d == PopoverArrowDirectionDown) {
        double x = std::clamp(b.width() / 2 + off, cornerRadius + half, b.width() - cornerRadius - half);
        double base = d == PopoverArrowDirectionUp ? a : b.height() - a, tip = d == PopoverArrowDirectionUp ? 0 : b.height();
        cairo_move_to(cr, x - half, base);
        cairo_line_to(cr, x, tip);
        cairo_line_to(cr, x + half, base);
        cairo_close_path(cr);
    } else if (d == PopoverArrowDirectionLeft || d == PopoverArrowDirectionRight) {
        double y = std::clamp(b.height() / 2 + off, cornerRadius + half, b.height() - cornerRadius - half);
        double base = d == PopoverArrowDirectionLeft ? a : b.width() - a, tip = d == PopoverArrowDirectionLeft ? 0 : b.width();
        cairo_move_to(cr, base, y - half);
        cairo_line_to(cr, tip, y);
        cairo_line_to(cr, base, y + half);
        cairo_close_path(cr);
    }
    renderer::setSource(cr, Color::white());
    cairo_fill(cr);
}

}  // namespace ui
