#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

namespace ui {

// A stack of screens with a bar on top. Pushing and popping slide the screens sideways when
// animated and call, in order: the incoming screen's willMoveToParentViewController (push), the
// outgoing screen's willMoveToParentViewController(null) (pop), viewWillDisappear of the outgoing,
// viewWillAppear of the incoming, then after the slide viewDidDisappear of the outgoing,
// didMoveToParentViewController(null) of a popped screen, viewDidAppear of the incoming and
// didMoveToParentViewController of a pushed one.
class NavigationController : public ViewController {
    UI_CREATABLE(NavigationController)
public:
    static constexpr double transitionDuration = 0.35;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers();
    std::shared_ptr<ViewController> topViewController();
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // The popped screen; none at the root.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);

    const std::shared_ptr<NavigationBar>& navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);

    // The area the top screen's view fills.
    Rect contentFrame();

    void loadView() override;
    void viewWillAppear(bool animated) override;

protected:
    explicit NavigationController(std::shared_ptr<ViewController> root);

private:
    void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, bool push, bool animated,
        std::vector<std::shared_ptr<ViewController>> removed);
    void finishRunningTransition();
    void updateBar();
    void ensureRoot();
    void layoutContent();
    // A screen in the stack has a new title.
    void titleDidChange(ViewController* controller);
    friend class NavigationView;
    friend class ViewController;

    std::shared_ptr<ViewController> initialRoot_;
    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<View> container_;
    bool barHidden_ = false;
    std::function<void()> pendingFinish_;
    int transitionGeneration_ = 0;
};

}  // namespace ui
