/*
 * Checks where the settings popover's background and arrow go for a given size, arrow direction
 * and offset, and what the view makes of that. The frames are first tested as plain numbers
 * through settingsPopoverFrames, without a view. The later tests then set direction and offset on
 * a real view, force a layout and read the frames and images of its two image views. A last test
 * compares the drawn result with a stored picture.
 */
#include <gtest/gtest.h>

#include "app/SettingsPopoverBackgroundView.h"
#include "platform/ui/TestHarness.h"
#include "platform/ui/ViewController.h"
#include "support/reference_picture.h"

using namespace ui;
using app::ArrowEdge;
using app::SettingsPopoverBackgroundView;
using app::settingsPopoverFrames;

// The other tests build on these numbers: an upright arrow is 29 wide and 34 high, and a sideways
// one has the two swapped.
TEST(SettingsPopoverFrames, ClassValues)
{
    EXPECT_EQ(SettingsPopoverBackgroundView::arrowBase(), 29);
    EXPECT_EQ(SettingsPopoverBackgroundView::arrowHeight(), 34);
    EXPECT_EQ(SettingsPopoverBackgroundView::contentViewInsets(), (EdgeInsets{8, 8, 18, 8}));
}

// Expected frames worked by hand from the layout table: W 306, H 400.
TEST(SettingsPopoverFrames, EachDirection)
{
    const double W = 306, H = 400;
    struct Case {
        const char* what;
        PopoverArrowDirection direction;
        double offset;
        Rect background, arrow;
        // Empty when the direction names no single edge, so there is no arrow image to choose.
        std::optional<ArrowEdge> image;
    };
    // Downwards, the arrow starts at H - 34 and the background ends at H - 32, so they overlap by
    // two points and leave no gap. The arrow keeps 9 points from either end: W - 38 is 306 - 29 -
    // 9 = 268, where an offset of 500 stops. Upwards it sits at W - 29 = 277 whatever the offset.
    // To the right with offset 10, 185.5 + 10 = 195.5 rounds to 196.
    const Case cases[] = {
        // (306 - 29) / 2 = 138.5, halves away from zero.
        {"down, centred", PopoverArrowDirectionDown, 0, {0, 0, W, H - 32}, {139, H - 34, 29, 34}, ArrowEdge::Bottom},
        {"down, far right", PopoverArrowDirectionDown, 500, {0, 0, W, H - 32}, {W - 38, H - 34, 29, 34},
            ArrowEdge::Bottom},
        {"down, far left", PopoverArrowDirectionDown, -500, {0, 0, W, H - 32}, {9, H - 34, 29, 34}, ArrowEdge::Bottom},
        // 137.5 rounds away from zero to 138.
        {"down, offset -1", PopoverArrowDirectionDown, -1, {0, 0, W, H - 32}, {138, H - 34, 29, 34}, ArrowEdge::Bottom},
        {"up ignores the offset", PopoverArrowDirectionUp, -120, {0, 28, W, H - 34}, {277, 0, 29, 34}, ArrowEdge::Top},
        {"up, centred", PopoverArrowDirectionUp, 0, {0, 28, W, H - 34}, {277, 0, 29, 34}, ArrowEdge::Top},
        // (400 - 29) / 2 = 185.5 -> 186.
        {"left", PopoverArrowDirectionLeft, 0, {32, 0, W - 34, H}, {0, 186, 34, 29}, ArrowEdge::Left},
        {"right, far down", PopoverArrowDirectionRight, 900, {0, 0, W - 32, H}, {W - 34, H - 38, 34, 29},
            ArrowEdge::Right},
        {"right, offset 10", PopoverArrowDirectionRight, 10, {0, 0, W - 32, H}, {W - 34, 196, 34, 29},
            ArrowEdge::Right},
        {"none", PopoverArrowDirectionUnknown, 40, {0, 0, W, H - 32}, {0, 0, 29, 34}, std::nullopt},
        {"several bits", PopoverArrowDirectionUp | PopoverArrowDirectionLeft, 0, {0, 0, W, H - 32}, {0, 0, 29, 34},
            std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = settingsPopoverFrames({W, H}, c.direction, c.offset);
        EXPECT_EQ(f.background, c.background);
        EXPECT_EQ(f.arrow, c.arrow);
        EXPECT_EQ(f.arrowImage, c.image);
    }
}

// Too narrow for both limits (9 and W - 38 cross below 47 points): the lower one wins.
TEST(SettingsPopoverFrames, NarrowViewsKeepTheArrowAtNine)
{
    // At 46 the upper limit is 46 - 38 = 8, already below 9, and at width 0 it is negative. The
    // offsets on both sides show that the result no longer depends on them.
    for (double w : {46.0, 40.0, 20.0, 0.0}) {
        SCOPED_TRACE(w);
        for (double offset : {-30.0, 0.0, 30.0}) {
            EXPECT_EQ(settingsPopoverFrames({w, 200}, PopoverArrowDirectionDown, offset).arrow.origin.x, 9);
        }
    }
    // The upward arrow only has the lower limit: W - 29, or 9 below 38 points.
    EXPECT_EQ(settingsPopoverFrames({46, 200}, PopoverArrowDirectionUp, 0).arrow.origin.x, 17);
    // 20 - 29 would be -9, so the lower limit takes over.
    EXPECT_EQ(settingsPopoverFrames({20, 200}, PopoverArrowDirectionUp, 0).arrow.origin.x, 9);
    // At 47 the two limits meet.
    EXPECT_EQ(settingsPopoverFrames({47, 200}, PopoverArrowDirectionDown, 5).arrow.origin.x, 9);
    // One point more gives the arrow one point of room: the centre 9.5 plus 5 lies beyond the
    // upper limit 48 - 38 = 10, which is used.
    EXPECT_EQ(settingsPopoverFrames({48, 200}, PopoverArrowDirectionDown, 5).arrow.origin.x, 10);
}

namespace {

// Lays the view out at once, so its frames can be read without a window or a run loop. Direction
// and offset have to be set before that.
std::shared_ptr<SettingsPopoverBackgroundView> laidOut(PopoverArrowDirection direction, double offset, Rect frame)
{
    auto v = SettingsPopoverBackgroundView::create(frame);
    v->setArrowDirection(direction);
    v->setArrowOffset(offset);
    v->layoutIfNeeded();
    return v;
}

}  // namespace

TEST(SettingsPopoverBackgroundView, LaysItsTwoViewsOutWithTheArrowOnTop)
{
    // The same sums with a height of 351: the background is 351 - 32 = 319 high and the arrow
    // starts at 351 - 34 = 317.
    auto v = laidOut(PopoverArrowDirectionDown, 0, Rect(0, 0, 306, 351));
    ASSERT_EQ(v->subviews().size(), 2u);
    // Later subviews are drawn over earlier ones, so this order puts the arrow on top where the
    // two overlap.
    EXPECT_EQ(v->subviews()[0], v->popoverBackgroundImageView());
    EXPECT_EQ(v->subviews()[1], v->arrowImageView());
    EXPECT_EQ(v->popoverBackgroundImageView()->frame(), Rect(0, 0, 306, 319));
    EXPECT_EQ(v->arrowImageView()->frame(), Rect(139, 317, 29, 34));
    EXPECT_EQ(v->popoverBackgroundImageView()->capInsets(), (EdgeInsets{49, 49, 49, 49}));
    ASSERT_TRUE(v->arrowImageView()->image());
    EXPECT_EQ(v->arrowImageView()->image()->size(), (Size{29, 34}));

    // A direction with no edge keeps the last arrow image and moves the arrow to the origin.
    auto shown = v->arrowImageView()->image();
    v->setArrowDirection(PopoverArrowDirectionUnknown);
    v->layoutIfNeeded();
    // Compares the image objects themselves, not just their sizes.
    EXPECT_EQ(v->arrowImageView()->image(), shown);
    EXPECT_EQ(v->arrowImageView()->frame(), Rect(0, 0, 29, 34));

    v->setArrowDirection(PopoverArrowDirectionLeft);
    v->layoutIfNeeded();
    EXPECT_EQ(v->arrowImageView()->image()->size(), (Size{34, 29}));
}

// The four edges side by side on a light ground, at twice the point size.
TEST(SettingsPopoverBackgroundView, ArtworkMatchesTheReference)
{
    TestHarness h(UserInterfaceIdiom::Pad, 2);
    auto host = ViewController::create();
    h.setRootViewController(host);
    h.runUntilIdle();
    auto ground = View::create(Rect(0, 0, 640, 300));
    ground->setBackgroundColor(Color::grey(0.85));
    host->view()->addSubview(ground);
    const PopoverArrowDirection directions[] = {PopoverArrowDirectionUp, PopoverArrowDirectionDown,
        PopoverArrowDirectionLeft, PopoverArrowDirectionRight};
    // Each view is 150 wide and starts 157 after the one before, so the last ends at 10 + 471 +
    // 150 = 631, inside the 640 of the ground. The downward arrow alone gets an offset: (150 - 29)
    // / 2 + 40 = 100.5, rounded to 101 and still below its limit of 112.
    for (int i = 0; i < 4; ++i)
        ground->addSubview(laidOut(directions[i], i == 1 ? 40 : 0, Rect(10 + 157 * i, 10, 150, 280)));
    h.runUntilIdle();
    expectMatchesReference(h.snapshotView(*ground), "settings_popover_background.png");
}
