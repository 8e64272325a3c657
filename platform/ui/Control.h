#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

enum ControlEvent : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventAllTouchEvents = 0x0FFF,
};

// The event an interface file names ("touchUpInside", "valueChanged", ...), or none.
std::optional<ControlEvent> controlEventNamed(const std::string& name);

// A view that tracks its own touches and sends actions for control events: touch down when the
// finger goes down on it, touch up inside or outside when it lifts, value changed as its value
// moves. A disabled control takes no touches.
class Control : public View {
    UI_CREATABLE(Control)
public:
    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    unsigned state() const;
    bool isTracking() const { return tracking_; }

    // Target-action. The callback form suits screens that bind through the interface loader; the
    // object form holds its target weakly.
    void addTarget(Action action, unsigned events);
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(Sender&), unsigned events)
    {
        std::weak_ptr<T> weak = target;
        addTarget(
            [weak, method](Sender& s) {
                if (auto t = weak.lock())
                    ((*t).*method)(s);
            },
            events);
    }
    void removeAllTargets() { targets_.clear(); }
    void sendActionsForControlEvents(unsigned events);

    View* hitTest(Point point) override;
    bool tracksTouchesItself() const override { return true; }

protected:
    using View::View;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    // Subclasses that move a value with the finger (slider, switch) hook in here; points are in
    // the control's coordinates.
    virtual bool beginTracking(Point) { return true; }
    virtual void continueTracking(Point) {}
    virtual void endTracking(Point, bool /*inside*/) {}
    virtual void cancelTracking() {}

private:
    struct Target {
        Action action;
        unsigned events;
    };
    std::vector<Target> targets_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
};

}  // namespace ui
