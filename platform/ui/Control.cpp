#include "platform/ui/Control.h"

#include "platform/ui/Touch.h"

namespace ui {

void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    setNeedsDisplay();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

void Control::addTarget(Action action, unsigned events) {
    if (action) targets_.push_back({std::move(action), events});
}

void Control::sendActionsForControlEvents(unsigned events) {
    auto keep = shared_from_this();
    auto targets = targets_;
    for (auto& t : targets)
        if (t.events & events) t.action(*this);
}

View* Control::hitTest(Point point) {
    if (!enabled_) return nullptr;
    return View::hitTest(point);
}

void Control::touchesBegan(const Touch& touch) {
    Point p = touch.locationInView(this);
    tracking_ = beginTracking(p);
    setHighlighted(true);
    sendActionsForControlEvents(ControlEventTouchDown);
}

void Control::touchesMoved(const Touch& touch) {
    Point p = touch.locationInView(this);
    bool inside = pointInside(p);
    setHighlighted(inside);
    if (tracking_) continueTracking(p);
    sendActionsForControlEvents(inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside);
}

void Control::touchesEnded(const Touch& touch) {
    Point p = touch.locationInView(this);
    bool inside = pointInside(p);
    auto keep = shared_from_this();
    if (tracking_) endTracking(p, inside);
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

void Control::touchesCancelled(const Touch&) {
    if (tracking_) cancelTracking();
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

}  // namespace ui
