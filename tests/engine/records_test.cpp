/*
 * Pins down the record sizes and the edge entries of the two lookup-table builders, comparing them
 * with values worked out by hand.
 */
#include "engine/api/records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <type_traits>

TEST(Records, LayoutsAreTheDocumentedWidths)
{
    EXPECT_EQ(sizeof(image_desc), 10 * sizeof(int32_t));
    EXPECT_EQ(sizeof(tone_settings), 20 * sizeof(float));
    EXPECT_EQ(sizeof(tm_stats), 7 * sizeof(float));
    EXPECT_TRUE(std::is_standard_layout_v<optimParam>);
}

TEST(LinTable, GammaCurveRepeatsEntryOneAtZero)
{
    float table[256];
    EXPECT_EQ(lin_table_build(0, 256, table), 256);
    EXPECT_NEAR(table[255], 255.0f, 255.0f * 1e-6f);
    // 255 * (1/255)^2.2 = 0.00129465 (double-precision reference)
    EXPECT_NEAR(table[1], 0.00129465f, 1e-8f);
    EXPECT_EQ(table[0], table[1]);
    EXPECT_NEAR(table[128], 255.0 * std::pow(128.0 / 255.0, 2.2), 1e-3);
}

TEST(LinTable, FlagGivesIdentity)
{
    float table[256];
    lin_table_build(1, 256, table);
    for (int i = 1; i < 256; ++i)
        EXPECT_NEAR(table[i], static_cast<float>(i), i * 1e-6f) << i;
    EXPECT_EQ(table[0], table[1]);
}

TEST(LinTable, TinyTablesStayInsideThemselves)
{
    float one[1] = {-7.0f};
    EXPECT_EQ(lin_table_build(0, 1, one), 1);
    // A finite logarithm proves that the lone entry was overwritten with a positive value, since
    // -7 would give NaN.
    EXPECT_TRUE(std::isfinite(std::log(one[0])));
    float none[1] = {-7.0f};
    // A count of 0 still returns 1, yet the buffer must stay as it was.
    EXPECT_EQ(lin_table_build(0, 0, none), 1);
    EXPECT_EQ(none[0], -7.0f);
}

TEST(ExponentTable, RadianceBias)
{
    float table[256];
    EXPECT_EQ(exponent_table_build(table, -8), 256);
    // The bias of -8 adds to 128, so entry i is 2^(i - 136): entry 128 gives 2^-8 = 1/256.
    EXPECT_EQ(table[136], 1.0f);
    EXPECT_EQ(table[128], 1.0f / 256.0f);
    EXPECT_EQ(table[137], 2.0f);
    EXPECT_GT(table[0], 0.0f);  // 2^-136 is a subnormal float, not zero
}
