/*
 * Keeps an on/off value and paints it as a pill with a round knob. A release inside flips the
 * value through setOn and then sends the event; calling setOn directly sends none.
 */
#include "platform/ui/Switch.h"

#include <cmath>

#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Renderer.h"

namespace ui {

// Only the frame's origin counts; the size is fixed.
Switch::Switch(Rect frame) : Control(Rect(frame.origin, {width, height})) {}

void Switch::setOn(bool on, bool)
{
    if (on_ == on)
        return;
    on_ = on;
    setNeedsDisplay();
}

void Switch::endTracking(Point, bool inside)
{
    if (!inside)
        return;
    // Flipped before the event, so handlers read the new value.
    setOn(!on_);
    sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::draw(cairo_t* cr) const
{
    Rect b = bounds();
    renderer::roundedRectPath(cr, b, b.height() / 2);
    renderer::setSource(cr, on_ ? onTint_ : Color::grey(0.9));
    cairo_fill(cr);
    // At 31 high the radius is 13.5, putting the knob's centre at x 15.5 when off and 35.5 when
    // on.
    double r = b.height() / 2 - 2;
    double cx = on_ ? b.maxX() - 2 - r : b.minX() + 2 + r;
    cairo_arc(cr, cx, b.midY(), r, 0, 2 * M_PI);
    renderer::setSource(cr, Color::white());
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

UI_REGISTER_VIEW(Switch, Control)
{
    type.property("on", [](Switch& s, const InterfaceValue& value) { s.setOn(value.boolean()); });
    type.property("onTintColor", [](Switch& s, const InterfaceValue& value) { s.setOnTintColor(value.color()); });
}

}  // namespace ui
