#pragma once
#include <functional>
#include <memory>

#include "platform/ui/Creatable.h"
#include "platform/ui/PopoverBackgroundView.h"
#include "platform/ui/ViewController.h"

namespace ui {

class PopoverController;

class PopoverControllerDelegate {
public:
    virtual ~PopoverControllerDelegate() = default;
    // Asked before a tap outside the popover closes it.
    virtual bool popoverControllerShouldDismissPopover(PopoverController&) { return true; }
    // A tap outside has closed the popover (closing it in code does not report).
    virtual void popoverControllerDidDismissPopover(PopoverController&) {}
};

// A panel with an arrow that floats over the window, pointing at a rectangle of some view, and
// shows a content screen. It picks the first permitted arrow direction (up, down, left, right)
// for which the panel fits between the anchor and the screen's edge, keeps the panel 10 points
// inside the screen, and shrinks it when nothing fits. A tap outside closes it.
// Made with create(); whoever shows it keeps it.
class PopoverController : public std::enable_shared_from_this<PopoverController> {
    UI_CREATABLE(PopoverController)
public:
    ~PopoverController();
    PopoverController(const PopoverController&) = delete;
    PopoverController& operator=(const PopoverController&) = delete;

    const std::shared_ptr<ViewController>& contentViewController() const { return content_; }
    void setContentViewController(std::shared_ptr<ViewController> content, bool animated = false);

    std::shared_ptr<PopoverControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PopoverControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The content's size; until set, the content's preferred size (a navigation controller's top
    // screen's, plus its bar), else 320 × 480.
    Size popoverContentSize() const;
    void setPopoverContentSize(Size size, bool animated = false);

    // T: a PopoverBackgroundView with the static members that class documents.
    template <class T>
    void setPopoverBackgroundViewClass()
    {
        static_assert(Creatable<T>, "the frame class declares UI_CREATABLE(itself)");
        background_ = {[](Rect f) -> std::shared_ptr<PopoverBackgroundView> { return T::create(f); }, T::arrowBase(),
            T::arrowHeight(), T::contentViewInsets(), false};
    }

    // The rectangle is in the view's own coordinates.
    void presentPopoverFromRect(Rect rect, View& inView, PopoverArrowDirection permittedArrowDirections, bool animated);
    void dismissPopoverAnimated(bool animated);
    bool isPopoverVisible() const { return visible_; }
    PopoverArrowDirection popoverArrowDirection() const { return direction_; }

    // Where the popover is, in window coordinates (arrow included), and its frame view.
    Rect popoverFrame() const;
    const std::shared_ptr<PopoverBackgroundView>& backgroundView() const { return backgroundView_; }
    // The view the content screen's view sits in.
    const std::shared_ptr<View>& containerView() const { return container_; }

    static constexpr double screenMargin = 10;
    static constexpr double fadeDuration = 0.2;

protected:
    explicit PopoverController(std::shared_ptr<ViewController> content);

private:
    struct BackgroundClass {
        std::function<std::shared_ptr<PopoverBackgroundView>(Rect)> make;
        double arrowBase, arrowHeight;
        EdgeInsets insets;
        bool standard;
    };
    struct Placement {
        Rect frame;
        Rect content;  // in the frame's coordinates
        PopoverArrowDirection direction;
        double arrowOffset;
    };
    Placement place(Size content) const;
    void applyPlacement(const Placement& p);
    void tappedOutside();
    void finishDismissal(bool report);

    std::shared_ptr<ViewController> content_;
    std::weak_ptr<PopoverControllerDelegate> delegate_;
    std::optional<Size> contentSize_;
    BackgroundClass background_;
    bool visible_ = false;
    bool dismissing_ = false;
    PopoverArrowDirection direction_ = PopoverArrowDirectionUnknown;
    PopoverArrowDirection permitted_ = PopoverArrowDirectionAny;
    Rect anchor_{};                      // in window coordinates
    std::shared_ptr<View> dismissView_;  // covers the window and catches taps outside
    std::shared_ptr<View> popoverView_;
    std::shared_ptr<PopoverBackgroundView> backgroundView_;
    std::shared_ptr<View> container_;
};

}  // namespace ui
