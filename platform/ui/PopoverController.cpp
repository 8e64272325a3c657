/*
 * Shows a content screen in a panel that points an arrow at an anchor, and takes it away again.
 * Presenting builds a tap-catching layer and the panel, lets the content begin appearing, then has
 * place compute a Placement that applyPlacement puts into effect. Dismissal goes through
 * finishDismissal, at once or after a fade. During a fade visible_ and dismissing_ are both true,
 * which keeps a second dismissal from starting. Each beginAppearance on the content needs its
 * matching endAppearance.
 */
#include "platform/ui/PopoverController.h"

#include <algorithm>

#include "platform/ui/NavigationController.h"
#include "platform/ui/StandardPopoverBackgroundView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

namespace ui {

PopoverController::PopoverController(std::shared_ptr<ViewController> content) : content_(std::move(content))
{
    setPopoverBackgroundViewClass<StandardPopoverBackgroundView>();
    // Makes presentPopoverFromRect add the rounded content corners and the shadow.
    background_.standard = true;
}

PopoverController::~PopoverController()
{
    // The window holds these views too, so they would stay on screen after the controller is gone.
    if (dismissView_)
        dismissView_->removeFromSuperview();
    if (popoverView_)
        popoverView_->removeFromSuperview();
}

// A size set explicitly wins over the content's preference. For a navigation controller the top
// screen's size counts, plus the bar's height when the bar is shown. If either side is not
// positive, both are replaced by 320 by 480.
Size PopoverController::popoverContentSize() const
{
    if (contentSize_)
        return *contentSize_;
    Size s{};
    if (auto* nav = dynamic_cast<NavigationController*>(content_.get())) {
        auto top = nav->topViewController();
        if (top)
            s = top->preferredContentSize();
        if (s.width > 0 && s.height > 0 && !nav->isNavigationBarHidden())
            s.height += NavigationBar::height;
    } else if (content_) {
        s = content_->preferredContentSize();
    }
    if (s.width <= 0 || s.height <= 0)
        s = {320, 480};
    return s;
}

void PopoverController::setContentViewController(std::shared_ptr<ViewController> content, bool)
{
    if (content == content_)
        return;
    // On screen, the old content leaves completely before the new one enters, and the new view
    // fills the existing container, so the panel keeps its size. Off screen the content is just
    // stored, and presenting adds its view.
    if (visible_ && content_) {
        content_->beginAppearance(false, false);
        content_->view()->removeFromSuperview();
        content_->endAppearance();
    }
    content_ = std::move(content);
    if (visible_ && content_) {
        auto& v = content_->view();
        v->setFrame(container_->bounds());
        v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        content_->beginAppearance(true, false);
        container_->addSubview(v);
        content_->endAppearance();
    }
}

void PopoverController::setPopoverContentSize(Size size, bool animated)
{
    // Kept for later presentations too, where it overrides the content's preferred size.
    contentSize_ = size;
    if (!visible_ || dismissing_)
        return;
    Placement p = place(size);
    if (animated)
        View::animateWithDuration(0.25, [&] { applyPlacement(p); });
    else
        applyPlacement(p);
}

Rect PopoverController::popoverFrame() const { return popoverView_ && visible_ ? popoverView_->frame() : Rect{}; }

PopoverController::Placement PopoverController::place(Size c) const
{
    // The layer covers the window, so its bounds are the space to place in, in the same
    // coordinates as the anchor.
    Size screen = dismissView_ ? dismissView_->bounds().size : Size{};
    const double m = screenMargin, a = background_.arrowHeight, base = background_.arrowBase;
    const EdgeInsets& in = background_.insets;
    double panelW = c.width + in.left + in.right, panelH = c.height + in.top + in.bottom;
    struct Option {
        PopoverArrowDirection direction;
        double space, need;
    };
    // Listed in order of preference. An arrow pointing up puts the popover below the anchor, so it
    // needs the room under it. If the margin were 10, an anchor from 660 to 700 on a 768 high
    // screen would leave 58 below and 650 above, so a panel needing 300 would go above, with its
    // arrow down.
    const Option options[] = {
        {PopoverArrowDirectionUp, screen.height - m - anchor_.maxY(), panelH + a},
        {PopoverArrowDirectionDown, anchor_.minY() - m, panelH + a},
        {PopoverArrowDirectionLeft, screen.width - m - anchor_.maxX(), panelW + a},
        {PopoverArrowDirectionRight, anchor_.minX() - m, panelW + a},
    };
    // Drops bits that name no side; a mask with none left allows all four. This guarantees that
    // one option is chosen below.
    PopoverArrowDirection permitted = permitted_ & PopoverArrowDirectionAny;
    if (!permitted)
        permitted = PopoverArrowDirectionAny;
    const Option* chosen = nullptr;
    for (const Option& o : options)
        if ((permitted & o.direction) && o.need <= o.space) {
            chosen = &o;
            break;
        }
    // Nothing fits: the side with the smallest shortfall, the panel cut to the room there.
    if (!chosen)
        for (const Option& o : options)
            if ((permitted & o.direction) && (!chosen || o.space - o.need > chosen->space - chosen->need))
                chosen = &o;

    Placement p;
    p.direction = chosen->direction;
    bool vertical = p.direction == PopoverArrowDirectionUp || p.direction == PopoverArrowDirectionDown;
    // The length taken by arrow and insets alone, with no content. If these came to 35, a popover
    // needing 335 with 200 to spare would be 200 long and keep 165 for content.
    double least = a + (vertical ? in.top + in.bottom : in.left + in.right);
    double mainSize = std::max(least, std::min(chosen->need, chosen->space));
    if (vertical) {
        double w = std::min(panelW, std::max(0.0, screen.width - 2 * m));
        // Centred on the anchor, then pushed inside the screen margins. The inner max keeps the
        // upper bound from falling below the lower one, which std::clamp does not allow.
        double x = std::clamp(anchor_.midX() - w / 2, m, std::max(m, screen.width - m - w));
        double y = p.direction == PopoverArrowDirectionUp ? anchor_.maxY() : anchor_.minY() - mainSize;
        p.frame = Rect(x, y, w, mainSize);
        // Keeps the arrow's base clear of the rounded corners. If the base were 30 and the radius
        // 10, a 300 wide panel would allow 125 either way, so an anchor 130 left of the middle
        // would give -125.
        double limit = std::max(0.0, w / 2 - base / 2 - StandardPopoverBackgroundView::cornerRadius);
        p.arrowOffset = std::clamp(anchor_.midX() - (x + w / 2), -limit, limit);
        // An arrow on the top edge pushes the content down by its height; one on the bottom edge
        // does not move it.
        double top = (p.direction == PopoverArrowDirectionUp ? a : 0) + in.top;
        p.content = Rect(in.left, top, std::max(0.0, w - in.left - in.right), std::max(0.0, mainSize - least));
    } else {
        // The same steps with the axes swapped: the height is centred and cut to the screen, and
        // the arrow slides vertically.
        double h = std::min(panelH, std::max(0.0, screen.height - 2 * m));
        double y = std::clamp(anchor_.midY() - h / 2, m, std::max(m, screen.height - m - h));
        double x = p.direction == PopoverArrowDirectionLeft ? anchor_.maxX() : anchor_.minX() - mainSize;
        p.frame = Rect(x, y, mainSize, h);
        double limit = std::max(0.0, h / 2 - base / 2 - StandardPopoverBackgroundView::cornerRadius);
        p.arrowOffset = std::clamp(anchor_.midY() - (y + h / 2), -limit, limit);
        double left = (p.direction == PopoverArrowDirectionLeft ? a : 0) + in.left;
        p.content = Rect(left, in.top, std::max(0.0, mainSize - least), std::max(0.0, h - in.top - in.bottom));
    }
    return p;
}

// The panel's frame is in window coordinates, while the background and container are placed
// relative to the panel. All three views must exist already.
void PopoverController::applyPlacement(const Placement& p)
{
    direction_ = p.direction;
    popoverView_->setFrame(p.frame);
    backgroundView_->setFrame(Rect({0, 0}, p.frame.size));
    backgroundView_->setArrowDirection(p.direction);
    backgroundView_->setArrowOffset(p.arrowOffset);
    container_->setFrame(p.content);
    if (content_)
        content_->view()->setFrame(Rect({0, 0}, p.content.size));
}

void PopoverController::presentPopoverFromRect(Rect rect, View& inView, PopoverArrowDirection permitted, bool animated)
{
    Window* window = inView.window();
    if (!window || !content_)
        return;
    if (visible_ && !dismissing_) {
        // Shown already: it moves to the new anchor.
        anchor_ = inView.convertRect(rect, nullptr);
        permitted_ = permitted;
        applyPlacement(place(popoverContentSize()));
        return;
    }
    // A fade still running is ended now, without the did-dismiss call, so the content's appearance
    // calls stay paired and the old views are gone before new ones are made.
    if (dismissing_)
        finishDismissal(false);
    anchor_ = inView.convertRect(rect, nullptr);
    permitted_ = permitted;

    dismissView_ = View::create(window->bounds());
    dismissView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // The controller owns the layer that carries this recognizer, so the callback holds it weakly
    // to avoid a cycle.
    std::weak_ptr<PopoverController> weak = weak_from_this();
    dismissView_->addGestureRecognizer(TapGestureRecognizer::create([weak](Sender&) {
        if (auto self = weak.lock())
            self->tappedOutside();
    }));
    popoverView_ = View::create();
    backgroundView_ = background_.make(Rect{});
    // Added before the container so that the content lies above the background.
    popoverView_->addSubview(backgroundView_);
    container_ = View::create();
    container_->setClipsToBounds(true);
    if (background_.standard) {
        container_->layer()->setCornerRadius(StandardPopoverBackgroundView::cornerRadius);
        backgroundView_->layer()->setShadowOpacity(0.25);
        backgroundView_->layer()->setShadowRadius(10);
        backgroundView_->layer()->setShadowOffset({0, 2});
    }
    popoverView_->addSubview(container_);
    auto& contentView = content_->view();
    contentView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    container_->addSubview(contentView);

    // Set once the views exist but before the content is told, so a call to setPopoverContentSize
    // from its appearance callback already takes effect.
    visible_ = true;
    // The content may set its size as it is about to appear.
    content_->beginAppearance(true, animated);
    applyPlacement(place(popoverContentSize()));
    // The layer goes in first, leaving the panel above it; only taps outside the panel reach the
    // layer.
    window->addSubview(dismissView_);
    window->addSubview(popoverView_);
    // The completion holds the content itself, so the screen that began to appear gets its end
    // even if the controller has gone by then.
    auto content = content_;
    if (animated) {
        popoverView_->setAlpha(0);
        auto pv = popoverView_;
        View::animateWithDuration(
            fadeDuration, [pv] { pv->setAlpha(1); }, [content](bool) { content->endAppearance(); });
    } else {
        content->endAppearance();
    }
}

void PopoverController::tappedOutside()
{
    if (!visible_ || dismissing_)
        return;
    // Keeps the controller alive while the delegate decides. A delegate can refuse; without one
    // the tap dismisses.
    auto self = shared_from_this();
    if (auto d = delegate(); d && !d->popoverControllerShouldDismissPopover(*this))
        return;
    dismissing_ = true;
    content_->beginAppearance(false, true);
    // Removed before the fade, so taps outside go to the window's other views while the panel
    // disappears.
    dismissView_->removeFromSuperview();
    auto pv = popoverView_;
    std::weak_ptr<PopoverController> weak = self;
    View::animateWithDuration(
        fadeDuration, [pv] { pv->setAlpha(0); },
        [weak](bool) {
            if (auto s = weak.lock(); s && s->dismissing_)
                s->finishDismissal(true);
        });
}

// Dismissal from code neither asks the delegate nor tells it afterwards, unlike a tap outside.
void PopoverController::dismissPopoverAnimated(bool animated)
{
    if (!visible_ || dismissing_)
        return;
    dismissing_ = true;
    content_->beginAppearance(false, animated);
    dismissView_->removeFromSuperview();
    if (!animated) {
        finishDismissal(false);
        return;
    }
    auto pv = popoverView_;
    std::weak_ptr<PopoverController> weak = weak_from_this();
    View::animateWithDuration(
        fadeDuration, [pv] { pv->setAlpha(0); },
        [weak](bool) {
            // A new presentation may have finished this dismissal during the fade, and then the
            // flag is already cleared.
            if (auto s = weak.lock(); s && s->dismissing_)
                s->finishDismissal(false);
        });
}

void PopoverController::finishDismissal(bool report)
{
    auto self = shared_from_this();
    popoverView_->removeFromSuperview();
    if (content_) {
        content_->view()->removeFromSuperview();
        content_->endAppearance();
    }
    // Both flags are cleared before the delegate hears of it, so it can present the popover again
    // from within the callback.
    visible_ = false;
    dismissing_ = false;
    if (report)
        if (auto d = delegate())
            d->popoverControllerDidDismissPopover(*this);
}

}  // namespace ui
