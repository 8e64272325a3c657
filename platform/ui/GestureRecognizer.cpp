/*
 * Drives a recogniser's state machine. A touch is stored, a begin resets the state, and the phase
 * picks the hook that subclasses override and that reports back through setState. After failing,
 * ending or being cancelled, a recogniser ignores the rest of the touch until a new one begins.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/View.h"

namespace ui {

Point GestureRecognizer::locationInView(const View* view) const { return touch_.locationInView(view); }

void GestureRecognizer::handleTouch(const Touch& touch)
{
    if (!enabled_ || !view_)
        return;
    touch_ = touch;
    if (touch.phase == TouchPhase::Began)
        state_ = State::Possible;
    if (state_ == State::Failed || state_ == State::Ended || state_ == State::Cancelled)
        return;
    switch (touch.phase) {
    case TouchPhase::Began: touchBegan(touch); break;
    case TouchPhase::Moved: touchMoved(touch); break;
    case TouchPhase::Ended: touchEnded(touch); break;
    case TouchPhase::Cancelled: touchCancelled(touch); break;
    }
}

void GestureRecognizer::touchCancelled(const Touch&)
{
    if (state_ == State::Began || state_ == State::Changed)
        setState(State::Cancelled);
    else
        state_ = State::Failed;
}

void GestureRecognizer::setState(State state)
{
    state_ = state;
    if (state == State::Possible || state == State::Failed)
        return;
    // An action may release the last outside reference to this recogniser or add targets, so the
    // loop holds the object and works on a copy of the list.
    auto keep = shared_from_this();
    auto actions = actions_;
    for (auto& a : actions)
        a(*this);
}

}  // namespace ui
