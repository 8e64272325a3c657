/*
 * Turns a touch into a drag. The translation is not stored but computed as the last touch location
 * minus origin_, so setTranslation works by moving origin_.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include "platform/ui/InterfaceRegistry.h"

#include <cmath>

namespace ui {

static double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

void PanGestureRecognizer::touchBegan(const Touch& t) { origin_ = t.windowLocation; }

void PanGestureRecognizer::touchMoved(const Touch& t)
{
    if (state() == State::Possible) {
        // Moving by (6, 8) is exactly 10 and begins the drag. Measuring from the touch's own start
        // keeps setTranslation from affecting this threshold.
        if (distance(t.windowLocation, t.startWindowLocation) < minimumMovement)
            return;
        setState(State::Began);
        return;
    }
    setState(State::Changed);
}

void PanGestureRecognizer::touchEnded(const Touch&)
{
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else
        setState(State::Failed);
}

Point PanGestureRecognizer::translationInView(const View*) const
{
    // Views are only translated relative to each other, so a distance is the same in every view.
    return {lastTouch().windowLocation.x - origin_.x, lastTouch().windowLocation.y - origin_.y};
}

void PanGestureRecognizer::setTranslation(Point translation, const View*)
{
    // With the touch at x 150, a translation of 0 puts the origin at 150; moving on to 170 then
    // reads 20.
    origin_ = {lastTouch().windowLocation.x - translation.x, lastTouch().windowLocation.y - translation.y};
}

UI_REGISTER_GESTURE(PanGestureRecognizer, "pan") { return PanGestureRecognizer::create(); }

}  // namespace ui
