/*
 * Loads a controller's view on demand, links controllers into a parent and child tree, and
 * presents one controller over another. Appearance is a four-state machine: beginAppearance enters
 * a transition and endAppearance settles it, each passing the change to children. Presenting and
 * dismissing run both controllers through that pair, with the slide in between when animated.
 * Children and presented controllers are held strongly and the links back are weak, so the two
 * directions form no ownership cycle.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace ui {

ViewController::~ViewController() = default;

const std::shared_ptr<View>& ViewController::view()
{
    // The loading_ flag stops recursion: if loadView calls view() before setting one, it gets the
    // still empty pointer back.
    if (!view_ && !loading_) {
        loading_ = true;
        try {
            loadView();
        } catch (...) {
            loading_ = false;  // a later call tries again and reports the same error
            throw;
        }
        if (!view_)
            view_ = View::create();
        // Cleared before viewDidLoad, which can then call view() and get the finished view.
        loading_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    view_ = std::move(view);
    // lock() on the weak pointer yields null, where shared_from_this would throw, if no shared_ptr
    // owns the controller.
    if (view_)
        view_->setOwningController(weak_from_this().lock());
}

void ViewController::viewDidChangeWindow(bool inWindow)
{
    auto parent = parent_.lock();
    if (!parent || !parent->isAppeared())
        return;
    // Acts only from a settled state. If a container has already called beginAppearance, the state
    // is Appearing or Disappearing and the container's own endAppearance finishes the change.
    if (inWindow && appearance_ == Appearance::Disappeared) {
        beginAppearance(true, false);
        endAppearance();
    } else if (!inWindow && appearance_ == Appearance::Appeared) {
        beginAppearance(false, false);
        endAppearance();
    }
}

void ViewController::loadView()
{
    if (nibName_.empty()) {
        setView(View::create(Rect(0, 0, 320, 480)));
        return;
    }
    setView(InterfaceLoader::load(nibName_, *this));
}

void ViewController::setTitle(std::string title)
{
    title_ = std::move(title);
    if (auto* nav = navigationController())
        nav->titleDidChange(this);
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    if (!child || child.get() == this)
        return;
    if (auto old = child->parentViewController()) {
        if (old.get() == this)
            return;
        // removeFromParentViewController sends only the didMove call, so the willMove call that
        // belongs before it is made here.
        child->willMoveToParentViewController(nullptr);
        child->removeFromParentViewController();
    }
    child->willMoveToParentViewController(shared_from_this());
    children_.push_back(child);
    child->parent_ = weak_from_this();
}

void ViewController::removeFromParentViewController()
{
    auto parent = parent_.lock();
    if (!parent)
        return;
    // The parent's list may hold the last reference; this keeps the controller alive until the
    // callback returns.
    auto self = shared_from_this();
    auto& list = parent->children_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const
{
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto* nav = dynamic_cast<NavigationController*>(p.get()))
            return nav;
    return nullptr;
}

void ViewController::setPreferredContentSize(Size size) { preferredContentSize_ = size; }

// Repeating a call in the same direction does nothing, but a transition may be reversed midway:
// Appearing can turn into Disappearing, and endAppearance then reports only viewDidDisappear.
void ViewController::beginAppearance(bool appearing, bool animated)
{
    if (appearing && (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared))
        return;
    if (!appearing && (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared))
        return;
    appearance_ = appearing ? Appearance::Appearing : Appearance::Disappearing;
    appearanceAnimated_ = animated;
    auto self = shared_from_this();
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    // Iterates over a copy because the callbacks may add or remove children. Children whose view
    // is not loaded or not inside this view's tree are skipped.
    for (auto& c : std::vector(children_))
        if (c->isViewLoaded() && view_ && c->view_->isDescendantOfView(view_.get()))
            c->beginAppearance(appearing, animated);
}

void ViewController::endAppearance()
{
    auto self = shared_from_this();
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        return;
    }
    // Children that never began a transition return at once from their own call.
    for (auto& c : std::vector(children_))
        c->endAppearance();
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
    std::function<void()> completion)
{
    // One presentation at a time, and only from a view that is in a window; otherwise the call is
    // ignored and the completion does not run.
    if (!controller || presented_)
        return;
    Window* window = isViewLoaded() ? view_->window() : nullptr;
    if (!window)
        return;
    auto self = shared_from_this();
    presented_ = controller;
    controller->presenting_ = self;
    auto& presentedView = controller->view();
    Rect full = window->bounds();
    presentedView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    beginAppearance(false, animated);
    controller->beginAppearance(true, animated);
    // Captures both controllers by shared_ptr so they survive until the animation ends.
    auto finish = [self, controller, completion](bool) {
        self->endAppearance();
        controller->endAppearance();
        if (completion)
            completion();
    };
    if (animated) {
        // Placed outside the animation block, so it applies at once. In a window 480 high the view
        // starts at y 480 and slides up to 0.
        presentedView->setFrame(full.offsetBy(0, full.height()));
        window->addSubview(presentedView);
        View::animateWithDuration(
            modalAnimationDuration, [&] { presentedView->setFrame(full); }, finish);
    } else {
        presentedView->setFrame(full);
        window->addSubview(presentedView);
        finish(true);
    }
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    if (!presented_) {
        // With nothing presented, the request passes to the presenter, which then dismisses this
        // controller. Without a presenter it does nothing.
        if (auto presenter = presenting_.lock())
            presenter->dismissViewControllerAnimated(animated, std::move(completion));
        return;
    }
    // What the presented controller presents goes first, without its own animation.
    if (presented_->presented_)
        presented_->dismissViewControllerAnimated(false);
    auto self = shared_from_this();
    auto controller = presented_;
    controller->beginAppearance(false, animated);
    beginAppearance(true, animated);
    // presented_ is cleared only here, so a new presentation is refused until the slide out has
    // finished.
    auto finish = [self, controller, completion](bool) {
        controller->view()->removeFromSuperview();
        self->presented_.reset();
        controller->presenting_.reset();
        controller->endAppearance();
        self->endAppearance();
        if (completion)
            completion();
    };
    // A view that is not in a window has nothing to animate, so the dismissal finishes
    // immediately.
    if (animated && controller->view()->window()) {
        auto v = controller->view();
        Rect f = v->frame();
        View::animateWithDuration(
            modalAnimationDuration, [&] { v->setFrame(f.offsetBy(0, f.height())); }, finish);
    } else {
        finish(true);
    }
}

}  // namespace ui
