/*
 * Decides from window coordinates whether a touch is a tap, a drag or a swipe. The hooks are
 * reached through the base class's handleTouch, compare the touch with where it began, and move
 * the state on through setState, which runs the actions. A tap is settled when the touch ends, a
 * swipe possibly while it still moves, and a pan keeps reporting until the end.
 */
#include <cmath>

#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"

namespace ui {

static double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

void TapGestureRecognizer::touchMoved(const Touch& t) {
    if (distance(t.windowLocation, t.startWindowLocation) > allowedMovement) setState(State::Failed);
}

void TapGestureRecognizer::touchEnded(const Touch& t) {
    if (distance(t.windowLocation, t.startWindowLocation) > allowedMovement) setState(State::Failed);
    else setState(State::Ended);
}

void PanGestureRecognizer::touchBegan(const Touch& t) { origin_ = t.windowLocation; }

void PanGestureRecognizer::touchMoved(const Touch& t) {
    if (state() == State::Possible) {
        if (distance(t.windowLocation, t.startWindowLocation) < minimumMovement) return;
        setState(State::Began);
        return;
    }
    setState(State::Changed);
}

void PanGestureRecognizer::touchEnded(const Touch&) {
    if (state() == State::Began || state() == State::Changed) setState(State::Ended);
    else setState(State::Failed);
}

Point PanGestureRecognizer::translationInView(const View*) const {
    // Views are only translated relative to each other, so a distance is the same in every view.
    return {lastTouch().windowLocation.x - origin_.x, lastTouch().windowLocation.y - origin_.y};
}

// Shifts the origin so that the last touch reads as the given translation: with the touch at x 120
// and a translation of 0, the origin becomes 120 and a later touch at 130 reads 10.
void PanGestureRecognizer::setTranslation(Point translation, const View*) {
    origin_ = {lastTouch().windowLocation.x - translation.x, lastTouch().windowLocation.y - translation.y};
}

static unsigned strokeDirection(const Touch& t) {
    double dx = t.windowLocation.x - t.startWindowLocation.x;
    double dy = t.windowLocation.y - t.startWindowLocation.y;
    // The main axis must exceed twice the other: if dx is 100 and long enough, a dy of 49 still
    // counts as a swipe but 50 does not.
    if (std::fabs(dx) >= SwipeGestureRecognizer::minimumDistance && std::fabs(dy) < std::fabs(dx) / 2)
        return dx > 0 ? SwipeRight : SwipeLeft;
    if (std::fabs(dy) >= SwipeGestureRecognizer::minimumDistance && std::fabs(dx) < std::fabs(dy) / 2)
        return dy > 0 ? SwipeDown : SwipeUp;
    return 0;
}

void SwipeGestureRecognizer::touchMoved(const Touch& t) {
    if (t.timestamp - t.startTimestamp > maximumDuration) {
        setState(State::Failed);
        return;
    }
    unsigned d = strokeDirection(t);
    // The direction is tested as a bit mask, so several can be accepted; a stroke of 0 matches
    // none and leaves the recogniser waiting.
    if (d & direction_) setState(State::Ended);
}

void SwipeGestureRecognizer::touchEnded(const Touch& t) {
    if (t.timestamp - t.startTimestamp > maximumDuration) {
        setState(State::Failed);
        return;
    }
    unsigned d = strokeDirection(t);
    if (d & direction_) setState(State::Ended);
    else setState(State::Failed);
}

}  // namespace ui
