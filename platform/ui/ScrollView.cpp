/*
 * Scrolls content by moving the origin of the view's bounds, so the content offset and the bounds'
 * origin are the same thing. Drags, the wheel, code and timed motions all end in applyOffset,
 * which tells the delegate. A drag passes through panned, which tracks the finger and on release
 * may hand over to startMotion; a timer then calls stepMotion until the target is reached. Only
 * one motion exists at a time, and a new drag, wheel turn or offset set in code stops it first.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TimingFunction.h"

namespace ui {

// The scroll view's drag: it also takes touches that start on buttons inside the content (a drag
// that starts on a thumbnail scrolls the strip and cancels the button's touch), and a touch going
// down stops a glide at once.
class ScrollPanGestureRecognizer : public PanGestureRecognizer {
public:
    explicit ScrollPanGestureRecognizer(ScrollView* owner) : owner_(owner) {}
    bool takesTouchesFromControls() const override { return true; }

protected:
    void touchBegan(const Touch& t) override
    {
        // Other controls (sliders, switches) keep their own drags.
        if (t.view && t.view != owner_ && dynamic_cast<Control*>(t.view) && !dynamic_cast<Button*>(t.view)) {
            setState(State::Failed);
            return;
        }
        // Called before the base class sees the touch, so a glide stops on contact and not only
        // once the finger has moved far enough to be a drag.
        owner_->touchWentDown();
        PanGestureRecognizer::touchBegan(t);
    }

private:
    // A plain pointer, since the view owns this recognizer and a shared one would keep both alive
    // for ever.
    ScrollView* owner_;
};

namespace {

constexpr double frameInterval = 1.0 / 60;
constexpr double rubberBand = 0.5;  // how much of a drag past the end moves the content

// Its slope at the start is 3, which the duration of a glide in panned relies on.
double easeOutCubic(double u) { return 1 - (1 - u) * (1 - u) * (1 - u); }

}  // namespace

ScrollView::ScrollView(Rect frame) : View(frame)
{
    setClipsToBounds(true);
    pan_ = std::make_shared<ScrollPanGestureRecognizer>(this);
    pan_->addTarget([this](Sender&) { panned(); });
    addGestureRecognizer(pan_);
}

ScrollView::~ScrollView()
{
    // The run loop's timer is stopped along with the view.
    if (timer_)
        timer_->invalidate();
}

void ScrollView::setContentSize(Size size)
{
    if (size == contentSize_)
        return;
    contentSize_ = size;
    // During a drag or a motion the offset is left alone, as moving it here would fight with them;
    // otherwise shrinking content pulls it back into range.
    if (!dragging_ && !motion_.active) {
        Point c = clamped(contentOffset());
        if (c != contentOffset())
            applyOffset(c);
    }
    setNeedsLayout();
}

void ScrollView::setContentInset(EdgeInsets insets)
{
    contentInset_ = insets;
    setNeedsLayout();
}

void ScrollView::setScrollEnabled(bool enabled)
{
    scrollEnabled_ = enabled;
    pan_->setEnabled(enabled);
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const
{
    Point lo = minimumContentOffset();
    // Content smaller than the view gives the minimum again, so it can't scroll: 1000 points of
    // content in a view of 480 reach 520, while 300 points reach 0 (without insets).
    Size b = bounds().size;
    return {std::max(lo.x, contentSize_.width + contentInset_.right - b.width),
        std::max(lo.y, contentSize_.height + contentInset_.bottom - b.height)};
}

bool ScrollView::canScrollHorizontally() const
{
    return alwaysBounceHorizontal_ || maximumContentOffset().x > minimumContentOffset().x;
}

bool ScrollView::canScrollVertically() const
{
    return alwaysBounceVertical_ || maximumContentOffset().y > minimumContentOffset().y;
}

Point ScrollView::clamped(Point p) const
{
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

void ScrollView::applyOffset(Point offset)
{
    Rect b = bounds();
    // An unchanged offset returns early, so the delegate hears only of real moves.
    if (b.origin == offset)
        return;
    setBounds(Rect(offset, b.size));
    contentOffsetDidChange();
    if (auto d = delegate())
        d->scrollViewDidScroll(*this);
}

// The offset is taken as given and not clamped, so code can scroll past the ends.
void ScrollView::setContentOffset(Point offset, bool animated)
{
    stopMotion();
    if (!animated) {
        applyOffset(offset);
        return;
    }
    if (offset == contentOffset()) {
        // Nothing will move, but the end is still reported, so a delegate waiting for it isn't
        // left hanging.
        if (auto d = delegate())
            d->scrollViewDidEndScrollingAnimation(*this);
        return;
    }
    startMotion(offset, scrollAnimationDuration, false);
}

void ScrollView::setZoomScale(double scale, bool animated)
{
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires.
    scale = std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
    auto d = delegate();
    auto view = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    if (!view)
        return;
    // The size at scale 1 is worked out once and each zoom starts from it, so rounding doesn't
    // build up: a view 200 wide at scale 2 gives 100, and scale 3 then makes it 300.
    if (unzoomedSize_.width <= 0 && unzoomedSize_.height <= 0)
        unzoomedSize_ = {view->frame().width() / zoomScale_, view->frame().height() / zoomScale_};
    zoomScale_ = scale;
    Size s{unzoomedSize_.width * scale, unzoomedSize_.height * scale};
    Rect target(view->frame().origin, s);
    if (animated)
        View::animateWithDuration(scrollAnimationDuration, [&] { view->setFrame(target); });
    else
        view->setFrame(target);
    setContentSize(s);
    d->scrollViewDidZoom(*this);
}

bool ScrollView::scrollWheel(Point delta)
{
    if (!scrollEnabled_ || dragging_)
        return false;
    Point d = delta;
    // A view that scrolls only sideways takes a plain vertical wheel as horizontal movement.
    if (!canScrollVertically() && canScrollHorizontally() && d.x == 0)
        d = {d.y, 0};
    if (!canScrollHorizontally())
        d.x = 0;
    if (!canScrollVertically())
        d.y = 0;
    if (d.x == 0 && d.y == 0)
        return false;
    stopMotion();
    Point before = contentOffset();
    applyOffset(clamped({before.x + d.x, before.y + d.y}));
    // False at the end of the content, which tells the caller that the wheel had no effect.
    return contentOffset() != before;
}

void ScrollView::touchWentDown()
{
    // A finger on a gliding view catches it where it is.
    if (motion_.active)
        stopMotion();
    samples_.clear();
}

void ScrollView::panned()
{
    using State = GestureRecognizer::State;
    Point loc = pan_->locationInView(nullptr);
    double now = Animator::shared().now();
    switch (pan_->state()) {
    case State::Began: {
        stopMotion();
        dragging_ = true;
        // Each later change is computed from this offset and the whole translation since, so
        // neither rounding nor the rubber band adds up from event to event.
        dragStartOffset_ = contentOffset();
        pan_->setTranslation({0, 0}, nullptr);
        samples_.assign(1, {now, loc});
        if (auto d = delegate())
            d->scrollViewWillBeginDragging(*this);
        break;
    }
    case State::Changed: {
        if (!dragging_)
            return;
        samples_.push_back({now, loc});
        // Only the newest eight samples are kept, oldest first; the search for the speed depends
        // on that order.
        if (samples_.size() > 8)
            samples_.erase(samples_.begin());
        Point t = pan_->translationInView(nullptr);
        Point p = dragStartOffset_;
        if (canScrollHorizontally())
            p.x -= t.x;
        if (canScrollVertically())
            p.y -= t.y;
        Point c = clamped(p);
        if (bounces_) {
            // Only the part beyond the limit is halved: a drag 40 points past the end shows 20.
            p.x = c.x + (p.x - c.x) * rubberBand;
            p.y = c.y + (p.y - c.y) * rubberBand;
        } else {
            p = c;
        }
        applyOffset(p);
        break;
    }
    case State::Ended:
    case State::Cancelled: {
        if (!dragging_)
            return;
        dragging_ = false;
        samples_.push_back({now, loc});
        // The speed over the last tenth of a second of the drag.
        Point velocity{0, 0};
        const Sample& last = samples_.back();
        // The first match is the oldest sample within the tenth of a second, which gives the
        // longest stretch to average over. The sign is turned because content moves against the
        // offset: a finger going up 30 points in 0.1 s gives 300 points per second.
        for (const Sample& s : samples_) {
            double dt = last.time - s.time;
            if (dt > 0 && dt <= 0.1 + 1e-9) {
                velocity = {-(last.location.x - s.location.x) / dt, -(last.location.y - s.location.y) / dt};
                break;
            }
        }
        if (pan_->state() == State::Cancelled)
            velocity = {0, 0};
        if (!canScrollHorizontally())
            velocity.x = 0;
        if (!canScrollVertically())
            velocity.y = 0;
        Point from = contentOffset();
        // Clamping also brings back content held past an end: even at zero speed the target is
        // then the limit, and the glide below returns to it.
        Point target = clamped({from.x + velocity.x * decelerationTime, from.y + velocity.y * decelerationTime});
        if (auto d = delegate())
            d->scrollViewWillEndDragging(*this, velocity, target);
        // Clamped again after the delegate call, so the view comes to rest within its limits.
        target = clamped(target);
        double distance = std::hypot(target.x - from.x, target.y - from.y);
        bool glide = distance > 0.5;
        if (auto d = delegate())
            d->scrollViewDidEndDragging(*this, glide);
        if (!glide) {
            applyOffset(target);
            return;
        }
        // An ease-out whose first speed is the finger's (3 × distance / duration), within limits.
        double speed = std::hypot(velocity.x, velocity.y);
        // For 100 points at 600 points per second this gives 0.5 s. Content let go without speed
        // uses the standard duration instead, which also avoids dividing by zero.
        double duration = speed > 1 ? 3 * distance / speed : scrollAnimationDuration;
        duration = std::clamp(duration, 0.2, 3 * decelerationTime);
        startMotion(target, duration, true);
        break;
    }
    default: break;
    }
}

void ScrollView::startMotion(Point to, double duration, bool decelerating)
{
    motion_.active = true;
    motion_.decelerating = decelerating;
    motion_.from = contentOffset();
    motion_.to = to;
    motion_.start = Animator::shared().now();
    motion_.duration = duration;
    // A timer that is already running is kept and simply follows the new motion.
    if (!timer_) {
        // The timer holds the view weakly, so a running motion doesn't keep it alive.
        std::weak_ptr<View> weak = weak_from_this();
        auto interval = std::chrono::duration_cast<foundation::Timer::Clock::duration>(
            std::chrono::duration<double>(frameInterval));
        timer_ = foundation::Timer::schedule(foundation::RunLoop::main(), interval, true, [weak](foundation::Timer&) {
            if (auto v = weak.lock())
                static_cast<ScrollView&>(*v).stepMotion();
        });
    }
}

void ScrollView::stepMotion()
{
    if (!motion_.active)
        return;
    // Progress comes from the clock and not from counting ticks, so late ticks skip ahead and the
    // motion still ends on time.
    double u = motion_.duration > 0 ? (Animator::shared().now() - motion_.start) / motion_.duration : 1;
    if (u >= 1) {
        // Copied, and the motion stopped, before the delegate is called: it may start a new motion
        // from its callback, which must not be overwritten or cancelled here.
        bool decelerating = motion_.decelerating;
        Point to = motion_.to;
        stopMotion();
        // Keeps the view alive should a delegate callback release the last other reference to it.
        auto keep = shared_from_this();
        applyOffset(to);
        if (auto d = delegate()) {
            if (decelerating)
                d->scrollViewDidEndDecelerating(*this);
            else
                d->scrollViewDidEndScrollingAnimation(*this);
        }
        return;
    }
    double f = motion_.decelerating ? easeOutCubic(u) : TimingFunction::easeInEaseOut().valueAt(u);
    applyOffset(
        {motion_.from.x + (motion_.to.x - motion_.from.x) * f, motion_.from.y + (motion_.to.y - motion_.from.y) * f});
}

// Sends no end report, so a motion that is interrupted finishes silently for the delegate.
void ScrollView::stopMotion()
{
    motion_.active = false;
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

// Values from interface files go through the ordinary setters, so their side effects apply here
// too, such as switching the pan recognizer along with scrolling.
UI_REGISTER_VIEW(ScrollView, View)
{
    type.property("delegate", [](ScrollView& s, const InterfaceValue& value) {
        s.setDelegate(value.owner<ScrollViewDelegate>("scroll view delegate"));
    });
    type.property("contentSize", [](ScrollView& s, const InterfaceValue& value) { s.setContentSize(value.size()); });
    type.property("bounces", [](ScrollView& s, const InterfaceValue& value) { s.setBounces(value.boolean()); });
    type.property("scrollEnabled",
        [](ScrollView& s, const InterfaceValue& value) { s.setScrollEnabled(value.boolean()); });
    type.property("alwaysBounceVertical",
        [](ScrollView& s, const InterfaceValue& value) { s.setAlwaysBounceVertical(value.boolean()); });
    type.property("alwaysBounceHorizontal",
        [](ScrollView& s, const InterfaceValue& value) { s.setAlwaysBounceHorizontal(value.boolean()); });
}

}  // namespace ui
