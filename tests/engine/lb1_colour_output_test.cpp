// Clip stretch and colour output of the local-contrast method. Expected values were worked out by
// hand and with a short single-precision python computation of the same formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "engine/local_contrast/lb1_colour_output.h"
#include "engine/support/test_seams.h"

namespace {

image_desc rgb8(int width, int height) { return {width, height, 3, 8, 8, 3 * width, 3 * width, 0, 0, 0}; }

tone_settings no_settings() { return tone_settings{}; }

// ---- Clip stretch -----------------------------------------------------------------------------

TEST(Lb1MapScaling, ConstantPlaneHasNoRangeAndStaysAsItWas)
{
    // Black point v + 1, white point v - 1.
    std::vector<uint16_t> plane(12 * 10, 20000);
    tone_settings s = no_settings();
    s[3] = 1;
    s[4] = 1;
    EXPECT_EQ(lb1_map_scaling(rgb8(12, 10), &s, plane.data()), -5);
    for (uint16_t v : plane)
        ASSERT_EQ(v, 20000);
}

TEST(Lb1MapScaling, BlackClipOnAnEvenSpread)
{
    // 65536 values 0 .. 65535: 2 % is 1310 pixels, so the black point is 1310 bins; white stays 65535.
    std::vector<uint16_t> plane(65536);
    std::iota(plane.begin(), plane.end(), 0);
    tone_settings s = no_settings();
    s[4] = 2;
    ASSERT_EQ(lb1_map_scaling(rgb8(256, 256), &s, plane.data()), 256);
    for (int v = 0; v <= 1310; ++v)
        ASSERT_EQ(plane[v], 0) << v;
    EXPECT_EQ(plane[1311], 0);  // 32767 / 64225 truncates to 0
    EXPECT_EQ(plane[1312], 1);
    EXPECT_NEAR(plane[65535], 32767, 1);
    EXPECT_NEAR(plane[1310 + 64225 / 2], 32767 / 2, 1);
}

TEST(Lb1MapScaling, WhiteClipOnAnEvenSpread)
{
    // 99 % of 65536 keeps 64880 pixels: bins 65535 .. 64880 come off, the white point is 64879.
    std::vector<uint16_t> plane(65536);
    std::iota(plane.begin(), plane.end(), 0);
    tone_settings s = no_settings();
    s[3] = 1;
    ASSERT_EQ(lb1_map_scaling(rgb8(256, 256), &s, plane.data()), 256);
    EXPECT_EQ(plane[0], 0);
    EXPECT_NEAR(plane[64879], 32767, 1);
    EXPECT_NEAR(plane[64879 / 2], 32767 / 2, 1);
    EXPECT_NEAR(plane[65535], 32767.0 * 65535 / 64879, 1);  // above white, not capped at 32767
}

TEST(Lb1MapScaling, WhitePointCountsInDoublePrecision)
{
    // A 40 x 25 ramp 0 .. 999 at WhiteClip 1.40 (1.39999998 as stored): 100 - WhiteClip percent of
    // the 1000 samples is 986.0000002 in double, so 986 are kept; taking the top 14 off leaves 986
    // and the white point is one below sample 986, 985. (In single precision 100 - 1.4 is
    // 98.5999985, which kept 985 and put white at 984.) The stretch is trunc(32767 / 985 * v).
    std::vector<uint16_t> plane(1000);
    std::iota(plane.begin(), plane.end(), 0);
    tone_settings s = no_settings();
    s[3] = 1.40f;
    ASSERT_EQ(lb1_map_scaling(rgb8(40, 25), &s, plane.data()), 25);
    const std::pair<int, int> samples[] = {{0, 0}, {197, 6553}, {394, 13106}, {591, 19660}, {788, 26213}, {999, 33232}};
    for (auto [at, expected] : samples)
        EXPECT_EQ(plane[at], expected) << at;
}

TEST(Lb1MapScaling, LargePlaneOnEveryThreadCount)
{
    // 512 x 256: every value 0 .. 65535 twice. 0.25 % black is 327 pixels: 164 bins hold 328, the
    // black point is 164. 0.6 % white keeps 130285 pixels: 394 bins (788 pixels) come off the top,
    // the last of them 65142, so the white point is 65141.
    const int width = 512, height = 256;
    std::vector<uint16_t> plane(width * height);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<uint16_t>((i * 40503u + i / 65536) % 65536);
    tone_settings s = no_settings();
    s[3] = 0.6f;
    s[4] = 0.25f;
    const int black = 164, white = 65141;
    const float gain = 32767.0f / static_cast<float>(white - black);
    std::vector<uint16_t> expected(plane.size());
    for (size_t i = 0; i < plane.size(); ++i) {
        const float value = std::trunc(gain * static_cast<float>(plane[i] - black));
        expected[i] = static_cast<uint16_t>(value < 0 ? 0 : value > 65535 ? 65535 : value);
    }
    for (int threads : {1, 2, 7, 16}) {
        std::vector<uint16_t> stretched = plane;
        ASSERT_EQ(lb1_map_scaling_threads(rgb8(width, height), &s, stretched.data(), threads), height);
        ASSERT_EQ(stretched, expected) << threads << " threads";
    }
    EXPECT_NEAR(expected[std::find(plane.begin(), plane.end(), white) - plane.begin()], 32767, 1);
    EXPECT_EQ(expected[std::find(plane.begin(), plane.end(), black) - plane.begin()], 0);
}

TEST(Lb1MapScaling, NoMemoryForTheHistogram)
{
    std::vector<uint16_t> plane(16, 7);
    tone_settings s = no_settings();
    s[4] = 10;
    AllocationFailure failure(0);
    EXPECT_EQ(lb1_map_scaling(rgb8(4, 4), &s, plane.data()), -4);
    EXPECT_EQ(plane[3], 7);
}

// ---- Colour output ----------------------------------------------------------------------------

// Pixel A = (200, 100, 50) at plane 16384 (half white), pixel B = (10, 20, 30) at 40000 (above white).
const uint8_t kTwoPixels[] = {200, 100, 50, 10, 20, 30};
const uint16_t kTwoPlane[] = {16384, 40000};

struct colour_case {
    const char* name;
    float midtone, temperature, saturation;
    uint8_t a[3];
    int tolerance;  // 1 where the white point's single-precision steps may round either way
};

TEST(Lb1RenderOutput, EightBitColours)
{
    const colour_case cases[] = {
        {"defaults: m 0.8, s 0.5", 0, 0, 0, {255, 131, 61}, 0},
        {"saturation 10 keeps the ratios", 0, 0, 10, {255, 100, 21}, 0},
        {"saturation -10 gives grey", 0, 0, -10, {171, 171, 171}, 0},
        {"midtone 10: m 1.25", 10, 0, 0, {255, 151, 70}, 0},
        {"midtone 20: m 1.7 falls back to 1/2.2", 20, 0, 0, {255, 142, 66}, 0},
        {"temperature 2: 5980 K", 0, 2, 0, {255, 131, 56}, 1},
        {"temperature -3: 7280 K", 0, -3, 0, {255, 131, 67}, 1},
    };
    for (const colour_case& c : cases) {
        tone_settings s = no_settings();
        s[8] = c.midtone;
        s[12] = c.temperature;
        s[13] = c.saturation;
        uint8_t out[6] = {};
        ASSERT_EQ(lb1_render_output(rgb8(2, 1), nullptr, &s, kTwoPixels, kTwoPlane, out, 0.0f), 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.a[i], c.tolerance) << c.name << " sample " << i;
    }
    tone_settings s = no_settings();
    uint8_t out[6] = {};
    lb1_render_output(rgb8(2, 1), nullptr, &s, kTwoPixels, kTwoPlane, out, 0.0f);
    EXPECT_EQ(out[3], 122);  // above white: the luminance factor is 1
    EXPECT_EQ(out[4], 255);
    EXPECT_EQ(out[5], 255);
}

TEST(Lb1RenderOutput, MidtoneBoundsAreTheDecimalOnes)
{
    // Midtone 13.5555544 gives m = 1.40999997 in single precision, below 1.41 as written, so the
    // exponent is 1 / (2.2 m). Worked by hand for (155, 182, 217) at plane 26623: linear values
    // 255 (v / 255)^2.2 = 85.29, 121.43, 178.80; Y = 117.88; L = 26623 / 32767 = 0.81249;
    // L^(1 / 3.102) = 0.93525; with the saturation exponent 0.5, 255 sqrt(v / Y) L^g = 202.9, 242.0
    // and 293.7, the last held at 255. (With 1 / 2.2 it would be 197, 235, 255.)
    const uint8_t pixel[] = {155, 182, 217};
    const uint16_t plane[] = {26623};
    tone_settings s = no_settings();
    s[8] = 13.5555544f;
    uint8_t out[3] = {};
    ASSERT_EQ(lb1_render_output(rgb8(1, 1), nullptr, &s, pixel, plane, out, 0.0f), 1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{202, 242, 255}));
}

TEST(Lb1RenderOutput, SixteenBitForms)
{
    tone_settings s = no_settings();
    image_desc d = rgb8(2, 1);
    d.outBits = 16;
    uint16_t out[6] = {};
    ASSERT_EQ(lb1_render_output(d, nullptr, &s, kTwoPixels, kTwoPlane, out, 0.0f), 1);
    const uint16_t expected[] = {65535, 33824, 15779, 31573, 65535, 65535};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;

    // 16-bit input of 257 times pixel A has the same colour ratios.
    const uint16_t input16[] = {51400, 25700, 12850};
    d = rgb8(1, 1);
    d.inBits = 16;
    uint8_t out8[3] = {};
    ASSERT_EQ(lb1_render_output(d, nullptr, &s, input16, kTwoPlane, out8, 0.0f), 1);
    EXPECT_EQ(out8[0], 255);
    EXPECT_EQ(out8[1], 131);
    EXPECT_EQ(out8[2], 61);
    d.outBits = 16;
    ASSERT_EQ(lb1_render_output(d, nullptr, &s, input16, kTwoPlane, out, 0.0f), 1);
    EXPECT_EQ(out[0], 65535);
    EXPECT_EQ(out[1], 33824);
    EXPECT_EQ(out[2], 15779);
}

TEST(Lb1RenderOutput, BlueFirstAndPlanarLayouts)
{
    tone_settings s = no_settings();
    const uint8_t bgrInput[] = {50, 100, 200, 30, 20, 10};
    image_desc d = rgb8(2, 1);
    d.bgr = 1;
    uint8_t out[6] = {};
    ASSERT_EQ(lb1_render_output(d, nullptr, &s, bgrInput, kTwoPlane, out, 0.0f), 1);
    const uint8_t bgrExpected[] = {61, 131, 255, 255, 255, 122};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], bgrExpected[i]) << "bgr " << i;

    // Planes red, green, blue whatever the channel order.
    for (int bgr : {0, 1}) {
        d.bgr = bgr;
        d.layout = 3;
        ASSERT_EQ(lb1_render_output(d, nullptr, &s, bgr ? bgrInput : kTwoPixels, kTwoPlane, out, 0.0f), 1);
        const uint8_t planar[] = {255, 122, 131, 255, 61, 255};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(out[i], planar[i]) << "planar, bgr " << bgr << ", " << i;
    }
}

TEST(Lb1RenderOutput, StridesAndSpareSamplesAreLeftAlone)
{
    // Four samples per pixel (red 0, green 1, blue 3), rows of 10 samples.
    const uint8_t input[] = {200, 100, 9, 50, 0, 0, 0, 0, 7, 7};
    const uint16_t plane[] = {16384, 0};
    image_desc d{2, 1, 4, 8, 8, 10, 10, 0, 0, 0};
    std::vector<uint8_t> out(10, 99);
    tone_settings s = no_settings();
    ASSERT_EQ(lb1_render_output(d, nullptr, &s, input, plane, out.data(), 0.0f), 1);
    const uint8_t expected[] = {255, 131, 99, 61, 0, 0, 99, 0, 99, 99};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(Lb1RenderOutput, BlackAndGreyPixels)
{
    tone_settings s = no_settings();
    const uint8_t input[] = {0, 0, 0, 128, 128, 128, 128, 128, 128};
    const uint16_t plane[] = {32767, 20000, 0};
    uint8_t out[9];
    for (float saturation : {10.0f, 0.0f}) {
        s[13] = saturation;
        std::fill(out, out + 9, 1);
        ASSERT_EQ(lb1_render_output(rgb8(3, 1), nullptr, &s, input, plane, out, 0.0f), 1);
        EXPECT_EQ(out[0], 0);  // black input stays black whatever the plane holds
        EXPECT_EQ(out[1], 0);
        EXPECT_EQ(out[2], 0);
        for (int i = 3; i < 6; ++i)
            EXPECT_EQ(out[i], 192) << saturation;
        for (int i = 6; i < 9; ++i)
            EXPECT_EQ(out[i], 0);  // a plane value of 0 is black
    }
}

std::vector<float> reported;
void record_progress(int* reserved, float fraction)
{
    EXPECT_EQ(*reserved, 0);
    *reserved = 5;
    reported.push_back(fraction);
}

TEST(Lb1RenderOutput, ProgressTenStepsOfWhatRemains)
{
    tone_settings s = no_settings();
    struct {
        int rows;
        float start;
        std::vector<float> fractions;
    } cases[] = {
        {4, 0.5f, {}},
        {5, 0.5f, {0.55f, 0.6f, 0.65f, 0.7f, 0.75f}},
        {20, 0.0f, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f}},
        // 14 rows: a step of 1 row would pass 1.0; the fraction stops there.
        {14, 0.0f, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> input(3 * c.rows, 100), out(3 * c.rows);
        std::vector<uint16_t> plane(c.rows, 30000);
        reported.clear();
        ASSERT_EQ(
            lb1_render_output(rgb8(1, c.rows), record_progress, &s, input.data(), plane.data(), out.data(), c.start),
            c.rows);
        ASSERT_EQ(reported.size(), c.fractions.size()) << c.rows;
        for (size_t i = 0; i < reported.size(); ++i) {
            EXPECT_NEAR(reported[i], c.fractions[i], 1e-5) << c.rows << " rows, report " << i;
            EXPECT_LE(reported[i], 1.0f);
        }
    }
}

TEST(Lb1RenderOutput, NoMemoryForTheTableWritesNothing)
{
    tone_settings s = no_settings();
    uint8_t out[6] = {1, 1, 1, 1, 1, 1};
    AllocationFailure failure(0);
    EXPECT_EQ(lb1_render_output(rgb8(2, 1), nullptr, &s, kTwoPixels, kTwoPlane, out, 0.0f), -4);
    for (uint8_t v : out)
        EXPECT_EQ(v, 1);
}

// ---- Row bands on workers ---------------------------------------------------------------------

// Samples written straight from the formulas, with the power function for every exponent: the
// engine's gamma table and square root must give the same bytes.
std::vector<uint8_t> straight_render(int width, int height, const std::vector<uint8_t>& input,
    const std::vector<uint16_t>& plane, float midtone, float saturation)
{
    std::vector<float> table(256);
    for (int i = 1; i < 256; ++i)
        table[i] = static_cast<float>(255 * std::pow(i / 255.0, 2.2));
    const float m = static_cast<float>(0.045 * midtone + 0.8);
    const double gamma = m > 0.2 && m < 1.41 ? 1.0 / (2.2 * m) : 1.0 / 2.2;
    const double exponent = (static_cast<double>(saturation) + 10) / 20;
    std::vector<uint8_t> out(input.size());
    for (size_t i = 0; i < plane.size(); ++i) {
        const float r = table[input[3 * i]], g = table[input[3 * i + 1]], b = table[input[3 * i + 2]];
        const float y = 0.7152f * g + 0.2126f * r + 0.0722f * b;
        const float l = plane[i] / 32767.0f;
        if (!(y > 0.0f && l > 0.0f))
            continue;
        const float lg = std::min(static_cast<float>(std::pow(static_cast<double>(l), gamma)), 1.0f);
        const float v[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) {
            const float ratio = v[c] / y;
            const float power =
                exponent == 1.0 ? ratio : static_cast<float>(std::pow(static_cast<double>(ratio), exponent));
            const float value = 255.0f * power * lg;
            out[3 * i + c] = static_cast<uint8_t>(std::trunc(std::clamp(value, 0.0f, 255.0f)));
        }
    }
    (void)width, (void)height;
    return out;
}

TEST(Lb1RenderOutput, RowBandsOnWorkersGiveTheSameSamplesAndReports)
{
    // 640 x 256: 26 rows between reports, enough for four bands of 4096 pixels.
    const int width = 640, height = 256;
    std::vector<uint8_t> input(3 * width * height);
    std::vector<uint16_t> plane(width * height);
    uint32_t noise = 2024;
    for (size_t i = 0; i < plane.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        plane[i] = static_cast<uint16_t>(i % 97 == 0 ? 0 : (noise >> 8) % 40000);
        for (int c = 0; c < 3; ++c)
            input[3 * i + c] = static_cast<uint8_t>((noise >> (8 * c)) % 256);
    }
    struct {
        const char* name;
        float midtone, temperature, saturation;
        int inBits, outBits, layout, bgr;
    } cases[] = {
        {"saturation 0 (square root)", 0, 0, 0, 8, 8, 0, 0},
        {"saturation 10 (ratios as they are)", 5, 0, 10, 8, 8, 0, 0},
        {"saturation 4", -3, 0, 4, 8, 8, 0, 0},
        {"white balance, 16-bit out, planar", 2, 6, 0, 8, 16, 3, 0},
        {"16-bit in, blue first", 0, -4, -6, 16, 8, 0, 1},
    };
    for (const auto& c : cases) {
        tone_settings s = no_settings();
        s[8] = c.midtone, s[12] = c.temperature, s[13] = c.saturation;
        const image_desc d{width, height, 3, c.inBits, c.outBits, 3 * width, 3 * width, c.bgr, c.layout, 0};
        std::vector<uint16_t> input16(input.begin(), input.end());
        for (auto& v : input16)
            v = static_cast<uint16_t>(v * 257);
        const void* in = c.inBits == 16 ? static_cast<const void*>(input16.data()) : input.data();
        const size_t bytes = input.size() * (c.outBits / 8);
        std::vector<uint8_t> one(bytes);
        reported.clear();
        ASSERT_EQ(lb1_render_output(d, record_progress, &s, in, plane.data(), one.data(), 0.2f), height);
        const std::vector<float> oneReports = reported;
        EXPECT_EQ(oneReports.size(), 9u) << c.name;  // after rows 25, 51, ... 233
        if (c.temperature == 0 && c.inBits == 8 && c.outBits == 8 && c.bgr == 0) {
            EXPECT_EQ(one, straight_render(width, height, input, plane, c.midtone, c.saturation)) << c.name;
        }
        for (int threads : {2, 3, 8}) {
            std::vector<uint8_t> banded(bytes, 0x77);
            reported.clear();
            const long before = engine_threads_started();
            ASSERT_EQ(lb1_render_output_threads(d, record_progress, &s, in, plane.data(), banded.data(), 0.2f, threads),
                height);
            EXPECT_EQ(banded, one) << c.name << ", " << threads << " threads";
            EXPECT_EQ(reported, oneReports) << c.name << ", " << threads << " threads";
            EXPECT_GT(engine_threads_started(), before);
        }
        // Without a callback the tables are made in parts on the workers too, before the rows.
        for (int threads : {1, 2, 3, 8}) {
            std::vector<uint8_t> unreported(bytes, 0x77);
            ASSERT_EQ(lb1_render_output_threads(d, nullptr, &s, in, plane.data(), unreported.data(), 0.2f, threads),
                height);
            EXPECT_EQ(unreported, one) << c.name << ", " << threads << " threads without reports";
        }
    }
    // A worker that cannot start leaves its band to the calling thread.
    tone_settings s = no_settings();
    std::vector<uint8_t> one(input.size()), banded(input.size());
    lb1_render_output(rgb8(width, height), nullptr, &s, input.data(), plane.data(), one.data(), 0.0f);
    {
        ThreadStartFailure failure(5, -1);
        lb1_render_output_threads(rgb8(width, height), nullptr, &s, input.data(), plane.data(), banded.data(), 0.0f, 4);
    }
    EXPECT_EQ(banded, one);
}

TEST(Lb1RenderOutput, EveryWidthAgainstTheFormulas)
{
    // Widths around the groups of eight and four samples and the 256-pixel spans a row is taken in,
    // with black pixels and plane values of 0 among the others.
    for (int width : {1, 3, 4, 5, 8, 12, 15, 255, 256, 257, 262}) {
        const int height = 3;
        std::vector<uint8_t> input(3 * width * height);
        std::vector<uint16_t> plane(width * height);
        uint32_t noise = 77 + width;
        for (size_t i = 0; i < plane.size(); ++i) {
            noise = noise * 1103515245u + 12345u;
            plane[i] = static_cast<uint16_t>(i % 11 == 3 ? 0 : (noise >> 9) % 45000);
            for (int c = 0; c < 3; ++c)
                input[3 * i + c] = static_cast<uint8_t>(i % 13 == 5 ? 0 : (noise >> (7 * c + 3)) % 256);
        }
        for (float saturation : {0.0f, 10.0f, 3.0f})
            for (int threads : {1, 4}) {
                tone_settings s = no_settings();
                s[13] = saturation;
                std::vector<uint8_t> out(input.size(), 0x55);
                ASSERT_EQ(lb1_render_output_threads(rgb8(width, height), nullptr, &s, input.data(), plane.data(),
                              out.data(), 0.0f, threads),
                    height);
                EXPECT_EQ(out, straight_render(width, height, input, plane, 0, saturation))
                    << "width " << width << ", saturation " << saturation << ", " << threads << " threads";
            }
    }
}

}  // namespace
