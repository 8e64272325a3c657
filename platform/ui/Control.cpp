/*
 * Turns touches on a control into state changes and action calls. The touch handlers update
 * tracking and highlight first, then send the matching event, which reaches the targets whose mask
 * shares a bit with it. The setters ask for a redraw only on a real change, and state() folds the
 * flags into one mask.
 */
#include "platform/ui/Control.h"

#include <map>

#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Touch.h"

namespace ui {

std::optional<ControlEvent> controlEventNamed(const std::string& name)
{
    static const std::map<std::string, ControlEvent> events = {{"touchDown", ControlEventTouchDown},
        {"touchUpInside", ControlEventTouchUpInside}, {"touchUpOutside", ControlEventTouchUpOutside},
        {"touchCancel", ControlEventTouchCancel}, {"touchDragInside", ControlEventTouchDragInside},
        {"touchDragOutside", ControlEventTouchDragOutside}, {"valueChanged", ControlEventValueChanged}};
    auto it = events.find(name);
    if (it == events.end())
        return std::nullopt;
    return it->second;
}

void Control::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    setNeedsDisplay();
}

void Control::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

unsigned Control::state() const
{
    // The bits combine: highlighted and selected together give 1 | 4 = 5.
    unsigned s = ControlStateNormal;
    if (highlighted_)
        s |= ControlStateHighlighted;
    if (!enabled_)
        s |= ControlStateDisabled;
    if (selected_)
        s |= ControlStateSelected;
    return s;
}

void Control::addTarget(Action action, unsigned events)
{
    // An empty action is dropped here, so sending need not check for one.
    if (action)
        targets_.push_back({std::move(action), events});
}

void Control::sendActionsForControlEvents(unsigned events)
{
    // An action may release the control or change its targets. The reference keeps the control
    // alive and the copy keeps the loop valid; a target removed by an earlier action is still
    // called this time.
    auto keep = shared_from_this();
    auto targets = targets_;
    for (auto& t : targets)
        if (t.events & events)
            t.action(*this);
}

View* Control::hitTest(Point point)
{
    // Answering before View::hitTest also keeps touches from the subviews of a disabled control.
    if (!enabled_)
        return nullptr;
    return View::hitTest(point);
}

void Control::touchesBegan(const Touch& touch)
{
    Point p = touch.locationInView(this);
    // A subclass that returns false still gets highlighting and events, but none of the later
    // tracking hooks.
    tracking_ = beginTracking(p);
    setHighlighted(true);
    sendActionsForControlEvents(ControlEventTouchDown);
}

void Control::touchesMoved(const Touch& touch)
{
    Point p = touch.locationInView(this);
    bool inside = pointInside(p);
    setHighlighted(inside);
    if (tracking_)
        continueTracking(p);
    sendActionsForControlEvents(inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside);
}

void Control::touchesEnded(const Touch& touch)
{
    Point p = touch.locationInView(this);
    bool inside = pointInside(p);
    // Taken before endTracking, since a subclass hook may release the control while the lines
    // below still write to it.
    auto keep = shared_from_this();
    if (tracking_)
        endTracking(p, inside);
    // Tracking and highlight are reset before the event goes out, so actions see the control at
    // rest.
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

void Control::touchesCancelled(const Touch&)
{
    if (tracking_)
        cancelTracking();
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

UI_REGISTER_VIEW_PROPERTIES(Control, View)
{
    type.property("enabled", [](Control& c, const InterfaceValue& value) { c.setEnabled(value.boolean()); });
    type.property("selected", [](Control& c, const InterfaceValue& value) { c.setSelected(value.boolean()); });
}

}  // namespace ui
