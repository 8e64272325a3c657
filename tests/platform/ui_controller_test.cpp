/*
 * Drives a navigation stack, child controllers and modal screens in a test window and compares the
 * exact order of their life-cycle calls. Recorder screens append to one shared journal, so an
 * expected list checks the order between screens as well as within one. The Navigation fixture
 * installs a navigation controller with A at its root and empties the journal, so a test starts
 * with A on screen. Animations move with the harness's clock: a test advances it part-way to look
 * at a transition in flight, or runs it until idle to see the end state.
 */
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/InterfaceBindings.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestHarness.h"
#include "platform/ui/TextDrawing.h"
#include "platform/ui/ViewController.h"

using namespace ui;

namespace {

// A screen that writes each life-cycle call into a shared journal.
class Recorder : public ViewController {
public:
    // The parameter has been moved from by the time the body runs, so the title is set from the
    // member. Title and journal prefix are thus the same text.
    Recorder(std::string name, std::vector<std::string>& journal) : name_(std::move(name)), journal_(journal)
    {
        setTitle(name_);
    }
    void viewDidLoad() override { note("viewDidLoad"); }
    void viewWillAppear(bool) override { note("viewWillAppear"); }
    void viewDidAppear(bool) override { note("viewDidAppear"); }
    void viewWillDisappear(bool) override { note("viewWillDisappear"); }
    void viewDidDisappear(bool) override { note("viewDidDisappear"); }
    void willMoveToParentViewController(const std::shared_ptr<ViewController>& p) override
    {
        note(p ? "willMoveToParent" : "willMoveToParent(null)");
    }
    void didMoveToParentViewController(const std::shared_ptr<ViewController>& p) override
    {
        note(p ? "didMoveToParent" : "didMoveToParent(null)");
    }

private:
    void note(const std::string& what) { journal_.push_back(name_ + "." + what); }
    std::string name_;
    // A reference, so several screens share one list; the list has to live as long as the screens
    // that write to it.
    std::vector<std::string>& journal_;
};

using Journal = std::vector<std::string>;

struct Navigation : ::testing::Test {
    TestHarness h;
    Journal journal;
    std::shared_ptr<Recorder> a = std::make_shared<Recorder>("A", journal);
    std::shared_ptr<Recorder> b = std::make_shared<Recorder>("B", journal);
    std::shared_ptr<NavigationController> nav = NavigationController::create(a);
    void SetUp() override
    {
        h.setRootViewController(nav);
        // Installing the root has already loaded and shown A; without the clear those entries
        // would stand at the front of the expected lists.
        journal.clear();
    }
};

}  // namespace

// Builds a second harness and journal because SetUp has emptied the fixture's. The two parent
// calls come before viewDidLoad: the navigation controller adopts its root before the root's view
// is loaded for the window.
TEST_F(Navigation, RootAppearsWithTheWindow)
{
    TestHarness fresh;
    Journal j;
    auto root = std::make_shared<Recorder>("R", j);
    fresh.setRootViewController(NavigationController::create(root));
    EXPECT_EQ(j,
        (Journal{"R.willMoveToParent", "R.didMoveToParent", "R.viewDidLoad", "R.viewWillAppear", "R.viewDidAppear"}));
}

TEST_F(Navigation, PushAndPopCallTheLifeCycleInOrder)
{
    // The plain pass has to come first: it loads B's view, which survives the pop, so viewDidLoad
    // is expected there and not in the animated pass.
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        journal.clear();
        nav->pushViewController(b, animated);
        if (animated) {
            // Half-way the screens are both on screen and the did-calls have not come yet.
            h.advance(NavigationController::transitionDuration / 2);
            EXPECT_EQ(journal.back(), "B.viewWillAppear");
            // The incoming view slides in from the right; presentationFrame gives its place in
            // mid-animation, while frame, checked below, is where it ends.
            EXPECT_GT(b->view()->presentationFrame().minX(), 0);
            h.runUntilIdle();
        }
        Journal expectedPush = {"B.willMoveToParent", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear",
            "B.viewDidAppear", "B.didMoveToParent"};
        if (!animated)
            expectedPush.insert(expectedPush.begin() + 1, "B.viewDidLoad");
        // In the plain pass nothing has run the clock since the push, so the whole sequence must
        // have happened inside the call.
        EXPECT_EQ(journal, expectedPush);
        EXPECT_EQ(nav->topViewController(), b);
        EXPECT_EQ(b->navigationController(), nav.get());
        // The bar takes 44 of the 568 points, which leaves the screen 524.
        EXPECT_EQ(b->view()->frame(), Rect(0, 0, 320, 568 - 44));
        EXPECT_EQ(nav->navigationBar()->title(), "B");

        journal.clear();
        EXPECT_EQ(nav->popViewControllerAnimated(animated), b);
        h.runUntilIdle();
        EXPECT_EQ(journal,
            (Journal{"B.willMoveToParent(null)", "B.viewWillDisappear", "A.viewWillAppear", "B.viewDidDisappear",
                "B.didMoveToParent(null)", "A.viewDidAppear"}));
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        EXPECT_EQ(b->parentViewController(), nullptr);
        EXPECT_EQ(b->view()->superview(), nullptr);
    }
}

// B lies hidden under C during the pop to the root, so it gets the two parent calls but no
// disappear calls.
TEST_F(Navigation, PopAtTheRootDoesNothingAndPopToRootSkipsHiddenScreens)
{
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
    auto c = std::make_shared<Recorder>("C", journal);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    journal.clear();
    auto popped = nav->popToRootViewControllerAnimated(false);
    // The result lists the removed screens from the bottom up, although the willMove calls went
    // from the top down.
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{b, c}));
    EXPECT_EQ(journal,
        (Journal{"C.willMoveToParent(null)", "B.willMoveToParent(null)", "C.viewWillDisappear", "A.viewWillAppear",
            "C.viewDidDisappear", "B.didMoveToParent(null)", "C.didMoveToParent(null)", "A.viewDidAppear"}));
    EXPECT_EQ(nav->topViewController(), a);
}

TEST_F(Navigation, BackButtonPopsAndBarCanBeHidden)
{
    nav->pushViewController(b, false);
    auto back = nav->navigationBar()->backButton();
    EXPECT_FALSE(back->isHidden());
    EXPECT_EQ(back->currentTitle(), "\u2039 A");
    h.tap(*back);
    h.runUntilIdle();
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_TRUE(back->isHidden());
    nav->setNavigationBarHidden(true, false);
    h.runUntilIdle();
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    EXPECT_EQ(a->view()->frame(), Rect(0, 0, 320, 568));
}

TEST_F(Navigation, ATitleTooLongToStayCentredMovesRightBeforeItIsCut)
{
    TextStyle style;
    style.font = Font::boldSystemFontOfSize(17);
    struct {
        std::string title;
        bool centred;
    } cases[] = {{"Pieces", true}, {"Start with Effect", false}};
    // This screen lies under the tested ones, so its title becomes the back button's and takes up
    // room at the left of the bar.
    nav->pushViewController(std::make_shared<Recorder>("Settings", journal), false);
    for (const auto& c : cases) {
        auto screen = std::make_shared<Recorder>(c.title, journal);
        nav->pushViewController(screen, false);
        h.runUntilIdle();
        std::shared_ptr<Label> label;
        for (const auto& view : nav->navigationBar()->subviews())
            if (auto l = std::dynamic_pointer_cast<Label>(view); l && l->text() == c.title)
                label = l;
        ASSERT_TRUE(label) << c.title;
        const Rect frame = label->frame();
        EXPECT_GE(frame.width(), text::measure(c.title, style, 10000).width) << c.title;
        EXPECT_LE(frame.maxX(), 320) << c.title;
        // Centred means equal margins: a label from 130 to 190 leaves 130 on the left and 320 -
        // 190 = 130 on the right.
        EXPECT_EQ(frame.minX() == 320 - frame.maxX(), c.centred) << c.title;
        nav->popViewControllerAnimated(false);
        h.runUntilIdle();
    }
}

// Shows who makes which call. Adding a child sends willMoveToParent by itself and removing it
// sends didMoveToParent(null); the other two, didMoveToParent after adding and
// willMoveToParent(null) before removing, are up to the code that moves the child.
TEST_F(Navigation, ChildControllersMoveInAndOut)
{
    auto child = std::make_shared<Recorder>("C", journal);
    a->addChildViewController(child);
    a->view()->addSubview(child->view());
    child->didMoveToParentViewController(a);
    EXPECT_EQ(a->childViewControllers().size(), 1u);
    EXPECT_EQ(child->parentViewController(), a);
    EXPECT_EQ(child->navigationController(), nav.get());
    child->willMoveToParentViewController(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    // Its view going onto and off the showing parent's view makes it appear and disappear.
    EXPECT_EQ(journal,
        (Journal{"C.willMoveToParent", "C.viewDidLoad", "C.viewWillAppear", "C.viewDidAppear", "C.didMoveToParent",
            "C.willMoveToParent(null)", "C.viewWillDisappear", "C.viewDidDisappear", "C.didMoveToParent(null)"}));
    EXPECT_TRUE(a->childViewControllers().empty());
    // A child inside the parent's view hears when the parent goes off screen.
    auto inner = std::make_shared<Recorder>("I", journal);
    a->addChildViewController(inner);
    a->view()->addSubview(inner->view());
    inner->didMoveToParentViewController(a);
    journal.clear();
    nav->pushViewController(b, false);
    EXPECT_EQ(journal,
        (Journal{"B.willMoveToParent", "B.viewDidLoad", "A.viewWillDisappear", "I.viewWillDisappear",
            "B.viewWillAppear", "A.viewDidDisappear", "I.viewDidDisappear", "B.viewDidAppear", "B.didMoveToParent"}));
}

TEST_F(Navigation, ModalPresentationAndDismissalWithCompletion)
{
    auto modal = std::make_shared<Recorder>("M", journal);
    int completions = 0;
    // The presenter is the navigation controller, yet the journal shows A, its top screen, hearing
    // the disappear calls. M gets no parent calls, as a presented screen is not a child.
    nav->presentViewController(modal, true, [&] { completions++; });
    EXPECT_EQ(nav->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), nav);
    h.advance(ViewController::modalAnimationDuration / 2);
    EXPECT_EQ(completions, 0);
    EXPECT_GT(modal->view()->presentationFrame().minY(), 0);
    h.runUntilIdle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(modal->view()->frame(), Rect(0, 0, 320, 568));
    EXPECT_EQ(journal,
        (Journal{"M.viewDidLoad", "A.viewWillDisappear", "M.viewWillAppear", "A.viewDidDisappear", "M.viewDidAppear"}));
    // A touch goes to the presented screen, not to what is under it.
    EXPECT_TRUE(h.window()->hitTest({100, 100})->isDescendantOfView(modal->view().get()));
    // A second presentation while one is shown is refused.
    nav->presentViewController(ViewController::create(), false);
    EXPECT_EQ(nav->presentedViewController(), modal);

    journal.clear();
    // Sent to the presented screen itself, and it still clears the link held by its presenter.
    modal->dismissViewControllerAnimated(true, [&] { completions++; });
    h.runUntilIdle();
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(modal->view()->superview(), nullptr);
    EXPECT_EQ(journal, (Journal{"M.viewWillDisappear", "A.viewWillAppear", "M.viewDidDisappear", "A.viewDidAppear"}));
}

TEST_F(Navigation, MemoryWarningAndPreferredContentSizeAreTheControllers)
{
    struct Counting : ViewController {
        int warnings = 0;
        void didReceiveMemoryWarning() override { warnings++; }
    };
    auto c = std::make_shared<Counting>();
    c->didReceiveMemoryWarning();
    EXPECT_EQ(c->warnings, 1);
    c->setPreferredContentSize({290, 307});
    EXPECT_EQ(c->preferredContentSize(), (Size{290, 307}));
    EXPECT_FALSE(c->isViewLoaded());
}

TEST_F(Navigation, OverlayChildPinnedToTheHostCoversItAfterAResize)
{
    // The way a screen lays a help overlay over itself: a child screen whose view is pinned to the
    // host's four edges and fades in to white at 0.7.
    auto overlay = std::make_shared<Recorder>("O", journal);
    auto host = a->view();
    a->addChildViewController(overlay);
    auto ov = overlay->view();
    ov->setFrame(host->frame());
    // Leaves the four edge constraints alone in deciding the place; the frame set above must not
    // count as a constraint beside them.
    ov->setTranslatesAutoresizingMaskIntoConstraints(false);
    host->addSubview(ov);
    using A = LayoutAttribute;
    // Ties leading to left and trailing to right, with factor 1 and offset 0, so the edges
    // coincide. Just the first element names std::pair; the type of the rest follows from it.
    for (auto [mine, theirs] :
        {std::pair{A::Leading, A::Left}, {A::Trailing, A::Right}, {A::Top, A::Top}, {A::Bottom, A::Bottom}})
        host->addConstraint(LayoutConstraint::constraintWithItem(ov, mine, LayoutRelation::Equal, host, theirs, 1, 0));
    overlay->didMoveToParentViewController(a);
    ov->setBackgroundColor(Color::grey(1, 0));
    View::animateWithDuration(0.5, [&] { ov->setBackgroundColor(Color::grey(1, 0.7)); });
    h.advance(0.5);
    EXPECT_NEAR(ov->presentationBackgroundColor()->alpha(), 0.7, 1e-9);
    EXPECT_EQ(ov->frame(), host->bounds());
    h.turnDevice(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(host->bounds().size, (Size{568, 320 - 44}));
    EXPECT_EQ(ov->frame(), host->bounds());
    // Removing itself: no closing animation, gone at once.
    overlay->willMoveToParentViewController(nullptr);
    ov->removeFromSuperview();
    overlay->removeFromParentViewController();
    // The test removes no constraint itself; taking the overlay out of the host must drop the four
    // that name it.
    EXPECT_TRUE(host->constraints().empty());
    EXPECT_TRUE(a->childViewControllers().empty());
}

// The second call must throw as well: a failed load may not leave a half-made or empty view that
// the next call would return.
TEST(UiViewController, AFailedInterfaceLoadIsReportedAgainOnTheNextTry)
{
    auto c = ViewController::create("NoSuchInterfaceFile");
    EXPECT_THROW(c->view(), InterfaceError);
    EXPECT_THROW(c->view(), InterfaceError);
    EXPECT_FALSE(c->isViewLoaded());
}
