#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Creatable.h"
#include "platform/ui/GraphicsTypes.h"
#include "platform/ui/View.h"

namespace ui {

class InterfaceBindings;
class NavigationController;

enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext };

// Owns a view tree and gets the life-cycle calls as it comes and goes. The view comes from the
// interface file resources/ui/NAME.json (the phone or tablet variant where one exists) when the
// controller has a name, else from loadView.
class ViewController : public std::enable_shared_from_this<ViewController> {
    UI_CREATABLE(ViewController)
public:
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    const std::string& nibName() const { return nibName_; }

    // Loads the view on first use.
    const std::shared_ptr<View>& view();
    void setView(std::shared_ptr<View> view);
    bool isViewLoaded() const { return view_ != nullptr; }

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void didReceiveMemoryWarning() {}
    // Around every layout pass of the view (after its autoresizing and constraints, so the frames
    // are the new ones), as when the device turns: a screen that arranges its views differently
    // when wide moves them here.
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title);

    // Containment.
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // Calls willMoveToParentViewController on the child; the caller adds the child's view and
    // then calls didMoveToParentViewController.
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    // Calls didMoveToParentViewController(null); the caller has called willMove... before.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(const std::shared_ptr<ViewController>& /*parent*/) {}
    virtual void didMoveToParentViewController(const std::shared_ptr<ViewController>& /*parent*/) {}
    // The nearest navigation controller among this controller and its ancestors.
    NavigationController* navigationController() const;

    // Modal presentation over the whole window.
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
        std::function<void()> completion = {});
    // Dismisses what this controller presents, or this controller when it is the presented one.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    const std::shared_ptr<ViewController>& presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    ModalPresentationStyle modalPresentationStyle() const { return modalStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { modalStyle_ = s; }

    Size preferredContentSize() const { return preferredContentSize_; }
    void setPreferredContentSize(Size size);

    static constexpr double modalAnimationDuration = 0.3;

    // Appearance calls, forwarded to children whose views are in this one's tree. Containers call
    // these; screens do not.
    void beginAppearance(bool appearing, bool animated);
    void endAppearance();
    bool isAppeared() const { return appearance_ == Appearance::Appeared; }

protected:
    ViewController() = default;
    // initWithNibName:bundle: — the bundle is always the main one.
    explicit ViewController(std::string nibName) : nibName_(std::move(nibName)) {}

    // The outlets and actions the interface file may connect to; the loader asks while it loads.
    virtual void declareInterface(InterfaceBindings&) {}

private:
    friend class InterfaceBuilder;
    friend class View;
    // A child screen whose view is put on or taken off a screen that is showing appears or
    // disappears with it; containers that call the appearance methods themselves are not affected.
    void viewDidChangeWindow(bool inWindow);
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    std::string nibName_;
    std::string title_;
    std::shared_ptr<View> view_;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    ModalPresentationStyle modalStyle_ = ModalPresentationStyle::FullScreen;
    Size preferredContentSize_{};
    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;
    bool loading_ = false;
};

}  // namespace ui
