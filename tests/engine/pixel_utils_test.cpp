#include "engine/api/pixel_utils.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;
using pixel = std::array<uint8_t, 4>;

constexpr uint8_t kUntouched = 0xAA;

pixel at(const bytes& image, int32_t rowBytes, int32_t row, int32_t column)
{
    const uint8_t* p = image.data() + row * rowBytes + column * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The editor's tables for a contrast setting.
struct tables {
    float linearise[256], delinearise[256];
    uint16_t contrast[256];
    explicit tables(float contrastSetting = 0)
    {
        gamma_tables_build(linearise, delinearise, 256);
        contrast_lut_build(contrast, contrastSetting);
    }
};

struct adjustments {
    float brightness = 0, saturation = 0, temperature = 0, strength = 100, contrast = 0;
};

// Adjusts one pixel (over a base pixel) and returns it.
pixel adjust_one(pixel source, pixel base, adjustments a)
{
    const tables t(a.contrast);
    pixel out{};
    image_adjust_pixels(source.data(), out.data(), 1, 1, t.linearise, t.delinearise, t.contrast, base.data(),
        a.brightness, a.saturation, a.temperature, a.strength);
    return out;
}

}  // namespace

TEST(Resize, FourByFourToTwoByTwoTakesTheFirstPixelAndItsCopies)
{
    // Rows padded past their pixels on both sides.
    const int32_t sourceRowBytes = 20, destinationRowBytes = 12;
    bytes source(4 * sourceRowBytes);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 7 + 3);
    bytes destination(2 * destinationRowBytes, kUntouched);
    EXPECT_EQ(
        image_resize_bilinear(4, 4, sourceRowBytes, 2, 2, destinationRowBytes, 4, 8, source.data(), destination.data()),
        1);
    const pixel first = at(source, sourceRowBytes, 0, 0);
    EXPECT_EQ(at(destination, destinationRowBytes, 0, 0), first);
    // The copies carry bytes 0 .. 2 only.
    const pixel copy = {first[0], first[1], first[2], kUntouched};
    EXPECT_EQ(at(destination, destinationRowBytes, 0, 1), copy);
    EXPECT_EQ(at(destination, destinationRowBytes, 1, 0), copy);
    EXPECT_EQ(at(destination, destinationRowBytes, 1, 1), copy);
    EXPECT_EQ(destination[8], kUntouched);
}

TEST(Resize, OnlyEightBitSamples)
{
    bytes source(64, 9), destination(16, kUntouched);
    EXPECT_EQ(image_resize_bilinear(4, 4, 16, 2, 2, 8, 4, 16, source.data(), destination.data()), 0);
    EXPECT_EQ(destination, bytes(16, kUntouched));
}

TEST(Resize, WeightsFollowTheFractionalPosition)
{
    // 5 x 5 to 4 x 4: positions 0, 1.25 and 2.5 in each direction; byte 0 is 40 * row + 8 * column,
    // a plane that bilinear weights reproduce exactly, byte 1 its complement.
    bytes source(5 * 20);
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t c = 0; c < 5; ++c) {
            uint8_t* p = &source[r * 20 + c * 4];
            p[0] = uint8_t(40 * r + 8 * c), p[1] = uint8_t(255 - p[0]), p[2] = 77, p[3] = uint8_t(5 * r + c);
        }
    bytes destination(4 * 16, kUntouched);
    EXPECT_EQ(image_resize_bilinear(5, 5, 20, 4, 4, 16, 4, 8, source.data(), destination.data()), 3);
    const float positions[] = {0.0f, 1.25f, 2.5f};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            const int32_t expected = int32_t(40 * positions[i] + 8 * positions[j]);
            const pixel p = at(destination, 16, i, j);
            EXPECT_EQ(p[0], expected) << i << ", " << j;
            EXPECT_EQ(p[1], 255 - expected) << i << ", " << j;
            EXPECT_EQ(p[2], 77);
            EXPECT_EQ(p[3], 5 * int32_t(positions[i]) + int32_t(positions[j]));  // byte 3 of P00
        }
}

TEST(Resize, UpscalePastTheLastSourceColumnUsesTheLastOne)
{
    // 2 x 1 to 4 x 2: x = 0, 0.5, 1.0; at 1.0 the column after the last counts as the last.
    const bytes source = {10, 100, 201, 7, 20, 51, 0, 9};
    bytes destination(2 * 16, kUntouched);
    EXPECT_EQ(image_resize_bilinear(2, 1, 8, 4, 2, 16, 4, 8, source.data(), destination.data()), 1);
    EXPECT_EQ(at(destination, 16, 0, 0), (pixel{10, 100, 201, 7}));
    EXPECT_EQ(at(destination, 16, 0, 1), (pixel{15, 75, 100, 7}));  // 75.5 and 100.5 truncated
    EXPECT_EQ(at(destination, 16, 0, 2), (pixel{20, 51, 0, 9}));
    EXPECT_EQ(at(destination, 16, 0, 3), (pixel{20, 51, 0, kUntouched}));
    EXPECT_EQ(at(destination, 16, 1, 1), (pixel{15, 75, 100, kUntouched}));
}

TEST(Resize, SingleRowOrColumnIsSampled)
{
    bytes source(4 * 16);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i);
    bytes row(2 * 4, kUntouched);
    EXPECT_EQ(image_resize_bilinear(4, 4, 16, 2, 1, 8, 4, 8, source.data(), row.data()), 0);
    EXPECT_EQ(at(row, 8, 0, 0), (pixel{0, 1, 2, 3}));
    EXPECT_EQ(at(row, 8, 0, 1), (pixel{0, 1, 2, kUntouched}));
    bytes column(2 * 4, kUntouched);
    EXPECT_EQ(image_resize_bilinear(4, 4, 16, 1, 2, 4, 4, 8, source.data(), column.data()), 1);
    EXPECT_EQ(at(column, 4, 0, 0), (pixel{0, 1, 2, 3}));
    EXPECT_EQ(at(column, 4, 1, 0), (pixel{0, 1, 2, kUntouched}));
}

TEST(Resize, HalvingALargePictureTakesEveryOtherPixelOnEveryRow)
{
    // 1280 x 800 to 640 x 400: the scale is exactly 2, so pixel (i, j) is source pixel (2i, 2j) with
    // all four bytes, the last column and row copies of the ones before (bytes 0 .. 2). Large enough
    // to be resized in row bands on several workers: a band that misses, repeats or shifts rows shows.
    constexpr int32_t sw = 1280, sh = 800, w = 640, h = 400;
    constexpr int32_t sourceRowBytes = 4 * sw + 8, rowBytes = 4 * w + 16;
    bytes source(size_t(sh) * sourceRowBytes);
    uint32_t state = 12345;
    for (uint8_t& b : source) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 24);
    }
    bytes destination(size_t(h) * rowBytes, kUntouched);
    EXPECT_EQ(image_resize_bilinear(sw, sh, sourceRowBytes, w, h, rowBytes, 4, 8, source.data(), destination.data()),
        h - 1);
    for (int32_t i = 0; i < h; ++i) {
        for (int32_t j = 0; j < w; ++j) {
            pixel expected = at(source, sourceRowBytes, 2 * std::min(i, h - 2), 2 * std::min(j, w - 2));
            if (i == h - 1 || j == w - 1)
                expected[3] = kUntouched;
            ASSERT_EQ(at(destination, rowBytes, i, j), expected) << i << ", " << j;
        }
        for (int32_t k = 4 * w; k < rowBytes; ++k)
            ASSERT_EQ(destination[size_t(i) * rowBytes + k], kUntouched) << "row " << i << " padding";
    }
}

TEST(CropCopy, CopiesTheRectangleWithAllFourBytes)
{
    bytes source(4 * 24);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i);
    bytes destination(2 * 12, kUntouched);
    EXPECT_EQ(image_crop_copy(8, 24, 2, 2, 12, 4, 1, 2, source.data(), destination.data()), 2);
    EXPECT_EQ(at(destination, 12, 0, 0), at(source, 24, 2, 1));
    EXPECT_EQ(at(destination, 12, 1, 1), at(source, 24, 3, 2));
    EXPECT_EQ(destination[8], kUntouched);

    // A negative corner starts at the source's first pixel.
    bytes fromCorner(2 * 8, kUntouched);
    EXPECT_EQ(image_crop_copy(8, 24, 2, 2, 8, 4, -5, -5, source.data(), fromCorner.data()), 2);
    EXPECT_EQ(at(fromCorner, 8, 0, 0), at(source, 24, 0, 0));
    EXPECT_EQ(at(fromCorner, 8, 1, 1), at(source, 24, 1, 1));
}

TEST(ContrastTable, SlopeAroundTheMiddle)
{
    uint16_t table[256];
    contrast_lut_build(table, 0);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table[i], i);

    struct {
        float contrast;
        int index, entry;
    } cases[] = {
        // Slope 0.16 + 0.15 + 1.0063 = 1.3163 at 50.
        {50, 0, 0},
        {50, 127, 127},
        {50, 128, 128},
        {50, 140, 144},
        {50, 200, 223},
        {50, 255, 255},
        // 1.9263 at 100: 127 + 3 * 1.9263 = 132.78.
        {100, 130, 132},
        {100, 60, 0},
        // 0.9963 at -50: 127 - 127 * 0.9963 = 0.47 and 127 + 128 * 0.9963 = 254.53.
        {-50, 0, 0},
        {-50, 255, 254},
        {-50, 200, 199},
    };
    for (auto c : cases) {
        contrast_lut_build(table, c.contrast);
        EXPECT_EQ(table[c.index], c.entry) << c.contrast << " at " << c.index;
    }
}

TEST(GammaTables, ScaleIsTheEntryCount)
{
    float linearise[256], delinearise[256];
    gamma_tables_build(linearise, delinearise, 256);
    // 256 * (i / 256)^2.2 and 256 * (i / 256)^0.45454544.
    EXPECT_NEAR(linearise[255], 253.80515f, 1e-3f);
    EXPECT_NEAR(linearise[128], 55.715236f, 1e-4f);
    EXPECT_NEAR(delinearise[255], 255.54497f, 1e-3f);
    EXPECT_NEAR(delinearise[128], 186.81346f, 1e-3f);
    EXPECT_NEAR(delinearise[1], 20.586640f, 1e-4f);
    EXPECT_NEAR(linearise[1], 0.00128858f, 1e-8f);
    EXPECT_EQ(linearise[0], linearise[1]);
    EXPECT_EQ(delinearise[0], linearise[1]);
}

TEST(WhitePoint, DaylightLocus)
{
    float white[3] = {0, 0, 0};
    white_point_from_temperature(6500, white);
    // x = 0.3128, y = 0.3292: about 0.1 % from D65 (Z / Y is 0.101 % below it), so Warmth 0
    // changes almost nothing.
    EXPECT_NEAR(white[0], 0.950166f, 2e-6f);
    EXPECT_EQ(white[1], 1.0f);
    EXPECT_NEAR(white[2], 1.087654f, 2e-6f);
    EXPECT_NEAR(white[0] / 0.950456f, 1.0f, 1.1e-3f);
    EXPECT_NEAR(white[2] / 1.088754f, 1.0f, 1.1e-3f);

    // The two formulas nearly meet at 7000 K; Z / Y tells them apart (reference values from each
    // formula: 7000 K gives 1.1596473 by the first and 1.1596519 by the second; 7001 K gives
    // 1.1597839 by the first and 1.1597896 by the second).
    white_point_from_temperature(7000, white);
    EXPECT_NEAR(white[2], 1.1596473f, 1.5e-6f);
    white_point_from_temperature(7001, white);
    EXPECT_NEAR(white[2], 1.1597896f, 1.5e-6f);

    // 3900 K, the warmest the adjustments ask for.
    white_point_from_temperature(3900, white);
    EXPECT_NEAR(white[0], 1.001518f, 2e-6f);
    EXPECT_NEAR(white[2], 0.586835f, 2e-6f);
}

TEST(WhitePoint, NoTemperatureLeavesThePointAsItWas)
{
    for (int32_t kelvin : {0, -300}) {
        float white[3] = {7, 8, 9};
        white_point_from_temperature(kelvin, white);
        EXPECT_EQ(white[0], 7);
        EXPECT_EQ(white[2], 9);
    }
}

TEST(HueToRgb, FourSegmentsAndTheWrap)
{
    struct {
        float t, value;
    } cases[] = {
        {0.1f, 0.6f},
        {0.4f, 1.0f},
        {0.6f, 0.4f},
        {0.9f, 0.0f},
        {-0.25f, 0.0f},
        {1.1f, 0.6f},
        {0.0f, 0.0f},
    };
    for (auto c : cases)
        EXPECT_NEAR(hue_to_rgb(0.0f, 1.0f, c.t), c.value, 1e-6f) << c.t;
    EXPECT_NEAR(hue_to_rgb(10.0f, 30.0f, 0.05f), 16.0f, 1e-5f);
}

TEST(Adjust, NeutralSettingsCopyTheColourAndMakeItOpaque)
{
    const tables t;
    bytes source(4 * 6 * 5), base(source.size(), 0), destination(source.size(), kUntouched);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 37 + 11);
    image_adjust_pixels(source.data(), destination.data(), 6, 5, t.linearise, t.delinearise, t.contrast, base.data(), 0,
        0, 0, 100);
    for (size_t i = 0; i < source.size(); ++i)
        EXPECT_EQ(destination[i], i % 4 == 3 ? 255 : source[i]) << i;
}

TEST(Adjust, InPlaceOverTheSourceBuffer)
{
    const tables t(50);
    bytes image = {100, 128, 140, 0, 0, 255, 127, 1};
    const bytes base(image.size(), 0);
    image_adjust_pixels(image.data(), image.data(), 2, 1, t.linearise, t.delinearise, t.contrast, base.data(), 0, 0, 0,
        100);
    EXPECT_EQ(image, (bytes{91, 128, 144, 255, 0, 255, 127, 255}));
}

TEST(Adjust, EachAdjustmentAgainstItsFormula)
{
    // Expected values from a separate double-precision evaluation of the formulas (python); none
    // lies within 0.01 of an integer.
    struct {
        pixel source, base;
        adjustments settings;
        pixel expected;
    } cases[] = {
        // Strength 0 keeps half of the tone-mapped picture: 75.5, 100.5, 127.5.
        {{100, 201, 0, 3}, {51, 0, 255, 0}, {.strength = 0}, {75, 100, 127, 255}},
        // Strength 50: 0.75 of it: 87.75, 150.75, 63.75.
        {{100, 201, 0, 3}, {51, 0, 255, 0}, {.strength = 50}, {87, 150, 63, 255}},
        // Warmth 50 is 5200 K: 204.39, 148.28, 85.62.
        {{200, 150, 100, 0}, {}, {.temperature = 50}, {204, 148, 85, 255}},
        // -80 is 8580 K: 196.46, 150.02, 113.78.
        {{200, 150, 100, 0}, {}, {.temperature = -80}, {196, 150, 113, 255}},
        // 100 is 3900 K: 111.34, 80.35, 149.15.
        {{30, 90, 200, 0}, {}, {.temperature = 100}, {111, 80, 149, 255}},
        // Saturation 50: 237.5, 87.5, 12.5.
        {{200, 100, 50, 0}, {}, {.saturation = 50}, {237, 87, 12, 255}},
        // Brightness 20 through the 0 .. 255 scale formulas: 224.07, 111.98, 55.93.
        {{200, 100, 50, 0}, {}, {.brightness = 20}, {224, 111, 55, 255}},
        {{40, 180, 90, 0}, {}, {.brightness = -30, .saturation = -40}, {54, 120, 77, 255}},
        // Lightness 0.5 already takes the second form of S: -0.25, -0.25, 1.25.
        {{0, 0, 1, 0}, {}, {.saturation = 50}, {0, 0, 1, 255}},
        // Brightness 100 adds 75 to the lightness of a grey pixel.
        {{100, 100, 100, 0}, {}, {.brightness = 100}, {175, 175, 175, 255}},
        {{250, 250, 250, 0}, {}, {.brightness = 100}, {255, 255, 255, 255}},
        // Saturation -100 makes grey at the lightness, with any brightness: (200 + 50) / 2 + 15.
        {{200, 100, 50, 0}, {}, {.saturation = -100}, {125, 125, 125, 255}},
        {{200, 100, 50, 0}, {}, {.brightness = 20, .saturation = -100}, {140, 140, 140, 255}},
        // Contrast 50 after the others.
        {{100, 128, 140, 0}, {}, {.contrast = 50}, {91, 128, 144, 255}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(adjust_one(c.source, c.base, c.settings), c.expected)
            << int(c.source[0]) << "," << int(c.source[1]) << "," << int(c.source[2]);
}

TEST(Adjust, PixelsWhereTheSecondSaturationFormDividesByZero)
{
    // max + min = 2 on the 0 .. 255 scale: S would be infinite and the colour NaN. Such a pixel
    // keeps its colour through brightness and saturation, and still turns grey at -100.
    struct {
        pixel source;
        adjustments settings;
        pixel expected;
    } cases[] = {
        {{2, 0, 0, 9}, {.brightness = 10}, {2, 0, 0, 255}},
        {{0, 2, 1, 9}, {.brightness = 10}, {0, 2, 1, 255}},
        {{0, 2, 1, 9}, {.saturation = 50}, {0, 2, 1, 255}},
        {{2, 0, 0, 9}, {.brightness = -100, .saturation = 100}, {2, 0, 0, 255}},
        // Lightness 1 + 7.5.
        {{2, 0, 0, 9}, {.brightness = 10, .saturation = -100}, {8, 8, 8, 255}},
        {{0, 2, 1, 9}, {.saturation = -100}, {1, 1, 1, 255}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(adjust_one(c.source, {}, c.settings), c.expected)
            << int(c.source[0]) << "," << int(c.source[1]) << "," << int(c.source[2]);
}

TEST(Adjust, EmptyImageWritesNothing)
{
    const tables t;
    bytes source(4, 1), destination(4, kUntouched);
    image_adjust_pixels(source.data(), destination.data(), 0, 5, t.linearise, t.delinearise, t.contrast, source.data(),
        0, 0, 0, 100);
    image_adjust_pixels(source.data(), destination.data(), 5, -1, t.linearise, t.delinearise, t.contrast, source.data(),
        0, 0, 0, 100);
    EXPECT_EQ(destination, bytes(4, kUntouched));
}
