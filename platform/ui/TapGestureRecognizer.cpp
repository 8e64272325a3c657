/*
 * Tells a tap from a drag by the straight-line distance between the touch's current and starting
 * points in the window. Exactly 10 points still passes; anything more fails.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include "platform/ui/InterfaceRegistry.h"

#include <cmath>

namespace ui {

static double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

void TapGestureRecognizer::touchMoved(const Touch& t)
{
    if (distance(t.windowLocation, t.startWindowLocation) > allowedMovement)
        setState(State::Failed);
}

// Measures again, because the finger may lift at a point no move reported.
void TapGestureRecognizer::touchEnded(const Touch& t)
{
    if (distance(t.windowLocation, t.startWindowLocation) > allowedMovement)
        setState(State::Failed);
    else
        setState(State::Ended);
}

UI_REGISTER_GESTURE(TapGestureRecognizer, "tap") { return TapGestureRecognizer::create(); }

}  // namespace ui
