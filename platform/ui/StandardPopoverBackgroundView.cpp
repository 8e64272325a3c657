/*
 * Draws a white rounded panel with an arrow on one side. outline() builds the shape from the
 * current frame and arrow settings, and both the layer's shadow and the fill use it, so the two
 * follow the same edge.
 */
#include "platform/ui/StandardPopoverBackgroundView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Renderer.h"

namespace ui {

Path StandardPopoverBackgroundView::outline() const
{
    // The frame's size at origin zero, as the path is in the view's own coordinates.
    Rect b(0, 0, frame().width(), frame().height());
    double a = arrowHeight(), half = arrowBase() / 2;
    PopoverArrowDirection d = arrowDirection();
    // The panel gives up the arrow's height on the arrow's side; with none of the four directions
    // it fills the frame and no arrow is added.
    Rect panel = b;
    if (d == PopoverArrowDirectionUp)
        panel = Rect(0, a, b.width(), b.height() - a);
    else if (d == PopoverArrowDirectionDown)
        panel = Rect(0, 0, b.width(), b.height() - a);
    else if (d == PopoverArrowDirectionLeft)
        panel = Rect(a, 0, b.width() - a, b.height());
    else if (d == PopoverArrowDirectionRight)
        panel = Rect(0, 0, b.width() - a, b.height());
    Path path;
    path.addRoundedRect(panel, cornerRadius);
    // The arrow's tip sits on the frame's edge, its base on the panel's.
    double off = arrowOffset();
    if (d == PopoverArrowDirectionUp || d == PopoverArrowDirectionDown) {
        // Keeps the arrow's base clear of the rounded corners. With a width of 200, a radius of 10
        // and a half base of 15, x stays between 25 and 175, so an offset of 100 ends at 175. The
        // width must be at least twice the radius plus the base, or the limits given to std::clamp
        // would cross.
        double x = std::clamp(b.width() / 2 + off, cornerRadius + half, b.width() - cornerRadius - half);
        double base = d == PopoverArrowDirectionUp ? a : b.height() - a,
               tip = d == PopoverArrowDirectionUp ? 0 : b.height();
        path.moveTo({x - half, base});
        path.lineTo({x, tip});
        path.lineTo({x + half, base});
        path.close();
    } else if (d == PopoverArrowDirectionLeft || d == PopoverArrowDirectionRight) {
        // The same along the height, where a positive offset moves the arrow down.
        double y = std::clamp(b.height() / 2 + off, cornerRadius + half, b.height() - cornerRadius - half);
        double base = d == PopoverArrowDirectionLeft ? a : b.width() - a,
               tip = d == PopoverArrowDirectionLeft ? 0 : b.width();
        path.moveTo({base, y - half});
        path.lineTo({tip, y});
        path.lineTo({base, y + half});
        path.close();
    }
    return path;
}

// The frame's size and the arrow's place both come through here (each asks for layout).
void StandardPopoverBackgroundView::layoutSubviews() { layer()->setShadowPath(outline()); }

void StandardPopoverBackgroundView::draw(cairo_t* cr) const
{
    renderer::appendPath(cr, outline());
    renderer::setSource(cr, Color::white());
    cairo_fill(cr);
}

}  // namespace ui
