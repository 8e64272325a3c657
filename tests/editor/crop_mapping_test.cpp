#include <gtest/gtest.h>

#include "editor/crop_mapping.h"

namespace {

TEST(CropMapping, TheNetQuarterTurnsCountOnlyTurns)
{
    struct Case {
        std::vector<int64_t> codes;
        int turns;
    };
    for (const Case& c : {Case{{}, 0}, Case{{1}, 1}, Case{{0}, 3}, Case{{1, 1}, 2}, Case{{1, 0}, 0},
             Case{{1, 1, 1, 1}, 0}, Case{{0, 0, 0, 0, 0}, 3}, Case{{2, 3, 1, 2}, 1}, Case{{2, 3}, 0}})
        EXPECT_EQ(netQuarterTurns(c.codes), c.turns) << ::testing::PrintToString(c.codes);
}

// A quarter turn right of a width x height grid by index: (x, y) goes to (height - 1 - y, x).
std::vector<bool> turnedRight(const std::vector<bool>& grid, int width, int height)
{
    std::vector<bool> turned(grid.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            turned[size_t(x) * height + (height - 1 - y)] = grid[size_t(y) * width + x];
    return turned;
}

TEST(CropMapping, TheCropFollowsThePhotoThroughEveryNetQuarterTurn)
{
    // Mark the crop's cells on a 8 x 6 grid, turn the grid cell by cell, and read the marked cells'
    // bounds back as fractions of the turned grid: that is where the crop must land.
    const int width = 8, height = 6;
    const gfx::Rect crop{1.0 / 8, 2.0 / 6, 3.0 / 8, 2.0 / 6};
    std::vector<bool> grid(size_t(width) * height);
    for (int y = 2; y < 4; ++y)
        for (int x = 1; x < 4; ++x)
            grid[size_t(y) * width + x] = true;
    int w = width, h = height;
    for (int turns = 0; turns < 4; ++turns) {
        int minX = w, minY = h, maxX = -1, maxY = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (grid[size_t(y) * w + x]) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        const gfx::Rect mapped = turnCropRectangle(crop, turns);
        EXPECT_NEAR(mapped.origin.x, double(minX) / w, 1e-12) << turns;
        EXPECT_NEAR(mapped.origin.y, double(minY) / h, 1e-12) << turns;
        EXPECT_NEAR(mapped.size.width, double(maxX - minX + 1) / w, 1e-12) << turns;
        EXPECT_NEAR(mapped.size.height, double(maxY - minY + 1) / h, 1e-12) << turns;
        EXPECT_EQ(turnExchangesSides(turns), w != width) << turns;
        grid = turnedRight(grid, w, h);
        std::swap(w, h);
    }
}

TEST(CropMapping, ATurnRightThenTheLeftHalfIsTheLeftHalfOfTheTurnedPhoto)
{
    // The left half of the turned preview is the bottom half of the photo as opened.
    EXPECT_EQ(turnCropRectangle({0, 0.5, 1, 0.5}, 1), (gfx::Rect{0, 0, 0.5, 1}));
}

TEST(CropMapping, PixelsAreRoundedUpAndKeptInsideThePhoto)
{
    struct Case {
        gfx::Rect crop;
        PixelRect pixels;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, {0, 0, 300, 200}},
        {{0.25, 0.5, 0.5, 0.5}, {75, 100, 150, 100}},
        // 99.9 and 200.1 round up to 100 and 201, which would reach past the right edge by one.
        {{0.333, 0, 0.667, 1}, {100, 0, 200, 200}},
        // A sliver still cuts one pixel.
        {{0.999, 0.999, 0.0001, 0.0001}, {299, 199, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cropPixels(c.crop, 300, 200), c.pixels) << ::testing::PrintToString(c.crop.origin.x);
}

TEST(CropMapping, TheFullSizeIsTurnedThenCut)
{
    struct Case {
        const char* what;
        std::vector<int64_t> codes;
        CropState crop;
        gfx::Size size;
    };
    const Case cases[] = {
        {"as opened", {}, {}, {3264, 2448}},
        {"a quarter turn", {1}, {}, {2448, 3264}},
        {"a half turn", {0, 0}, {}, {3264, 2448}},
        {"turns that cancel", {1, 0, 2}, {}, {3264, 2448}},
        {"cut to a quarter", {}, {true, {0.25, 0.25, 0.5, 0.5}}, {1632, 1224}},
        // The crop of the right half before the turn is the bottom half of the turned photo.
        {"turned and cut", {1}, {true, {0.5, 0, 0.5, 1}}, {2448, 1632}},
        // A square crop takes the height as its side unless it spans the whole width.
        {"square inside", {}, {true, {0.125, 0, 0.75, 1}, true}, {2448, 2448}},
        {"square across", {1}, {true, {0.125, 0, 0.75, 1}, true}, {2448, 2448}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(finalFullSize(3264, 2448, c.codes, c.crop), c.size) << c.what;
}

}  // namespace
