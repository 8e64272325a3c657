/*
 * Feeds made-up touches through the harness to pan, tap and swipe recognisers and checks when they
 * fire and what they report. The Gestures fixture puts a 200 by 200 view at (40, 100) in the root
 * view; touches are given in window coordinates, so a test can aim inside or outside it. The
 * callbacks store states or counts in locals, which the test compares after the touches.
 */
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TestHarness.h"
#include "platform/ui/ViewController.h"

using namespace ui;

namespace {

struct Gestures : ::testing::Test {
    TestHarness h;
    std::shared_ptr<ViewController> controller = ViewController::create();
    std::shared_ptr<View> area = View::create(Rect(40, 100, 200, 200));
    void SetUp() override
    {
        h.setRootViewController(controller);
        controller->view()->addSubview(area);
    }
};

// Turns a state into text so that a failed comparison prints a word; the last return covers a
// value outside the enumeration.
const char* name(GestureRecognizer::State s)
{
    switch (s) {
    case GestureRecognizer::State::Possible: return "possible";
    case GestureRecognizer::State::Began: return "began";
    case GestureRecognizer::State::Changed: return "changed";
    case GestureRecognizer::State::Ended: return "ended";
    case GestureRecognizer::State::Cancelled: return "cancelled";
    case GestureRecognizer::State::Failed: return "failed";
    }
    return "?";
}

}  // namespace

TEST_F(Gestures, PanGoesThroughBeganChangedEndedWithItsTranslation)
{
    struct Step {
        std::string state;
        Point translation;
        Point location;
    };
    std::vector<Step> steps;
    auto pan = PanGestureRecognizer::create();
    pan->addTarget([&](Sender& s) {
        auto& p = *s.as<PanGestureRecognizer>();
        // Copied at once, because the recogniser's state and translation change with the next
        // touch.
        steps.push_back({name(p.state()), p.translationInView(area.get()), p.locationInView(area.get())});
    });
    area->addGestureRecognizer(pan);
    h.touchDown({100, 150});
    h.touchMove({104, 150});  // under the threshold: nothing yet
    EXPECT_TRUE(steps.empty());
    h.touchMove({112, 150});
    h.touchMove({130, 170});
    h.touchUp({130, 170});
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].state, "began");
    // Counted from the touch-down at 100, so the 4 points that lay under the threshold are
    // included.
    EXPECT_EQ(steps[0].translation, (Point{12, 0}));
    EXPECT_EQ(steps[1].state, "changed");
    EXPECT_EQ(steps[1].translation, (Point{30, 20}));
    // The area starts at (40, 100): 130 - 40 = 90 and 170 - 100 = 70.
    EXPECT_EQ(steps[1].location, (Point{90, 70}));  // in the area's own coordinates
    EXPECT_EQ(steps[2].state, "ended");             // the touch-up; translation unchanged
    EXPECT_EQ(steps[2].translation, (Point{30, 20}));
}

TEST_F(Gestures, PanIsCancelledWhenTheTouchIs)
{
    std::vector<std::string> states;
    auto pan =
        PanGestureRecognizer::create([&](Sender& s) { states.push_back(name(s.as<GestureRecognizer>()->state())); });
    area->addGestureRecognizer(pan);
    h.touchDown({100, 150});
    h.touchMove({130, 150});
    h.cancelTouch();
    EXPECT_EQ(states, (std::vector<std::string>{"began", "cancelled"}));
    // setTranslation moves the reference point.
    h.touchDown({100, 150});
    h.touchMove({130, 150});
    pan->setTranslation({0, 0}, area.get());
    h.touchMove({135, 160});
    // Counted from the point of the reset: 135 - 130 = 5 and 160 - 150 = 10.
    EXPECT_EQ(pan->translationInView(area.get()), (Point{5, 10}));
    h.touchUp({135, 160});
}

TEST_F(Gestures, TapFailsWhenTheFingerMoves)
{
    int taps = 0;
    area->addGestureRecognizer(TapGestureRecognizer::create([&](Sender&) { taps++; }));
    h.tap(Point{100, 150});
    EXPECT_EQ(taps, 1);
    h.drag({{100, 150}, {160, 150}});
    EXPECT_EQ(taps, 1);
    h.tap(Point{10, 10});  // outside the area
    EXPECT_EQ(taps, 1);
}

TEST_F(Gestures, SwipeNeedsItsDirectionAndSpeed)
{
    int swipes = 0;
    auto swipe = SwipeGestureRecognizer::create([&](Sender&) { swipes++; });
    swipe->setDirection(SwipeLeft | SwipeUp);
    area->addGestureRecognizer(swipe);
    // 80 points in 0.2 seconds is 400 points a second; the last drag below covers the same way in
    // 1.5 seconds, about 53 a second, and is refused.
    h.drag({{200, 200}, {120, 200}}, 0.2);  // left
    EXPECT_EQ(swipes, 1);
    h.drag({{100, 200}, {180, 200}}, 0.2);  // right: not allowed
    EXPECT_EQ(swipes, 1);
    h.drag({{150, 280}, {150, 200}}, 0.2);  // up
    EXPECT_EQ(swipes, 2);
    h.drag({{200, 200}, {120, 200}}, 1.5);  // too slow
    EXPECT_EQ(swipes, 2);
}

TEST_F(Gestures, RecognisedPanCancelsTheViewsOwnTouch)
{
    // A view that records what it is told about its touches.
    struct Tracker : View {
        explicit Tracker(Rect frame) : View(frame) {}
        std::vector<std::string> seen;
        void touchesBegan(const Touch&) override { seen.push_back("began"); }
        void touchesMoved(const Touch&) override { seen.push_back("moved"); }
        void touchesEnded(const Touch&) override { seen.push_back("ended"); }
        void touchesCancelled(const Touch&) override { seen.push_back("cancelled"); }
    };
    auto tracker = std::make_shared<Tracker>(Rect(0, 0, 200, 200));
    area->addSubview(tracker);
    area->addGestureRecognizer(PanGestureRecognizer::create([](Sender&) {}));
    // The list has no "moved" and no "ended": once the pan takes over, the view hears of the
    // cancel and then nothing more of this touch.
    h.drag({{100, 150}, {160, 150}}, 0.1, 2);
    EXPECT_EQ(tracker->seen, (std::vector<std::string>{"began", "cancelled"}));
}
