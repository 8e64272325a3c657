// Popovers (placement, dismissal, custom frames), alerts and the progress overlay.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/StretchableImageView.h"
#include "platform/ui/TestHarness.h"
#include "platform/ui/ViewController.h"

using namespace ui;

namespace {

// Gives each test a fresh tablet-sized harness with an empty root screen, on which popovers,
// alerts and overlays are then shown. Three suites use it under other names. A test presents
// something, runs the harness until idle so that layout and animations finish, and then checks
// frames, pixels, callbacks or where a tap ends up.
struct Screen : ::testing::Test {
    TestHarness h{UserInterfaceIdiom::Pad};
    std::shared_ptr<ViewController> host = ViewController::create();
    // The root screen goes in before the test body runs, so that root() is already part of a
    // window when something is presented from it.
    void SetUp() override { h.setRootViewController(host); }
    View& root() { return *host->view(); }
};

// Announces its size only when it is about to appear, so a popover has to take up a size set that
// late. The two counters show that each presentation brings one appearance and one disappearance.
struct Content : ViewController {
    int appeared = 0, disappeared = 0;
    void viewWillAppear(bool) override
    {
        appeared++;
        setPreferredContentSize({200, 100});
    }
    void viewDidDisappear(bool) override { disappeared++; }
};

// Lets a test refuse an outside tap through allow and count the reports of a finished dismissal.
// The two are separate, so a refusal can be told from a dismissal that was not reported.
struct Watcher : PopoverControllerDelegate {
    int dismissed = 0;
    bool allow = true;
    bool popoverControllerShouldDismissPopover(PopoverController&) override { return allow; }
    void popoverControllerDidDismissPopover(PopoverController&) override { dismissed++; }
};

// A frame like the settings popover's: a 29 × 34 arrow and uneven insets.
struct FramedBackground : PopoverBackgroundView {
    UI_CREATABLE(FramedBackground)
    using PopoverBackgroundView::PopoverBackgroundView;
    // These are static because the class itself is handed over as a template argument, which lets
    // the measures be read without an instance. The arrow height is added to the panel on the
    // arrow's side, on top of the insets.
    static double arrowBase() { return 29; }
    static double arrowHeight() { return 34; }
    static EdgeInsets contentViewInsets() { return {8, 8, 18, 8}; }
};

}  // namespace

using Popovers = Screen;

TEST_F(Popovers, ThePanelGoesWhereItFitsAndItsArrowPointsAtTheAnchor)
{
    // The standard frame: a 13-point arrow and no insets, so a 200 × 100 content is a 200 × 113
    // panel with an arrow above or below it and 213 × 100 with one at the side.
    struct Case {
        const char* where;
        Rect anchor;
        // A mask of the directions the popover may choose from, whereas the next field is the
        // single one it must pick.
        PopoverArrowDirection permitted;
        PopoverArrowDirection direction;
        Rect frame;
        // The signed distance of the arrow from the middle of its edge. In the top right corner
        // the panel stops at 758, its middle is at 658 and the anchor's middle is at 734, which
        // gives 76.
        double arrowOffset;
    };
    // Centred cases follow from the anchor: 320 - 100 = 220 across, and 980 - 113 = 867 for a
    // panel above it. When only up is allowed near the bottom, the panel starts at 930 and must
    // end at 1014, ten points above the screen's end, so its height shrinks from 113 to 84.
    const Case cases[] = {
        {"top edge", {300, 20, 40, 30}, PopoverArrowDirectionAny, PopoverArrowDirectionUp, {220, 50, 200, 113}, 0},
        {"bottom edge", {300, 980, 40, 30}, PopoverArrowDirectionAny, PopoverArrowDirectionDown, {220, 867, 200, 113},
            0},
        {"left edge", {5, 500, 30, 40}, PopoverArrowDirectionLeft | PopoverArrowDirectionRight,
            PopoverArrowDirectionLeft, {35, 470, 213, 100}, 0},
        {"right edge", {740, 500, 20, 40}, PopoverArrowDirectionLeft | PopoverArrowDirectionRight,
            PopoverArrowDirectionRight, {527, 470, 213, 100}, 0},
        // Pushed inside the 10-point margin, the arrow moves along its edge, but not into the
        // rounded corner: at most 100 - 13 - 8 = 79 from the middle.
        {"top left corner", {0, 0, 40, 40}, PopoverArrowDirectionAny, PopoverArrowDirectionUp, {10, 40, 200, 113}, -79},
        {"top right corner", {700, 0, 68, 40}, PopoverArrowDirectionAny, PopoverArrowDirectionUp, {558, 40, 200, 113},
            76},
        {"bottom, only up allowed", {300, 900, 40, 30}, PopoverArrowDirectionUp, PopoverArrowDirectionUp,
            {220, 930, 200, 84}, 0},
    };
    for (const Case& c : cases) {
        // A new content for each case starts both counters at zero, so a count of one belongs to
        // this case alone.
        auto content = std::make_shared<Content>();
        auto popover = PopoverController::create(content);
        popover->presentPopoverFromRect(c.anchor, root(), c.permitted, false);
        h.runUntilIdle();
        EXPECT_EQ(popover->popoverArrowDirection(), c.direction) << c.where;
        EXPECT_EQ(popover->popoverFrame(), c.frame) << c.where;
        // The controller and its background view each hold a direction, and they must agree, or
        // the arrow would be drawn on a side where no room was left for it.
        EXPECT_EQ(popover->backgroundView()->arrowDirection(), c.direction) << c.where;
        EXPECT_DOUBLE_EQ(popover->backgroundView()->arrowOffset(), c.arrowOffset) << c.where;
        EXPECT_EQ(content->appeared, 1) << c.where;
        // Closing without animation takes effect at once, so the disappearance is checked without
        // running the harness. It also clears the screen for the next case.
        popover->dismissPopoverAnimated(false);
        EXPECT_EQ(content->disappeared, 1) << c.where;
    }
}

TEST_F(Popovers, TheStandardFramesShadowFollowsThePanelAndItsArrowNotTheWholeFrame)
{
    // The shadow is 10 points soft (5 either side of the outline) and 2 points lower. Beside the
    // arrow, in the frame's arrow strip but more than 5 points from the moved outline, the screen
    // stays as it was; just outside the panel's and the arrow's edges it is darker.
    struct Probe {
        Point at;
        bool shaded;
    };
    struct Case {
        const char* where;
        Rect anchor;
        PopoverArrowDirection permitted;
        // For the arrow pointing down, the panel ends at 967; moved down by 2 and softened by 5,
        // its shadow reaches 974. So (250, 970) is shaded and (250, 977) is not. The point (313,
        // 974) lies one point outside the arrow's slanted edge but inside the moved one, so it is
        // shaded too.
        std::vector<Probe> probes;
    };
    // Arrow down: panel 220-420 × 867-967, arrow from (307, 967) and (333, 967) to (320, 980).
    // Arrow left: panel 48-248 × 470-570, arrow from (48, 507) and (48, 533) to (35, 520).
    const Case cases[] = {
        {"arrow down", {300, 980, 40, 30}, PopoverArrowDirectionAny,
            {{{250, 977}, false}, {{390, 978}, false}, {{300, 976}, false}, {{340, 976}, false}, {{250, 970}, true},
                {{313, 974}, true}, {{327, 974}, true}}},
        {"arrow left", {5, 500, 30, 40}, PopoverArrowDirectionLeft,
            {{{38, 480}, false}, {{38, 560}, false}, {{46, 480}, true}, {{40, 529}, true}}},
    };
    // On plain white an untouched pixel reads exactly 255 in each channel, so the faintest stray
    // shadow shows up.
    root().setBackgroundColor(Color::white());
    for (const Case& c : cases) {
        auto popover = PopoverController::create(std::make_shared<Content>());
        popover->presentPopoverFromRect(c.anchor, root(), c.permitted, false);
        h.runUntilIdle();
        for (const Probe& p : c.probes) {
            auto px = h.pixelAt(p.at);
            if (p.shaded) {
                // Shaded means at least 11 levels below white, so a trace of shadow does not pass
                // for one.
                EXPECT_LT(px.r, 245) << c.where << " at " << p.at.x << "," << p.at.y;
            } else {
                EXPECT_EQ(px.r, 255) << c.where << " at " << p.at.x << "," << p.at.y;
                EXPECT_EQ(px.g, 255) << c.where << " at " << p.at.x << "," << p.at.y;
                EXPECT_EQ(px.b, 255) << c.where << " at " << p.at.x << "," << p.at.y;
            }
        }
        // A popover left open would still darken the screen when the next case reads its pixels.
        popover->dismissPopoverAnimated(false);
    }
}

TEST_F(Popovers, ATapOutsideClosesItAndReportsOnceButClosingInCodeDoesNot)
{
    auto content = std::make_shared<Content>();
    auto watcher = std::make_shared<Watcher>();
    auto popover = PopoverController::create(content);
    popover->setDelegate(watcher);
    popover->presentPopoverFromRect({300, 20, 40, 30}, root(), PopoverArrowDirectionAny, true);
    h.runUntilIdle();
    // The rest of the test is about closing, which proves nothing unless the popover is open,
    // hence the assertion that stops here.
    ASSERT_TRUE(popover->isPopoverVisible());
    // Inside the content nothing happens.
    h.tap(TestHarness::centerOf(*content->view()));
    h.runUntilIdle();
    EXPECT_TRUE(popover->isPopoverVisible());
    // A delegate that says no keeps it open.
    watcher->allow = false;
    // The panel covers 220 to 420 across and 50 to 163 down, so this point is well outside it.
    h.tap({600, 800});
    h.runUntilIdle();
    EXPECT_TRUE(popover->isPopoverVisible());
    watcher->allow = true;
    h.tap({600, 800});
    // The second tap comes before the harness has run to idle, when the popover may still be
    // closing. It must not be reported as another dismissal.
    h.tap({600, 800});
    h.runUntilIdle();
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(watcher->dismissed, 1);
    EXPECT_EQ(content->disappeared, 1);
    // Besides being told that it disappeared, the content must have its view taken out of the
    // window.
    EXPECT_FALSE(content->view()->window());

    // The same popover is presented a second time, so closing has to leave it and its content fit
    // for use again.
    popover->presentPopoverFromRect({300, 20, 40, 30}, root(), PopoverArrowDirectionAny, true);
    h.runUntilIdle();
    popover->dismissPopoverAnimated(true);
    h.runUntilIdle();
    EXPECT_FALSE(popover->isPopoverVisible());
    // Still one, from the outside tap: the code that closes a popover already knows, so the
    // delegate is not told.
    EXPECT_EQ(watcher->dismissed, 1);
    // With the popover gone, a tap reaches the screen again.
    auto button = Button::create(Rect(580, 780, 40, 40));
    int presses = 0;
    button->addTarget([&](Sender&) { presses++; }, ControlEventTouchUpInside);
    root().addSubview(button);
    // The button's centre is (600, 800), the very point tapped before to close the popover. A
    // leftover layer that caught touches would keep the press from arriving.
    h.tap(*button);
    EXPECT_EQ(presses, 1);
}

TEST_F(Popovers, ACustomFrameClassSetsTheArrowAndTheContentInsets)
{
    auto content = std::make_shared<Content>();
    auto popover = PopoverController::create(content);
    popover->setPopoverBackgroundViewClass<FramedBackground>();
    // Content asks for 200 × 100 when it appears, but the size set here on the popover must win,
    // as the 290 × 307 checked below shows.
    popover->setPopoverContentSize({290, 307});
    popover->presentPopoverFromRect({400, 60, 44, 44}, root(), PopoverArrowDirectionAny, false);
    h.runUntilIdle();
    ASSERT_TRUE(std::dynamic_pointer_cast<FramedBackground>(popover->backgroundView()));
    // 290 + 8 + 8 wide, 307 + 8 + 18 + 34 high, below the anchor.
    EXPECT_EQ(popover->popoverFrame(), Rect(422 - 153, 104, 306, 367));
    // This frame is measured from the panel's own corner. The anchor is above, so the arrow's 34
    // points come first and the top inset of 8 after them.
    EXPECT_EQ(popover->containerView()->frame(), Rect(8, 34 + 8, 290, 307));
    EXPECT_EQ(content->view()->frame().size, (Size{290, 307}));
    // An animated change of size moves the panel as the animation runs.
    popover->setPopoverContentSize({290, 442}, true);
    h.runUntilIdle();
    // 290 + 8 + 8 = 306 wide and 442 + 8 + 18 + 34 = 502 high; the arrow and the insets are added
    // again to the new size.
    EXPECT_EQ(popover->popoverFrame().size, (Size{306, 502}));
    EXPECT_EQ(content->view()->frame().size, (Size{290, 442}));
}

TEST_F(Popovers, ANavigationControllersSizeIsItsTopScreensPlusTheBar)
{
    auto top = ViewController::create();
    // The preferred size is set on the inner screen, not on the navigation controller, so the
    // popover has to look through the controller to find it.
    top->setPreferredContentSize({290, 307});
    auto nav = NavigationController::create(top);
    auto popover = PopoverController::create(nav);
    EXPECT_EQ(popover->popoverContentSize(), (Size{290, 307 + NavigationBar::height}));
    auto plain = PopoverController::create(ViewController::create());
    // With no preferred size on the screen and none on the popover, 320 × 480 is the fallback.
    EXPECT_EQ(plain->popoverContentSize(), (Size{320, 480}));
}

namespace {

// Both callbacks write to one list, so a test can check their order as well as their indexes.
struct AlertWatcher : AlertViewDelegate {
    std::vector<std::string> calls;
    void clickedButtonAtIndex(AlertView&, long i) override { calls.push_back("clicked " + std::to_string(i)); }
    void didDismissWithButtonIndex(AlertView&, long i) override { calls.push_back("dismissed " + std::to_string(i)); }
};

}  // namespace

using Alerts = Screen;

TEST_F(Alerts, AButtonReportsItsIndexAndTheAlertGoes)
{
    auto watcher = std::make_shared<AlertWatcher>();
    // The cancel button is counted first, so Cancel is 0, Retry is 1 and Settings is 2. The
    // indexes in later callbacks use this same numbering.
    auto alert = AlertView::create("Permission denied", "Unable to get permission to post", watcher,
        std::string("Cancel"), std::vector<std::string>{"Retry", "Settings"});
    EXPECT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "Settings");
    auto button = Button::create(Rect(0, 0, 768, 60));
    int presses = 0;
    button->addTarget([&](Sender&) { presses++; }, ControlEventTouchUpInside);
    root().addSubview(button);
    alert->show();
    h.runUntilIdle();
    EXPECT_TRUE(alert->isVisible());
    // Modal: the screen under it takes no touches.
    h.tap(*button);
    EXPECT_EQ(presses, 0);
    h.tap(*h.findView("Settings"));
    h.runUntilIdle();
    // The click is reported before the dismissal, and both carry the index of the button that was
    // tapped.
    EXPECT_EQ(watcher->calls, (std::vector<std::string>{"clicked 2", "dismissed 2"}));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_FALSE(alert->window());
    h.tap(*button);
    // One press, not two: the tap made while the alert was up was dropped, not kept for later.
    EXPECT_EQ(presses, 1);
}

TEST_F(Alerts, WithoutACancelButtonTheFirstButtonIsZero)
{
    // An absent cancel title makes the cancel index -1 and moves the other buttons up to start at
    // 0. The empty delegate pointer means the tap below must also work with nobody to report to.
    auto alert = AlertView::create("", "ERROR_NO_APPS_TO_OPEN_JPEG", std::weak_ptr<AlertViewDelegate>{}, std::nullopt,
        std::vector<std::string>{"OK"});
    EXPECT_EQ(alert->cancelButtonIndex(), -1);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 0);
    alert->show();
    h.runUntilIdle();
    // at() throws if there are no buttons, which fails the test cleanly where plain indexing would
    // be undefined.
    h.tap(*alert->buttons().at(0));
    h.runUntilIdle();
    EXPECT_FALSE(alert->isVisible());
}

using Overlays = Screen;

TEST_F(Overlays, TheOverlayCoversItsViewWhileShownAndGoesWhenHidden)
{
    auto panel = View::create(Rect(100, 100, 400, 300));
    root().addSubview(panel);
    auto button = Button::create(Rect(10, 10, 50, 50));
    int presses = 0;
    button->addTarget([&](Sender&) { presses++; }, ControlEventTouchUpInside);
    panel->addSubview(button);
    // Hiding on a view that has no overlay is allowed and returns false.
    EXPECT_FALSE(ProgressOverlay::hideForView(*panel, true));

    auto overlay = ProgressOverlay::showAddedTo(*panel, true);
    // The text arrives after the overlay is already on show, so the box has to be laid out again
    // and still end up in the middle.
    overlay->setLabelText("Saving photo to disk...");
    EXPECT_EQ(ProgressOverlay::overlayForView(*panel), overlay);
    // The frame is in the panel's own coordinates, so it starts at zero although the panel itself
    // sits at (100, 100).
    EXPECT_EQ(overlay->frame(), Rect(0, 0, 400, 300));
    EXPECT_TRUE(overlay->indicator()->isAnimating());
    // Halfway through the fade the displayed alpha must lie strictly between 0 and 1, which an
    // overlay that jumped straight to full would fail.
    h.advance(ProgressOverlay::fadeDuration / 2);
    EXPECT_GT(overlay->presentationAlpha(), 0);
    EXPECT_LT(overlay->presentationAlpha(), 1);
    h.runUntilIdle();
    EXPECT_DOUBLE_EQ(overlay->presentationAlpha(), 1);
    // The box with the spinner and the text sits in the middle, and the view under it is covered.
    Rect box = overlay->box()->frame();
    EXPECT_NEAR(box.midX(), 200, 0.5);
    EXPECT_NEAR(box.midY(), 150, 0.5);
    // The button sits in the panel's corner, away from the centred box, so it is the overlay's
    // whole area that must stop the touch.
    h.tap(*button);
    EXPECT_EQ(presses, 0);

    EXPECT_TRUE(ProgressOverlay::hideForView(*panel, true));
    // The overlay stops counting as the view's overlay as soon as hiding begins, before the
    // harness runs the fade. The local pointer keeps it alive so that its end state can be
    // checked.
    EXPECT_FALSE(ProgressOverlay::overlayForView(*panel));
    h.runUntilIdle();
    EXPECT_FALSE(overlay->superview());
    EXPECT_FALSE(overlay->indicator()->isAnimating());
    h.tap(*button);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(ProgressOverlay::hideForView(*panel, false));
}

TEST_F(Popovers, AStretchedFrameImageKeepsItsCornersAndEdges)
{
    // 30 × 30: a 10-pixel red frame round a blue middle, stretched to 100 × 60.
    std::vector<uint8_t> pixels(30 * 30 * 4);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            // A pixel belongs to the frame if either coordinate is within 10 of a side, which
            // leaves 10 to 19 both ways for the middle.
            bool frame = x < 10 || x >= 20 || y < 10 || y >= 20;
            uint8_t* p = &pixels[size_t(y * 30 + x) * 4];
            p[0] = frame ? 255 : 0, p[1] = 0, p[2] = frame ? 0 : 255, p[3] = 255;
        }
    // The pixel buffer is moved into the image, so it must not be read after this.
    auto image = Image::create({30, 30, 120}, std::move(pixels));
    ASSERT_TRUE(image);
    auto view = StretchableImageView::create(image, EdgeInsets{10, 10, 10, 10});
    view->setFrame(Rect(0, 0, 100, 60));
    root().addSubview(view);
    struct Probe {
        Point at;
        // Scaling the whole image evenly would widen the frame to about 33 points across and 20
        // down, turning (12, 30) and (88, 48) red. Those two probes are what tell kept edges from
        // a plain stretch.
        bool red;
    };
    // The frame stays 10 points wide all round; everything inside is the stretched middle.
    for (Probe p : {Probe{{5, 5}, true}, Probe{{50, 5}, true}, Probe{{95, 30}, true}, Probe{{50, 55}, true},
             Probe{{5, 30}, true}, Probe{{12, 30}, false}, Probe{{50, 30}, false}, Probe{{88, 48}, false}}) {
        auto px = h.pixelAt(p.at);
        EXPECT_EQ(px.r > 200 && px.b < 50, p.red) << p.at.x << "," << p.at.y;
        // Checked both ways, so a muddy mix of the two colours fails: it is neither clearly red
        // nor clearly blue.
        EXPECT_EQ(px.b > 200 && px.r < 50, !p.red) << p.at.x << "," << p.at.y;
    }
}
