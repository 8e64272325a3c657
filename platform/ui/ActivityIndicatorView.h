/*
 * Declares a spinner view whose look comes from a style and a colour, and whose redraws are driven
 * by a timer it holds only while animating.
 */
#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace foundation {
class Timer;
}

namespace ui {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

// The spinner: twelve spokes whose brightness runs round while it animates.
class ActivityIndicatorView : public View {
    UI_CREATABLE(ActivityIndicatorView)
public:
    ~ActivityIndicatorView() override;

    ActivityIndicatorViewStyle style() const { return style_; }
    void setStyle(ActivityIndicatorViewStyle style);
    Color color() const { return color_; }
    // The colour lasts until the next setStyle, which puts the style's own colour back.
    void setColor(Color c)
    {
        color_ = c;
        setNeedsDisplay();
    }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool h);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    Size intrinsicContentSize() const override;
    void draw(cairo_t* cr) const override;

    // Sets both the timer's interval and the speed of the lead spoke in draw, so one redraw
    // corresponds to one step.
    static constexpr double stepsPerSecond = 12;

protected:
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);

private:
    ActivityIndicatorViewStyle style_;
    Color color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    // Null while stopped; the destructor invalidates it if the view goes away while spinning.
    std::shared_ptr<foundation::Timer> timer_;
};

}  // namespace ui
