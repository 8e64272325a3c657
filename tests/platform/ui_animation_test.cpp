/*
 * Checks animations by moving the harness's clock to chosen moments and looking at both the
 * presentation values and the drawn pixels. Setting a property inside an animation block changes
 * the model value at once, while the presentation value moves towards it as time advances.
 * Completion handlers report whether the animation ran to its end. The sample times are mostly the
 * start, middle and end, where the easing curve has known values.
 */
#include <gtest/gtest.h>

#include "platform/ui/GradientLayer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TestHarness.h"
#include "platform/ui/TimingFunction.h"
#include "platform/ui/ViewController.h"

using namespace ui;

namespace {

// Gives each test a fresh harness and a root view. The black background makes the brightness of a
// white view on top equal to its opacity.
struct Animations : ::testing::Test {
    TestHarness h;
    std::shared_ptr<ViewController> controller = ViewController::create();
    void SetUp() override
    {
        h.setRootViewController(controller);
        controller->view()->setBackgroundColor(Color::black());
    }
};

}  // namespace

TEST(UiTiming, EaseInEaseOutIsSymmetric)
{
    auto f = TimingFunction::easeInEaseOut();
    EXPECT_DOUBLE_EQ(f.valueAt(0), 0);
    EXPECT_NEAR(f.valueAt(0.5), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(f.valueAt(1), 1);
    EXPECT_NEAR(f.valueAt(0.25) + f.valueAt(0.75), 1, 1e-9);
    // This sets the curve apart from a straight line, which would pass all the symmetry checks
    // above.
    EXPECT_LT(f.valueAt(0.1), 0.1);  // slow start
    EXPECT_NEAR(TimingFunction::linear().valueAt(0.3), 0.3, 1e-9);
}

TEST_F(Animations, OverlayFadesInOverHalfASecond)
{
    // The help overlay's fade: white at opacity 0 to opacity 0.7 in 0.5 s.
    auto overlay = View::create(controller->view()->bounds());
    overlay->setBackgroundColor(Color::grey(1, 0));
    controller->view()->addSubview(overlay);
    bool done = false;
    View::animateWithDuration(
        0.5, [&] { overlay->setBackgroundColor(Color::grey(1, 0.7)); }, [&](bool finished) { done = finished; });
    // The model value is the end value at once; what is drawn moves with the clock.
    EXPECT_EQ(overlay->backgroundColor(), Color::grey(1, 0.7));
    struct Sample {
        double at;
        double alpha;  // eased: 0.5 at half time
    };
    // Samples are placed relative to this start, so each step advances only by what is still
    // missing and rounding does not build up.
    double t0 = h.now();
    for (Sample s : {Sample{0, 0}, Sample{0.25, 0.35}, Sample{0.5, 0.7}}) {
        h.advance(t0 + s.at - h.now());
        // Half time gives 0.5 x 0.7 = 0.35, drawn as a red value of about 89.
        EXPECT_NEAR(overlay->presentationBackgroundColor()->alpha(), s.alpha, 1e-6) << s.at;
        // On screen: black under white at that opacity.
        EXPECT_NEAR(h.pixelAt({100, 100}).r, 255 * s.alpha, 1.5) << s.at;
    }
    EXPECT_TRUE(done);
}

TEST_F(Animations, AlphaAndFrameAnimateAndCompletionRunsOnce)
{
    auto v = View::create(Rect(0, 0, 100, 100));
    controller->view()->addSubview(v);
    int completions = 0;
    View::animateWithDuration(
        1.0,
        [&] {
            v->setAlpha(0);
            v->setFrame(Rect(100, 200, 50, 50));
        },
        [&](bool) { completions++; });
    h.advance(0.5);
    // Halfway, each value is the mean of its ends: x is (0 + 100) / 2 = 50 and the width (100 +
    // 50) / 2 = 75.
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-6);
    EXPECT_NEAR(v->presentationFrame().minX(), 50, 1e-6);
    EXPECT_NEAR(v->presentationFrame().width(), 75, 1e-6);
    EXPECT_EQ(completions, 0);
    // Reaches 1.1 s, past the end. The block changed two properties but has one completion, and
    // the later advance shows that it does not come again.
    h.advance(0.6);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(v->presentationFrame(), Rect(100, 200, 50, 50));
    h.advance(1);
    EXPECT_EQ(completions, 1);
}

TEST_F(Animations, InterruptedAnimationCompletesUnfinished)
{
    auto v = View::create(Rect(0, 0, 100, 100));
    controller->view()->addSubview(v);
    std::vector<bool> results;
    View::animateWithDuration(
        1.0, [&] { v->setAlpha(0); }, [&](bool f) { results.push_back(f); });
    h.advance(0.5);
    // Animating the same property again ends the first animation, whose handler gets false before
    // the second one's gets true.
    View::animateWithDuration(
        1.0, [&] { v->setAlpha(1); }, [&](bool f) { results.push_back(f); });
    // The new animation starts from where the old one was drawn.
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-6);
    h.runUntilIdle();
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
}

TEST_F(Animations, FadeTransitionCrossFadesFromWhatWasOnScreen)
{
    auto iv = ImageView::create(Rect(0, 0, 100, 100));
    iv->setBackgroundColor(Color::rgb(1, 0, 0));
    controller->view()->addSubview(iv);
    // The fade starts from the last drawn picture, so red has to be drawn before the colour
    // changes.
    h.runUntilIdle();  // red is on screen
    iv->setBackgroundColor(Color::rgb(0, 0, 1));
    // The blue is already set; the transition only mixes the old picture into the new one, half of
    // each at 0.25 s, and is dropped once it ends.
    iv->layer()->addAnimation(Transition{Transition::Type::Fade, 0.5, TimingFunction::easeInEaseOut()});
    double t0 = h.now();
    auto sample = [&](double at) {
        h.advance(t0 + at - h.now());
        return h.pixelAt({50, 50});
    };
    auto p0 = sample(0);
    EXPECT_EQ(p0.r, 255);
    EXPECT_EQ(p0.b, 0);
    auto half = sample(0.25);
    EXPECT_NEAR(half.r, 127.5, 2);
    EXPECT_NEAR(half.b, 127.5, 2);
    auto end = sample(0.5);
    EXPECT_EQ(end.r, 0);
    EXPECT_EQ(end.b, 255);
    EXPECT_FALSE(iv->layer()->activeTransition());
}

TEST_F(Animations, GradientLayerDrawsItsColoursAtTheirLocations)
{
    // 101 rows put row 50 exactly in the middle: 28 + 200 / 2 = 128. The tolerance covers sampling
    // at pixel centres, where row 0 is about 29.
    auto band = View::create(Rect(0, 0, 100, 101));
    auto g = std::make_shared<GradientLayer>();
    g->setFrame(band->bounds());
    g->setColors({Color::grey(28 / 255.0), Color::grey(228 / 255.0)});
    g->setLocations({0, 1});
    band->layer()->insertSublayer(g, 0);
    controller->view()->addSubview(band);
    EXPECT_NEAR(h.pixelAt({50, 0}).r, 28, 2);
    EXPECT_NEAR(h.pixelAt({50, 50}).r, 128, 2);
    EXPECT_NEAR(h.pixelAt({50, 100}).r, 228, 2);
}
