/*
 * Judges a stroke by its displacement from where the touch began, not by the path between. Moves
 * and the final lift both check the elapsed time first, then reduce the displacement to one
 * direction bit and test it against the allowed mask.
 */
#include "platform/ui/SwipeGestureRecognizer.h"

#include "platform/ui/InterfaceRegistry.h"

#include <cmath>

namespace ui {

static unsigned strokeDirection(const Touch& t)
{
    double dx = t.windowLocation.x - t.startWindowLocation.x;
    double dy = t.windowLocation.y - t.startWindowLocation.y;
    // The main axis must be over twice the other: 60 across and 20 down is a right swipe, 60 and
    // 30 is none.
    if (std::fabs(dx) >= SwipeGestureRecognizer::minimumDistance && std::fabs(dy) < std::fabs(dx) / 2)
        return dx > 0 ? SwipeRight : SwipeLeft;
    if (std::fabs(dy) >= SwipeGestureRecognizer::minimumDistance && std::fabs(dx) < std::fabs(dy) / 2)
        return dy > 0 ? SwipeDown : SwipeUp;
    return 0;
}

void SwipeGestureRecognizer::touchMoved(const Touch& t)
{
    if (t.timestamp - t.startTimestamp > maximumDuration) {
        setState(State::Failed);
        return;
    }
    // A stroke that doesn't match yet is left undecided here, as it may still grow long enough;
    // only touchEnded fails it.
    unsigned d = strokeDirection(t);
    if (d & direction_)
        setState(State::Ended);
}

void SwipeGestureRecognizer::touchEnded(const Touch& t)
{
    if (t.timestamp - t.startTimestamp > maximumDuration) {
        setState(State::Failed);
        return;
    }
    unsigned d = strokeDirection(t);
    if (d & direction_)
        setState(State::Ended);
    else
        setState(State::Failed);
}

UI_REGISTER_GESTURE(SwipeGestureRecognizer, "swipe")
{
    auto swipe = SwipeGestureRecognizer::create();
    swipe->setDirection(spec.member("direction", nlohmann::json::array({"right"}))
                            .flags("swipe direction",
                                {{"right", SwipeRight}, {"left", SwipeLeft}, {"up", SwipeUp}, {"down", SwipeDown}}));
    return swipe;
}

}  // namespace ui
