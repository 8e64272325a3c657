#include "engine/gradient/tm_resample.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "engine/support/test_seams.h"

TEST(Resample, EightBitRampsHalveAndDouble)
{
    // Source value = column; rows identical. Halving: destination j samples column 2j.
    const int ws = 200, hs = 4;
    std::vector<uint8_t> source(ws * hs * 3);
    for (int y = 0; y < hs; ++y)
        for (int x = 0; x < ws; ++x)
            for (int c = 0; c < 3; ++c)
                source[(y * ws + x) * 3 + c] = uint8_t(x);
    std::vector<uint8_t> half(100 * 2 * 3);
    EXPECT_EQ(tm_resample(ws, hs, ws * 3, 100, 2, 300, 3, kSample8, source.data(), half.data()), 1);
    for (int y = 0; y < 2; ++y)
        for (int j = 0; j < 100; ++j)
            EXPECT_EQ(half[(y * 100 + j) * 3 + 1], j < 99 ? 2 * j : 2 * 98) << j;  // last column repeats

    // Doubling 100 columns: destination j at source j / 2; the mix truncates; the last source column
    // has no right neighbour to read.
    std::vector<uint8_t> narrow(100 * 3 * 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 100; ++x)
            for (int c = 0; c < 3; ++c)
                narrow[(y * 100 + x) * 3 + c] = uint8_t(x);
    std::vector<uint8_t> wide(200 * 7 * 3);
    EXPECT_EQ(tm_resample(100, 3, 300, 200, 7, 600, 3, kSample8, narrow.data(), wide.data()), 6);
    for (int y = 0; y < 7; ++y)
        for (int j = 0; j < 200; ++j)
            ASSERT_EQ(wide[(y * 200 + j) * 3], j < 199 ? j / 2 : 99) << y << " " << j;
}

TEST(Resample, FloatRampAndConstantPlanes)
{
    // Linear ramp v = x + 10 y in float; resampling samples it at (sx j, sy i) exactly.
    const int ws = 40, hs = 30, wd = 25, hd = 20;
    std::vector<float> source(ws * hs * 3);
    for (int y = 0; y < hs; ++y)
        for (int x = 0; x < ws; ++x)
            for (int c = 0; c < 3; ++c)
                source[(y * ws + x) * 3 + c] = float(x + 10 * y + c);
    std::vector<float> out(wd * hd * 3);
    EXPECT_EQ(tm_resample(ws, hs, ws * 3, wd, hd, wd * 3, 3, kSampleFloat, source.data(), out.data()), hd - 1);
    float sx = 40.0f / 25, sy = 30.0f / 20;
    for (int i = 0; i < hd; ++i)
        for (int j = 0; j < wd; ++j) {
            int si = std::min(i, hd - 2), sj = std::min(j, wd - 2);
            EXPECT_NEAR(out[(i * wd + j) * 3 + 2], sx * sj + 10 * sy * si + 2, 1e-3) << i << " " << j;
        }

    // 16-bit constant: 16-bit out, or its high byte when the destination starts with the marker.
    std::vector<uint16_t> s16(10 * 10 * 3, 0x1234);
    std::vector<uint16_t> d16(7 * 7 * 3, 0);
    tm_resample(10, 10, 30, 7, 7, 21, 3, kSample16, s16.data(), d16.data());
    for (uint16_t v : d16)
        EXPECT_EQ(v, 0x1234);
    std::vector<uint8_t> d8(7 * 7 * 3, 0);
    d8[0] = kResample16To8Marker;
    tm_resample(10, 10, 30, 7, 7, 21, 3, kSample16, s16.data(), d8.data());
    for (uint8_t v : d8)
        EXPECT_EQ(v, 0x12);
}

TEST(Resample, RgbeConstantsKeepTheirBytes)
{
    // 1.0, 0.5, 0.25 is 128, 64, 32 with exponent byte 129 (128 * 2^(129 - 136) = 1).
    const int ws = 12, hs = 9, wd = 5, hd = 4;
    std::vector<uint8_t> source(4 * ws * hs);
    for (int y = 0; y < hs; ++y)
        for (int x = 0; x < ws; ++x) {
            uint8_t* row = &source[4 * ws * y];
            row[x] = 128, row[ws + x] = 64, row[2 * ws + x] = 32, row[3 * ws + x] = 129;
        }
    std::vector<uint8_t> out(4 * wd * hd, 0xEE);
    EXPECT_EQ(tm_resample(ws, hs, 0, wd, hd, 0, 3, kSampleRgbe, source.data(), out.data()), hd - 1);
    for (int y = 0; y < hd; ++y)
        for (int x = 0; x < wd; ++x) {
            const uint8_t* row = &out[4 * wd * y];
            EXPECT_EQ(row[x], 128);
            EXPECT_EQ(row[wd + x], 64);
            EXPECT_EQ(row[2 * wd + x], 32);
            EXPECT_EQ(row[3 * wd + x], 129);
        }

    std::vector<float> floats(ws * hs * 3);
    for (int p = 0; p < ws * hs; ++p)
        floats[3 * p] = 1.0f, floats[3 * p + 1] = 0.5f, floats[3 * p + 2] = 0.25f;
    std::vector<uint8_t> fromFloat(4 * wd * hd);
    tm_resample(ws, hs, ws * 3, wd, hd, 0, 3, kSampleFloatToRgbe, floats.data(), fromFloat.data());
    EXPECT_EQ(fromFloat, out);

    // Black (exponent byte 0), NaN and tiny values encode as four zero bytes.
    std::fill(floats.begin(), floats.end(), std::nanf(""));
    tm_resample(ws, hs, ws * 3, wd, hd, 0, 3, kSampleFloatToRgbe, floats.data(), fromFloat.data());
    for (uint8_t v : fromFloat)
        EXPECT_EQ(v, 0);

    AllocationFailure failure(0);
    EXPECT_EQ(tm_resample(ws, hs, 0, wd, hd, 0, 3, kSampleRgbe, source.data(), out.data()), kRgbeTableMissing);
}

TEST(Resample, UnknownTypeWritesNothingAndTinyDestinationsStayInside)
{
    std::vector<uint8_t> source(10 * 10 * 3, 50), out(5 * 5 * 3, 7);
    EXPECT_EQ(tm_resample(10, 10, 30, 5, 5, 15, 3, 24, source.data(), out.data()), 0);
    for (uint8_t v : out)
        EXPECT_EQ(v, 7);
    std::vector<uint8_t> one(3, 0);
    EXPECT_EQ(tm_resample(10, 10, 30, 1, 1, 3, 3, kSample8, source.data(), one.data()), 0);
    EXPECT_EQ(one[0], 50);
}

TEST(Expand2, ConstantPlaneAndLinearRamp)
{
    const int cw = 6, ch = 5;
    std::vector<float> coarse(cw * ch, 3.25f), fine(12 * 10);
    for (int panorama : {0, 1}) {
        EXPECT_EQ(tm_expand2(12, 10, cw, ch, panorama, coarse.data(), fine.data()), 10);
        for (float v : fine)
            EXPECT_NEAR(v, 3.25f, 1e-5f);
    }
    // Ramp 2x + 3y in coarse coordinates: inside, fine (i, j) lands on coarse position (j/2, i/2).
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            coarse[y * cw + x] = float(2 * x + 3 * y);
    tm_expand2(12, 10, cw, ch, 0, coarse.data(), fine.data());
    for (int i = 2; i < 8; ++i)
        for (int j = 2; j < 10; ++j)
            EXPECT_NEAR(fine[i * 12 + j], 2 * (j / 2.0) + 3 * (i / 2.0), 1e-4) << i << " " << j;

    // The constants are 0.5626 and 0.0156 exactly: a lone 1 at the centre of zeros.
    std::vector<float> dot(9, 0.0f), out(36);
    dot[4] = 1.0f;
    tm_expand2(6, 6, 3, 3, 0, dot.data(), out.data());
    EXPECT_FLOAT_EQ(out[2 * 6 + 2], 0.5626f);
    EXPECT_FLOAT_EQ(out[0], 0.0156f);
    EXPECT_FLOAT_EQ(out[2 * 6 + 0], 0.09375f);
    EXPECT_EQ(tm_expand2(6, 0, 3, 3, 0, dot.data(), out.data()), 0);
    EXPECT_EQ(tm_expand2(6, 1, 3, 3, 0, dot.data(), out.data()), 1);
}

TEST(Expand2, PanoramaWrapsColumns)
{
    // A 1 in the last coarse column reaches the first fine column only with the panorama flag.
    std::vector<float> coarse(4 * 3, 0.0f), fine(8 * 6);
    coarse[1 * 4 + 3] = 1.0f;
    tm_expand2(8, 6, 4, 3, 0, coarse.data(), fine.data());
    EXPECT_EQ(fine[2 * 8 + 0], 0.0f);
    tm_expand2(8, 6, 4, 3, 1, coarse.data(), fine.data());
    EXPECT_FLOAT_EQ(fine[2 * 8 + 0], 0.09375f);
}
