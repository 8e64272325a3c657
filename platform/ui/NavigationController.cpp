/*
 * Runs a stack of screens below a navigation bar. Pushes and pops change stack_ at once, then
 * transition brings the views, appearance calls and parent links into line. An animated slide
 * leaves its closing steps in pendingFinish_, and the next push or pop runs them before starting
 * its own. The root passed to the constructor waits in initialRoot_ until ensureRoot adopts it,
 * which is why the stack's public methods call that first.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Window.h"

namespace ui {

// The navigation controller's own view: the bar on top, the screens' container below it.
class NavigationView : public View {
public:
    explicit NavigationView(NavigationController* owner) : owner_(owner) {}
    void layoutSubviews() override { owner_->layoutContent(); }

private:
    // A plain pointer, since a shared one would form a cycle with the controller that holds this
    // view.
    NavigationController* owner_;
};

// The root is only stored here: adopting it needs shared_from_this, which does not work inside a
// constructor.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) : initialRoot_(std::move(root)) {}

void NavigationController::ensureRoot()
{
    if (!initialRoot_)
        return;
    // Emptied before the root is adopted, so a callback that re-enters ensureRoot cannot push it
    // twice.
    auto root = std::move(initialRoot_);
    initialRoot_.reset();
    addChildViewController(root);
    stack_.push_back(root);
    root->didMoveToParentViewController(shared_from_this());
}

const std::vector<std::shared_ptr<ViewController>>& NavigationController::viewControllers()
{
    ensureRoot();
    return stack_;
}

std::shared_ptr<ViewController> NavigationController::topViewController()
{
    ensureRoot();
    return stack_.empty() ? nullptr : stack_.back();
}

const std::shared_ptr<NavigationBar>& NavigationController::navigationBar()
{
    // Called for its effect: loading the view is what creates bar_.
    view();
    return bar_;
}

void NavigationController::loadView()
{
    ensureRoot();
    auto v = std::make_shared<NavigationView>(this);
    v->setFrame(Rect(0, 0, 320, 480));
    v->setBackgroundColor(Color::white());
    container_ = View::create();
    container_->setClipsToBounds(true);
    v->addSubview(container_);
    bar_ = NavigationBar::create();
    bar_->setBackAction([this] { popViewControllerAnimated(true); });
    v->addSubview(bar_);
    // Must precede layoutContent, which asks for view() and needs it to be set already.
    setView(v);
    if (auto top = topViewController()) {
        auto tv = top->view();
        tv->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        container_->addSubview(tv);
    }
    layoutContent();
    updateBar();
}

void NavigationController::viewWillAppear(bool) { updateBar(); }

Rect NavigationController::contentFrame()
{
    Rect b = view()->bounds();
    // In a view 480 high, a visible bar leaves 436 starting at 44; a hidden one leaves all 480. A
    // view shorter than the bar gets height 0.
    double top = barHidden_ ? 0 : NavigationBar::height;
    return Rect(0, top, b.width(), std::max(0.0, b.height() - top));
}

void NavigationController::layoutContent()
{
    if (!bar_)
        return;
    Rect b = view()->bounds();
    bar_->setFrame(Rect(0, 0, b.width(), NavigationBar::height));
    bar_->setHidden(barHidden_);
    Rect c = contentFrame();
    container_->setFrame(c);
    // During a slide the animation owns the screens' frames, and setting them here would make both
    // jump into place.
    if (!pendingFinish_)
        for (auto& s : container_->subviews())
            s->setFrame(Rect(0, 0, c.width(), c.height()));
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    if (hidden == barHidden_)
        return;
    barHidden_ = hidden;
    // Before loading, the flag is enough, as loadView applies it through layoutContent.
    if (!isViewLoaded())
        return;
    if (animated) {
        View::animateWithDuration(0.2, [&] { layoutContent(); });
    } else {
        layoutContent();
    }
}

void NavigationController::titleDidChange(ViewController*) { updateBar(); }

void NavigationController::updateBar()
{
    if (!bar_)
        return;
    auto top = stack_.empty() ? nullptr : stack_.back();
    bar_->setTitle(top ? top->title() : "");
    // With "Home" below "Detail", the bar shows "Detail" and the back button gets "Home". An
    // untitled previous screen gives "Back", and a lone root passes an empty string, which hides
    // the button.
    if (stack_.size() >= 2) {
        const std::string& previous = stack_[stack_.size() - 2]->title();
        bar_->setBackTitle(previous.empty() ? "Back" : previous);
    } else {
        bar_->setBackTitle("");
    }
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    ensureRoot();
    // A screen that is already a child is ignored, so it cannot be in the stack twice.
    if (!controller || controller->parentViewController().get() == this)
        return;
    finishRunningTransition();
    auto from = stack_.empty() ? nullptr : stack_.back();
    addChildViewController(controller);
    stack_.push_back(controller);
    transition(from, controller, true, animated, {});
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated)
{
    ensureRoot();
    finishRunningTransition();
    if (stack_.size() < 2)
        return nullptr;
    auto from = stack_.back();
    from->willMoveToParentViewController(nullptr);
    stack_.pop_back();
    transition(from, stack_.back(), false, animated, {from});
    return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    ensureRoot();
    finishRunningTransition();
    if (stack_.size() < 2)
        return {};
    // For [R, A, B] this holds [A, B]. B is told before A, and only B slides out.
    std::vector<std::shared_ptr<ViewController>> popped(stack_.begin() + 1, stack_.end());
    for (auto it = popped.rbegin(); it != popped.rend(); ++it)
        (*it)->willMoveToParentViewController(nullptr);
    auto from = stack_.back();
    stack_.resize(1);
    transition(from, stack_.front(), false, animated, popped);
    return popped;
}

void NavigationController::finishRunningTransition()
{
    if (!pendingFinish_)
        return;
    // Cleared before the call, so a callback that pushes or pops finds nothing pending and does
    // not run the same steps again.
    auto finish = std::move(pendingFinish_);
    pendingFinish_ = nullptr;
    finish();
}

void NavigationController::transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
    bool push, bool animated, std::vector<std::shared_ptr<ViewController>> removed)
{
    auto self = sharedFromThis();
    // loadView later adds just the top screen's view, so no views are touched here.
    if (!isViewLoaded()) {
        // Nothing is on screen yet: only the bookkeeping happens.
        for (auto& r : removed)
            r->removeFromParentViewController();
        if (push)
            to->didMoveToParentViewController(self);
        return;
    }
    bool visible = isAppeared() || view()->window() != nullptr;
    auto toView = to->view();
    Rect c = contentFrame();
    Rect place(0, 0, c.width(), c.height());
    toView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    if (visible) {
        if (from)
            from->beginAppearance(false, animated);
        to->beginAppearance(true, animated);
    }
    // An outgoing view that was never loaded is not loaded merely to be removed.
    std::shared_ptr<View> fromView = from && from->isViewLoaded() ? from->view() : nullptr;
    // A pushed view goes on top; after a pop the revealed view goes underneath, so the leaving one
    // slides off it.
    if (push || !fromView)
        container_->addSubview(toView);
    else
        container_->insertSubview(toView, 0);
    updateBar();

    // Held by this controller until it runs, so it must not hold the controller itself.
    std::weak_ptr<NavigationController> weakSelf = self;
    auto finish = [weakSelf, from, to, push, visible, removed, fromView, place] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // The view may have been moved to another parent during the slide, and is then left there.
        if (fromView && fromView->superview() == self->container_.get())
            fromView->removeFromSuperview();
        to->view()->setFrame(place);
        if (visible && from)
            from->endAppearance();
        for (auto& r : removed)
            r->removeFromParentViewController();
        if (visible)
            to->endAppearance();
        if (push)
            to->didMoveToParentViewController(self);
    };
    if (animated && visible && fromView) {
        double w = place.width();
        // With a width of 320, a push starts the new view at 320 and moves the old one to about
        // -107. A pop mirrors this: the revealed view starts at -107 and the leaving one ends at
        // 320.
        toView->setFrame(place.offsetBy(push ? w : -w / 3, 0));
        pendingFinish_ = finish;
        // If a second slide starts before the first one's completion arrives, that completion
        // carries the older number and is ignored; otherwise it would end the second slide early.
        int generation = ++transitionGeneration_;
        // The first block captures locals by reference, so it must run before this function
        // returns. The completion runs later and captures by value.
        View::animateWithDuration(
            transitionDuration,
            [&] {
                toView->setFrame(place);
                fromView->setFrame(place.offsetBy(push ? -w / 3 : w, 0));
            },
            [weakSelf, generation](bool) {
                auto self = weakSelf.lock();
                if (self && generation == self->transitionGeneration_)
                    self->finishRunningTransition();
            });
    } else {
        toView->setFrame(place);
        finish();
    }
}

}  // namespace ui
