#include <gtest/gtest.h>

#include <cmath>

#include "editor/crop_geometry.h"

namespace {

std::string text(const gfx::Rect& r)
{
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " + std::to_string(r.size.width) + ", " +
        std::to_string(r.size.height) + ")";
}

void expectNear(const gfx::Rect& actual, const gfx::Rect& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << text(actual);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << text(actual);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance) << text(actual);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance) << text(actual);
}

TEST(FirstCropRectangle, IsTheShapesLargestCentredRectangle)
{
    struct Case {
        gfx::Size image;
        int64_t shape;
        gfx::Rect expected;
    };
    const Case cases[] = {
        {{400, 300}, 0, {50, 0, 300, 300}},
        {{400, 300}, 1, {0, 0, 400, 300}},
        {{300, 400}, 1, {0, 87.5, 300, 225}},
        // 0.5625 x 300 is 168.75, truncated.
        {{300, 400}, 3, {0, 116, 300, 168}},
        // 0.6666667 x 400 is 266.67, truncated; centred without rounding.
        {{400, 300}, 2, {0, 17, 400, 266}},
        // Too flat for 6 x 4 at full width: 100 high, then 100 / 0.6666667 = 149.99 wide, truncated.
        {{400, 100}, 2, {125.5, 0, 149, 100}},
        {{400, 300}, kCropFree, {0, 0, 400, 300}},
        // An unknown shape is a square.
        {{300, 400}, 9, {0, 50, 300, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstCropRectangle(c.image, c.shape), c.expected)
            << "shape " << c.shape << " on " << c.image.width << " x " << c.image.height << " gave "
            << text(firstCropRectangle(c.image, c.shape));
}

TEST(CropDisplay, FitsTheImageAndCentresItAlongTheLongerSide)
{
    const CropDisplay flat = cropDisplay({400, 400}, {400, 300});
    EXPECT_EQ(flat.scale, 1.0f);
    EXPECT_EQ(flat.originX, 0);
    EXPECT_EQ(flat.originY, 50);
    // 0.5 across, 0.667 down: the smaller scale, and (200 - 150) / 2 = 25 down.
    const CropDisplay halved = cropDisplay({300, 200}, {600, 300});
    EXPECT_EQ(halved.scale, 0.5f);
    EXPECT_EQ(halved.originX, 0);
    EXPECT_EQ(halved.originY, 25);
    // (320 - 0.75 x 300) / 2 = 47.5, truncated.
    const CropDisplay tall = cropDisplay({320, 300}, {300, 400});
    EXPECT_EQ(tall.scale, 0.75f);
    EXPECT_EQ(tall.originX, 47);
    EXPECT_EQ(tall.originY, 0);
}

TEST(CropHandleAt, ACornerWithinThirtyPointsElseTheWholeRectangleElseNothing)
{
    const gfx::Rect crop{100, 100, 200, 150};
    struct Case {
        gfx::Point touch;
        float scale;
        int64_t expected;
    };
    const Case cases[] = {
        {{100, 100}, 1, 0},
        // 18 across and 24 down from the top-right corner: 30 points away.
        {{282, 124}, 1, 1},
        // 18.6 and 24.8: 31 points away, inside, so the whole rectangle.
        {{281.4, 124.8}, 1, kWholeRectangle},
        {{300, 250}, 1, 2},
        {{110, 240}, 1, 3},
        {{200, 175}, 1, kWholeRectangle},
        // On an edge, away from the corners, is not strictly inside.
        {{200, 100}, 1, kNoHandle},
        {{10, 10}, 1, kNoHandle},
        // Displayed at half size the top-right corner is at (150, 50).
        {{150, 50}, 0.5f, 1},
        {{300, 100}, 0.5f, kNoHandle},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cropHandleAt(crop, c.scale, c.touch), c.expected) << c.touch.x << ", " << c.touch.y;
}

TEST(CropHandleAt, OfTwoCornersInReachTheLaterWins)
{
    // A narrow rectangle: the touch is 20.6 points from both top corners.
    EXPECT_EQ(cropHandleAt({100, 100, 40, 200}, 1, {120, 105}), 1);
    // Top-right and bottom-right of a short one: bottom-right is later.
    EXPECT_EQ(cropHandleAt({100, 100, 200, 40}, 1, {295, 120}), 2);
}

TEST(DragCropRectangle, ARatioCornerStopsAtTheImageEdgeAndAtTheMinimumSize)
{
    const gfx::Size image{400, 300};
    const gfx::Rect crop{100, 75, 200, 150};  // 4 x 3
    // Far out: the right edge meets the image at 400 (w limited to 300 - 400 = -100) and the bottom
    // moves by 100 / (4/3 in single precision) = 74.9999981, 75 in single precision.
    expectNear(dragCropRectangle(crop, 2, 1, {1000, 1000}, 1, {}, image), {100, 75, 300, 300 - 75});
    // Inward by min(190, 145) = 145: right 155, bottom 225 - 108.75.
    expectNear(dragCropRectangle(crop, 2, 1, {110, 80}, 1, {}, image), {100, 75, 55, 41.25});
    // Onto the opposite corner: 40 high and 40 x 4/3 = 53.33 wide, the top-left corner fixed.
    expectNear(dragCropRectangle(crop, 2, 1, {100, 75}, 1, {}, image), {100, 75, double(40 * (4.0f / 3.0f)), 40});
    // The top-left corner out past the image: the left edge stops at 0 (w = -100), the top moves by 75.
    expectNear(dragCropRectangle(crop, 0, 1, {-500, -500}, 1, {}, image), {0, 0, 300, 225});
}

TEST(DragCropRectangle, ASquareCornerKeepsItsShapeAtAnyScale)
{
    // Displayed at half size: the touch (120, 120) is pixel (240, 240); w = min(60, 60).
    expectNear(dragCropRectangle({0, 0, 300, 300}, 2, 0, {120, 120}, 0.5f, {}, {400, 300}), {0, 0, 240, 240});
}

TEST(DragCropRectangle, AFreeCornerReachesEveryEdgeAndStopsAtFortyByForty)
{
    const gfx::Size image{400, 300};
    const gfx::Rect crop{100, 100, 200, 100};
    expectNear(dragCropRectangle(crop, 0, kCropFree, {290, 195}, 1, {}, image), {260, 160, 40, 40});
    expectNear(dragCropRectangle(crop, 2, kCropFree, {1000, 1000}, 1, {}, image), {100, 100, 300, 200});
    expectNear(dragCropRectangle(crop, 0, kCropFree, {-50, -50}, 1, {}, image), {0, 0, 300, 200});
    // Top-right: the touch's y less the grab offset, rounded up, over the scale.
    expectNear(dragCropRectangle(crop, 1, kCropFree, {350, 40.2}, 1, {0, 10}, image), {100, 31, 250, 169});
    // Bottom-left likewise with x.
    expectNear(dragCropRectangle(crop, 3, kCropFree, {-3, 250}, 1, {10, 0}, image), {0, 100, 300, 150});
}

TEST(DragCropRectangle, TheWholeRectangleMovesInsideTheImageUnchangedInSize)
{
    const gfx::Size image{400, 300};
    const gfx::Rect crop{100, 100, 200, 100};
    expectNear(dragCropRectangle(crop, kWholeRectangle, 1, {160.5, 120}, 1, {10, 10}, image), {150.5, 110, 200, 100});
    expectNear(dragCropRectangle(crop, kWholeRectangle, 1, {500, 500}, 1, {10, 10}, image), {200, 200, 200, 100});
    expectNear(dragCropRectangle(crop, kWholeRectangle, 1, {0, 0}, 1, {10, 10}, image), {0, 0, 200, 100});
    // No handle: nothing moves.
    EXPECT_EQ(dragCropRectangle(crop, kNoHandle, 1, {0, 0}, 1, {}, image), crop);
}

TEST(ClampCropToImage, KeepsTheCropOnThePhoto)
{
    EXPECT_EQ(clampCropToImage({51, 0, 50, 100}, {100, 100}), (gfx::Rect{51, 0, 49, 100}));
    EXPECT_EQ(clampCropToImage({-2, -3, 10, 10}, {100, 100}), (gfx::Rect{0, 0, 8, 7}));
    EXPECT_EQ(clampCropToImage({10, 20, 30, 40}, {100, 100}), (gfx::Rect{10, 20, 30, 40}));
}

TEST(CropFractions, AreMappedBackThroughTheNetQuarterTurns)
{
    // The left half of a 300 x 400 preview turned right once is the bottom half of the photo.
    const gfx::Rect leftHalf{0, 0, 150, 400};
    const gfx::Size turned{300, 400};
    EXPECT_EQ(cropFractions(leftHalf, turned, 0), (gfx::Rect{0, 0, 0.5, 1}));
    EXPECT_EQ(cropFractions(leftHalf, turned, 1), (gfx::Rect{0, 0.5, 1, 0.5}));
    EXPECT_EQ(cropFractions(leftHalf, turned, 2), (gfx::Rect{0.5, 0, 0.5, 1}));
    EXPECT_EQ(cropFractions(leftHalf, turned, 3), (gfx::Rect{0, 0, 1, 0.5}));
    // The values are single precision before they are divided.
    EXPECT_EQ(cropFractions({0.1, 0, 1, 1}, {1, 1}, 0).x(), double(0.1f));
}

TEST(TurnCodes, InverseAndNetQuarterTurns)
{
    const std::pair<int64_t, int64_t> inverses[] = {{0, 1}, {1, 0}, {2, 2}, {3, 3}, {7, 0}, {-1, 0}};
    for (auto [code, inverse] : inverses)
        EXPECT_EQ(inverseTurnCode(code), inverse) << code;
    EXPECT_EQ(netQuarterTurns({}), 0);
    EXPECT_EQ(netQuarterTurns({1}), 1);
    EXPECT_EQ(netQuarterTurns({0}), 3);
    EXPECT_EQ(netQuarterTurns({1, 2, 1, 3, 1}), 3);
    EXPECT_EQ(netQuarterTurns({1, 1, 1, 1, 1}), 1);
    EXPECT_EQ(netQuarterTurns({0, 0, 0, 0, 0}), 3);
}

}  // namespace
