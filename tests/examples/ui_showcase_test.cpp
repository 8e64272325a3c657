/*
 * Drives the showcase's first screen in a simulated phone or tablet and checks it by reference
 * pictures, view state and log lines. open builds a harness and a navigation controller for the
 * chosen device, and the tests then tap, drag, turn the device or move the clock. Animations
 * advance only as the harness is told, so a test either steps to an exact moment or runs until
 * idle before it looks at the result.
 */
#include <gtest/gtest.h>

#include "examples/showcase/ShowcaseViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TestHarness.h"
#include "support/reference_picture.h"
#include "support/testdata.h"

using namespace ui;
using showcase::ShowcaseViewController;

namespace {

struct Showcase : ::testing::Test {
    std::unique_ptr<TestHarness> h;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<ShowcaseViewController> screen;
    void open(UserInterfaceIdiom idiom)
    {
        h = std::make_unique<TestHarness>(idiom);
        nav = showcase::makeShowcase();
        // Taken while the showcase is the only screen on the stack. The cast is unchecked, so
        // makeShowcase must put a ShowcaseViewController on top.
        screen = std::static_pointer_cast<ShowcaseViewController>(nav->topViewController());
        h->setRootViewController(nav);
        h->runUntilIdle();
    }
};

}  // namespace

TEST_F(Showcase, PhoneSnapshotMatchesTheReference)
{
    open(UserInterfaceIdiom::Phone);
    expectMatchesReference(h->snapshotScreen(), "ui_showcase_phone.png");
}

TEST_F(Showcase, TabletSnapshotMatchesTheReference)
{
    open(UserInterfaceIdiom::Pad);
    EXPECT_EQ(h->window()->frame().size, (Size{768, 1024}));
    expectMatchesReference(h->snapshotScreen(), "ui_showcase_tablet.png");
}

// Turned, the band, the controls and the toolbar follow the screen's new width and height.
TEST_F(Showcase, LandscapeSnapshotsMatchTheReferences)
{
    struct Case {
        UserInterfaceIdiom idiom;
        Size screen;
        const char* reference;
    };
    for (const Case& c : {Case{UserInterfaceIdiom::Phone, {568, 320}, "ui_showcase_phone_landscape.png"},
             Case{UserInterfaceIdiom::Pad, {1024, 768}, "ui_showcase_tablet_landscape.png"}}) {
        // Opening again for each case gives a fresh harness, so the tablet does not start out
        // turned from the phone's case.
        open(c.idiom);
        h->turnDevice(DeviceOrientation::LandscapeLeft);
        h->runUntilIdle();
        EXPECT_EQ(h->window()->frame().size, c.screen);
        expectMatchesReference(h->snapshotScreen(), c.reference);
    }
}

TEST_F(Showcase, TurningBackUprightShowsTheUprightScreenAgain)
{
    // Uses the same pictures as the upright tests, so anything the landscape layout leaves behind
    // shows up as a difference.
    for (auto [idiom, name] : {std::pair{UserInterfaceIdiom::Phone, "ui_showcase_phone.png"},
             std::pair{UserInterfaceIdiom::Pad, "ui_showcase_tablet.png"}}) {
        open(idiom);
        h->turnDevice(DeviceOrientation::LandscapeLeft);
        // Lets the landscape layout finish before turning back, so a full round trip is tested
        // rather than an interrupted turn.
        h->runUntilIdle();
        h->turnDevice(DeviceOrientation::Portrait);
        h->runUntilIdle();
        expectMatchesReference(h->snapshotScreen(), name);
    }
}

TEST_F(Showcase, SliderUpdatesTheValueLabel)
{
    open(UserInterfaceIdiom::Phone);
    auto slider = h->find<Slider>("slider");
    auto label = h->find<Label>("valueLabel");
    ASSERT_TRUE(slider && label);
    EXPECT_EQ(label->text(), "Value: 50");
    Rect b = slider->bounds();
    // The thumb's place is worked out from the current value, so the drag begins at its centre and
    // the distance moved alone decides the new value.
    Rect thumb = slider->thumbRectForBounds(b, slider->trackRectForBounds(b), slider->value());
    Point start = TestHarness::pointIn(*slider, {thumb.midX(), thumb.midY()});
    // The phone's slider travels 280 - 28 = 252 points over 100: 63 points is 25.
    h->drag({start, {start.x + 63, start.y}});
    EXPECT_EQ(label->text(), "Value: 75");
    EXPECT_NE(std::find(h->logLines().begin(), h->logLines().end(), "Showcase loaded"), h->logLines().end());
}

TEST_F(Showcase, OverlayFadesInAndATapFadesItOut)
{
    open(UserInterfaceIdiom::Phone);
    auto overlay = h->findView("Overlay");
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isHidden());
    h->tap(*h->findView("fadeButton"));
    // The overlay must be visible as soon as the tap is handled, before any time passes, or its
    // fade could not be seen.
    EXPECT_FALSE(overlay->isHidden());
    double t0 = h->now();
    // Both waits are reckoned from t0, so the checks fall at 0.25 and 0.5 seconds after the tap:
    // half faded in, then complete.
    h->advance(t0 + 0.25 - h->now());
    EXPECT_NEAR(overlay->presentationAlpha(), 0.5, 1e-6);
    h->advance(t0 + 0.5 - h->now());
    EXPECT_DOUBLE_EQ(overlay->presentationAlpha(), 1);
    h->tap(*overlay);
    h->runUntilIdle();
    // Hiding comes at the end of the fade out, which is why the test runs until idle first.
    EXPECT_TRUE(overlay->isHidden());
}

TEST_F(Showcase, NextScreenPushesAndItsBackButtonPops)
{
    open(UserInterfaceIdiom::Phone);
    h->tap(*h->findView("nextButton"));
    h->runUntilIdle();
    // The count shows that the details were pushed on top of the showcase rather than put in its
    // place, so there is a screen to go back to.
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->navigationBar()->title(), "Details");
    auto sw = h->find<Switch>("Switch");
    ASSERT_TRUE(sw);
    h->tap(*sw);
    EXPECT_EQ(h->find<Label>("stateLabel")->text(), "On");
    auto lines = h->logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Switch turned on"), lines.end());
    // The back button is found by the previous screen's title, and after the pop only the showcase
    // is left.
    h->tap(*h->findView("Back to showcase"));
    h->runUntilIdle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(Showcase, TurningTheDeviceResizesTheScreenAndKeepsTheToolbarPinned)
{
    open(UserInterfaceIdiom::Phone);
    int notices = 0;
    foundation::ObserverToken token = foundation::NotificationCenter::defaultCenter().addObserver(
        DeviceOrientationDidChangeNotification, [&](const foundation::Notification&) { notices++; });
    h->turnDevice(DeviceOrientation::LandscapeLeft);
    // The observer refers to the local counter, so it is removed before the test ends. The count
    // must be exactly 1 for one turn.
    token.remove();
    EXPECT_EQ(notices, 1);
    // The names are opposite on purpose: when the device turns left, its content turns right to
    // stay upright.
    EXPECT_EQ(Application::sharedApplication().statusBarOrientation(), InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(h->window()->frame().size, (Size{568, 320}));
    auto toolbar = screen->toolbarHeight->firstItem();
    // The top is at 320 - 44 - 56 = 220 and the bottom at 276, so the toolbar keeps its height of
    // 56 while its width grows to the full 568.
    EXPECT_EQ(toolbar->frame(), Rect(0, 320 - 44 - 56, 568, 56));
}
