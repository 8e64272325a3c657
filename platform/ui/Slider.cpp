/*
 * Converts between a value and the place of a thumb on a track. thumbRectForBounds() goes from
 * value to place and valueForX() goes back, both along the same travel, so the thumb that is drawn
 * is also the one that is grabbed. Changes of the range or the value end in setValue(), which
 * keeps the value inside the range. A drag starts in beginTracking(), whose grab offset
 * continueTracking() relies on.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Renderer.h"

namespace ui {

Slider::Slider(Rect frame) : Control(frame) {}

void Slider::setMinimumValue(double v)
{
    min_ = v;
    // The new limit wins and drags the other along: a minimum of 5 on the range 0 to 1 gives 5 to
    // 5, and the value becomes 5. std::clamp needs the limits in this order.
    if (max_ < min_)
        max_ = min_;
    setValue(value_);
}

void Slider::setMaximumValue(double v)
{
    max_ = v;
    if (min_ > max_)
        min_ = max_;
    setValue(value_);
}

// The animated flag has no effect here. A value that is unchanged after clamping asks for no
// redraw.
void Slider::setValue(double v, bool)
{
    v = std::clamp(v, min_, max_);
    if (v == value_)
        return;
    value_ = v;
    setNeedsDisplay();
}

Rect Slider::trackRectForBounds(Rect b) const
{
    return Rect(b.minX(), b.midY() - trackHeight / 2, b.width(), trackHeight);
}

Rect Slider::thumbRectForBounds(Rect b, Rect track, double value) const
{
    double range = max_ - min_;
    double f = range > 0 ? (std::clamp(value, min_, max_) - min_) / range : 0;
    // The left edge travels the track's width less the thumb's, so the thumb stays within the
    // track: on a track 228 wide, half the range puts it 100 from the left. An empty range puts it
    // at the left end.
    double x = track.minX() + (track.width() - thumbSize) * f;
    return Rect(x, b.midY() - thumbSize / 2, thumbSize, thumbSize);
}

// Takes the thumb's left edge, not the finger's place. On a track 228 wide, an edge 150 in gives
// 150 / 200, or 0.75 of the range; places past either end give the limit.
double Slider::valueForX(double thumbX) const
{
    Rect track = trackRectForBounds(bounds());
    double span = track.width() - thumbSize;
    double f = span > 0 ? (thumbX - track.minX()) / span : 0;
    return min_ + std::clamp(f, 0.0, 1.0) * (max_ - min_);
}

bool Slider::beginTracking(Point p)
{
    Rect b = bounds();
    Rect thumb = thumbRectForBounds(b, trackRectForBounds(b), value_);
    // A little slack around the thumb, so that it is easy to grab.
    if (!thumb.insetBy(-10, -10).contains(p))
        return false;
    // Keeps the finger at the same spot on the thumb; without it the thumb's left edge would jump
    // to the finger at the first move.
    grabOffset_ = p.x - thumb.minX();
    changedWhileTracking_ = false;
    return true;
}

void Slider::continueTracking(Point p)
{
    double v = valueForX(p.x - grabOffset_);
    // Dragging on past an end of the track leaves the value at its limit and sends nothing.
    if (v == value_)
        return;
    setValue(v);
    changedWhileTracking_ = true;
    if (continuous_)
        sendActionsForControlEvents(ControlEventValueChanged);
}

void Slider::endTracking(Point, bool)
{
    // Sent even if the drag came back to the value it began with, because the flag records any
    // change on the way.
    if (!continuous_ && changedWhileTracking_)
        sendActionsForControlEvents(ControlEventValueChanged);
}

void Slider::draw(cairo_t* cr) const
{
    Rect b = bounds();
    Rect track = trackRectForBounds(b);
    Rect thumb = thumbRectForBounds(b, track, value_);
    // The two halves of the track meet under the thumb's middle, where the thumb covers their
    // rounded inner ends.
    double split = thumb.midX();
    renderer::roundedRectPath(cr, Rect(track.minX(), track.minY(), split - track.minX(), track.height()),
        trackHeight / 2);
    renderer::setSource(cr, minTint_);
    cairo_fill(cr);
    renderer::roundedRectPath(cr, Rect(split, track.minY(), track.maxX() - split, track.height()), trackHeight / 2);
    renderer::setSource(cr, maxTint_);
    cairo_fill(cr);
    // The thumb: a disc with a faint rim and shadow.
    cairo_arc(cr, thumb.midX(), thumb.midY() + 1, thumbSize / 2, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_fill(cr);
    // Half a point smaller, so that the rim drawn along its edge stays within the thumb's
    // rectangle. The path is kept after the fill for that stroke.
    cairo_arc(cr, thumb.midX(), thumb.midY(), thumbSize / 2 - 0.5, 0, 2 * M_PI);
    renderer::setSource(cr, isHighlighted() ? Color::grey(0.92) : thumbTint_);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.2);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

UI_REGISTER_VIEW(Slider, Control)
{
    type.property("minimumValue", [](Slider& s, const InterfaceValue& value) { s.setMinimumValue(value.number()); });
    type.property("maximumValue", [](Slider& s, const InterfaceValue& value) { s.setMaximumValue(value.number()); });
    // Clamped to the range in force at that moment: 5 set while the range is still 0 to 1 becomes
    // 1, and a later maximum of 10 does not bring it back.
    type.property("value", [](Slider& s, const InterfaceValue& value) { s.setValue(value.number()); });
    type.property("continuous", [](Slider& s, const InterfaceValue& value) { s.setContinuous(value.boolean()); });
    type.property("minimumTrackTintColor",
        [](Slider& s, const InterfaceValue& value) { s.setMinimumTrackTintColor(value.color()); });
    type.property("maximumTrackTintColor",
        [](Slider& s, const InterfaceValue& value) { s.setMaximumTrackTintColor(value.color()); });
    type.property("thumbTintColor", [](Slider& s, const InterfaceValue& value) { s.setThumbTintColor(value.color()); });
}

}  // namespace ui
