#pragma once
#include <memory>
#include <vector>

#include "platform/ui/Creatable.h"
#include "platform/ui/GraphicsTypes.h"
#include "platform/ui/Sender.h"
#include "platform/ui/Touch.h"

namespace ui {

class View;

// Turns the touches on its view into a gesture and sends its actions as the gesture's state
// changes. Discrete gestures (tap, swipe) go straight to Ended when recognised.
class GestureRecognizer : public Sender, public std::enable_shared_from_this<GestureRecognizer> {
    UI_CREATABLE(GestureRecognizer)
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };

    ~GestureRecognizer() override = default;

    void addTarget(Action action) { actions_.push_back(std::move(action)); }
    State state() const { return state_; }
    View* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool c) { cancelsTouchesInView_ = c; }
    // Whether it hears touches that begin on a control inside its view (a scroll view's drag does).
    virtual bool takesTouchesFromControls() const { return false; }
    // The touch's place in the given view's coordinates (null: the window's).
    Point locationInView(const View* view) const;

    // Whether this recogniser has taken the touch over from the view under it.
    bool hasRecognized() const { return state_ == State::Began || state_ == State::Changed || state_ == State::Ended; }

protected:
    GestureRecognizer() = default;
    explicit GestureRecognizer(Action action) { addTarget(std::move(action)); }
    virtual void touchBegan(const Touch&) {}
    virtual void touchMoved(const Touch&) {}
    virtual void touchEnded(const Touch&) {}
    virtual void touchCancelled(const Touch&);
    void setState(State state);
    const Touch& lastTouch() const { return touch_; }

private:
    friend class View;
    friend class Window;
    // From the window, in order, for the touches that began on the view or its subviews.
    void handleTouch(const Touch& touch);
    View* view_ = nullptr;
    std::vector<Action> actions_;
    State state_ = State::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    Touch touch_;
};

}  // namespace ui
