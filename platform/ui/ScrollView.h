#pragma once
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace foundation {
class Timer;
}

namespace ui {

class PanGestureRecognizer;
class ScrollView;

// What a scroll view tells the screen that watches it. Every call has a default that does nothing.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // The finger lifts with this velocity (points per second, in content-offset terms); the
    // delegate may move the offset at which the content will come to rest.
    virtual void scrollViewWillEndDragging(ScrollView&, Point /*velocity*/, Point& /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    // A setContentOffset(..., true) has arrived.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    // The view whose size follows the zoom scale; none means the scroll view does not zoom.
    virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewDidZoom(ScrollView&) {}
};

// A window onto content larger than itself. The content offset is the bounds' origin; a drag moves
// it (rubber-banding past the ends when bounces is on, clamped to the content when it is off) and a
// flick glides on and slows down; the mouse wheel scrolls without bouncing. Glides and animated
// offsets run on timers of the main run loop, so a test lets them finish by moving the clock
// (TestHarness::advance), not by waiting for animations.
class ScrollView : public View {
    UI_CREATABLE(ScrollView)
public:
    ~ScrollView() override;

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets insets);

    bool bounces() const { return bounces_; }
    void setBounces(bool b) { bounces_ = b; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool b) { alwaysBounceVertical_ = b; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool b) { alwaysBounceHorizontal_ = b; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);

    // Zooming scales the delegate's zooming view (its size at scale 1 times the scale) and makes
    // that the content size; animated, the view's frame moves there over the scroll animation's
    // duration.
    double zoomScale() const { return zoomScale_; }
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(double s) { minimumZoomScale_ = s; }
    double maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(double s) { maximumZoomScale_ = s; }

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return motion_.active && motion_.decelerating; }
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

    // The smallest and largest offsets the content can rest at.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    // A wheel turn, in points of offset (positive y shows what is further down). A view that can
    // only scroll sideways takes a vertical turn sideways. False when nothing moved, so that an
    // enclosing scroll view can take it.
    virtual bool scrollWheel(Point delta);

    // Seconds for a flick's speed to fall by the factor e.
    static constexpr double decelerationTime = 0.5;
    static constexpr double scrollAnimationDuration = 0.3;

protected:
    explicit ScrollView(Rect frame = {});
    // After every change of the offset, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}

private:
    friend class ScrollPanGestureRecognizer;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    Point clamped(Point offset) const;
    void applyOffset(Point offset);
    void panned();
    void touchWentDown();
    void startMotion(Point to, double duration, bool decelerating);
    void stepMotion();
    void stopMotion();

    Size contentSize_{};
    EdgeInsets contentInset_{};
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool scrollEnabled_ = true;
    double zoomScale_ = 1, minimumZoomScale_ = 1, maximumZoomScale_ = 1;
    Size unzoomedSize_{};
    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::shared_ptr<PanGestureRecognizer> pan_;

    bool dragging_ = false;
    Point dragStartOffset_{};
    struct Sample {
        double time;
        Point location;
    };
    std::vector<Sample> samples_;

    struct Motion {
        bool active = false;
        bool decelerating = false;
        Point from{}, to{};
        double start = 0, duration = 0;
    } motion_;
    std::shared_ptr<foundation::Timer> timer_;
};

}  // namespace ui
