#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

enum SwipeDirection : unsigned { SwipeRight = 1, SwipeLeft = 2, SwipeUp = 4, SwipeDown = 8 };

// A quick straight stroke of at least `minimumDistance` points in one of the allowed directions,
// within `maximumDuration` seconds.
class SwipeGestureRecognizer : public GestureRecognizer {
    UI_CREATABLE(SwipeGestureRecognizer)
public:
    static constexpr double minimumDistance = 50;
    static constexpr double maximumDuration = 0.5;

    unsigned direction() const { return direction_; }
    void setDirection(unsigned d) { direction_ = d; }

protected:
    using GestureRecognizer::GestureRecognizer;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;

private:
    unsigned direction_ = SwipeRight;
};

}  // namespace ui
