#pragma once
#include "platform/ui/Control.h"

namespace ui {

// A value between a minimum and a maximum, set by dragging the thumb along the track. The finger
// must go down on the thumb; while it drags, value changed is sent at every move (or once at the
// end when not continuous).
class Slider : public Control {
    UI_CREATABLE(Slider)
public:
    static constexpr double thumbSize = 28;
    static constexpr double trackHeight = 4;

    double minimumValue() const { return min_; }
    void setMinimumValue(double v);
    double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    double value() const { return value_; }
    // Clamped to the range; sends nothing.
    void setValue(double v, bool animated = false);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool c) { continuous_ = c; }

    Color minimumTrackTintColor() const { return minTint_; }
    void setMinimumTrackTintColor(Color c)
    {
        minTint_ = c;
        setNeedsDisplay();
    }
    Color maximumTrackTintColor() const { return maxTint_; }
    void setMaximumTrackTintColor(Color c)
    {
        maxTint_ = c;
        setNeedsDisplay();
    }
    Color thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(Color c)
    {
        thumbTint_ = c;
        setNeedsDisplay();
    }

    Rect trackRectForBounds(Rect bounds) const;
    Rect thumbRectForBounds(Rect bounds, Rect trackRect, double value) const;

    void draw(cairo_t* cr) const override;

protected:
    explicit Slider(Rect frame = {});
    bool beginTracking(Point p) override;
    void continueTracking(Point p) override;
    void endTracking(Point p, bool inside) override;

private:
    double valueForX(double x) const;
    double min_ = 0, max_ = 1, value_ = 0;
    bool continuous_ = true;
    bool changedWhileTracking_ = false;
    double grabOffset_ = 0;
    Color minTint_ = Color::rgb(0, 122 / 255.0, 1);
    Color maxTint_ = Color::grey(0.72);
    Color thumbTint_ = Color::white();
};

}  // namespace ui
