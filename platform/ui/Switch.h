/*
 * Pairs a boolean with the tint shown while it is on, in a control of fixed size.
 */
#pragma once
#include "platform/ui/Control.h"

namespace ui {

// An on/off control; a tap flips it and sends value changed.
class Switch : public Control {
    UI_CREATABLE(Switch)
public:
    static constexpr double width = 51, height = 31;

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    Color onTintColor() const { return onTint_; }
    void setOnTintColor(Color c)
    {
        onTint_ = c;
        setNeedsDisplay();
    }

    void draw(cairo_t* cr) const override;

protected:
    // The size in the frame is replaced by width and height.
    explicit Switch(Rect frame = {});
    // A release outside leaves the value as it was.
    void endTracking(Point p, bool inside) override;

private:
    bool on_ = false;
    Color onTint_ = Color::rgb(76 / 255.0, 217 / 255.0, 100 / 255.0);
};

}  // namespace ui
