/*
 * Checks the list of output sizes offered for a picture, the text of its rows and the whole pixels
 * an entry stands for. The first test compares complete lists as text, the second looks at the
 * numbers behind them. Both rely on the entries staying fractional, with truncation applied just
 * where a size is shown or reported.
 */
#include <gtest/gtest.h>

#include "sharing/output_sizes.h"

namespace {

struct ListCase {
    const char* what;
    gfx::Size full;
    std::vector<const char*> rows;
};

TEST(OutputSizes, EachListStepsByThreeQuartersToTheFirstWidthOfAtMost600)
{
    // Widths by hand: 3264 x 0.75^k; heights from the single-precision ratio 1.3333334, truncated
    // (2448 / 1.3333334 = 1835.99995, so 1835), megapixels from the unrounded entries.
    const ListCase cases[] = {
        {"landscape", {3264, 2448},
            {"3264 x 2448   (8.0 megapixels)", "2448 x 1835   (4.5 megapixels)", "1836 x 1376   (2.5 megapixels)",
                "1377 x 1032   (1.4 megapixels)", "1032 x 774   (0.8 megapixels)", "774 x 580   (0.4 megapixels)",
                "580 x 435   (0.3 megapixels)"}},
        // Ratio 0.75: the heights are the widths over 0.75 and come out whole until 1032.75.
        {"portrait", {2448, 3264},
            {"2448 x 3264   (8.0 megapixels)", "1836 x 2448   (4.5 megapixels)", "1377 x 1836   (2.5 megapixels)",
                "1032 x 1377   (1.4 megapixels)", "774 x 1032   (0.8 megapixels)", "580 x 774   (0.4 megapixels)"}},
        {"600 wide", {600, 400}, {"600 x 400   (0.2 megapixels)"}},
        {"601 wide", {601, 601}, {"601 x 601   (0.4 megapixels)", "450 x 450   (0.2 megapixels)"}},
        {"narrow", {320, 2000}, {"320 x 2000   (0.6 megapixels)"}},
    };
    // The limit itself ends a list: 600 wide gives one row, while 601 takes one more step to
    // 450.75, shown as 450.
    for (const ListCase& c : cases) {
        const std::vector<gfx::Size> sizes = outputSizeList(c.full);
        // The loop below indexes the expected rows by the actual count, so a difference in length
        // has to stop the test here.
        ASSERT_EQ(sizes.size(), c.rows.size()) << c.what;
        EXPECT_EQ(sizes.front(), c.full) << c.what;
        for (size_t i = 0; i < sizes.size(); ++i)
            EXPECT_EQ(outputSizeRowText(sizes[i]), c.rows[i]) << c.what << " row " << i;
    }
}

TEST(OutputSizes, EntriesStayFractionalAndReportTheirWholePixels)
{
    const std::vector<gfx::Size> sizes = outputSizeList({3264, 2448});
    // 3264 x 0.75^6 = 580.921875.
    EXPECT_DOUBLE_EQ(sizes.back().width, 580.921875);
    // Truncated, not rounded: 580.92 becomes 580.
    EXPECT_EQ(outputPixels(sizes.back()), (OutputPixels{580, 435}));
    EXPECT_EQ(outputPixels(sizes[1]), (OutputPixels{2448, 1835}));
    // 3264 x 0.75^3 is exactly 1377, and 1377 / 1.3333334 is about 1032.75, which drops to 1032.
    EXPECT_EQ(outputPixels(sizes[3]), (OutputPixels{1377, 1032}));
}

}  // namespace
