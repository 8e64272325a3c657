/*
 * Checks the colour stage and its helpers: luminance normalisation, the HSL conversions and the
 * split into planes. The normalisation tests use a ramp whose histogram bins can be worked out by
 * hand. The calc_tm3 tests send synthetic pixels and a luminance plane through the stage and
 * compare runs that must agree: one thread against several, one sample layout against another,
 * memory against files. Runs get their own copy of the luminance, because normalisation writes its
 * result into the plane. A successful call returns a row count, and with several bands that is the
 * last band's.
 */
#include "engine/gradient/tm3_colour.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/gradient/tm_codes.h"
#include "engine/support/test_seams.h"
#include "support/testdata.h"

namespace {

image_desc rgb8(int w, int h) { return image_desc{w, h, 3, 8, 8, 3 * w, 3 * w, 0, 0, 0}; }

tone_settings normalise_settings(float whiteClip, float blackClip)
{
    tone_settings s{};
    s[3] = whiteClip;
    s[4] = blackClip;
    return s;
}

// 100 samples from 0.1 to 1.0 in equal steps, in a 10 x 10 plane.
std::vector<float> ramp()
{
    std::vector<float> v(100);
    for (int i = 0; i < 100; ++i)
        v[i] = 0.1f + 0.9f * i / 99.0f;
    return v;
}

// Bin of ramp sample i: round(65535 i / 99), worked out by hand from the binning rule.
double ramp_bin(int i) { return std::floor(65535.0 * i / 99.0 + 0.5); }
// ramp_value is the sample itself, while ramp_level is the value a bin stands for. Sample 98 is
// 0.990909 and falls in bin 64873; the bin below, 64872, stands for 0.990895.
double ramp_value(int i) { return 0.1 + 0.9 * i / 99.0; }
double ramp_level(double bin) { return 0.1 + bin * 0.9 / 65535.0; }

// A look that exercises every branch of the colour stage.
tone_settings look()
{
    tone_settings s{};
    s[1] = 50;   // Strength
    s[2] = 60;   // ColorSaturation
    s[3] = 1;    // WhiteClip
    s[4] = 1;    // BlackClip
    s[9] = 20;   // HighlightsSmoothing
    s[10] = 20;  // ShadowsSmoothing
    s[11] = 10;  // ShadowsClipping
    s[13] = 5;   // SaturationHighlights
    s[14] = 5;   // SaturationShadows
    return s;
}

tm_stats stats()
{
    return tm_stats{40.0f, 6.0f, 0.01f, std::log(40.0f), std::log(10.0f), std::log(120.0f), std::log(230.0f)};
}

// Input tables computed here without the library's own builders. Entry 0 of lin repeats entry 1,
// so a black sample still has a positive value, and exponent[i] is 2^(i - 136), so exponent byte
// 136 leaves a colour byte at its face value.
struct tables {
    float lin[256];
    float exponent[256];
    tables()
    {
        for (int i = 1; i < 256; ++i)
            lin[i] = static_cast<float>(255.0 * std::pow(i / 255.0, 2.2));
        lin[0] = lin[1];
        for (int i = 0; i < 256; ++i)
            exponent[i] = static_cast<float>(std::ldexp(1.0, i - 136));
    }
};

// A photo-like 8-bit image and a luminance plane for it.
struct scene {
    int w, h;
    std::vector<uint8_t> pixels;
    std::vector<float> luminance;
    scene(int width, int height) : w(width), h(height), pixels(3 * width * height), luminance(width * height)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &pixels[3 * (y * w + x)];
                p[0] = static_cast<uint8_t>((x * 7 + y * 3) % 256);
                p[1] = static_cast<uint8_t>((x * 2 + y * 5) % 256);
                p[2] = static_cast<uint8_t>((x * 11 + y) % 256);
                luminance[y * w + x] = 0.05f + 0.9f * ((x + 2 * y) % 97) / 96.0f;
            }
    }
};

std::vector<uint8_t> colour(const scene& sc, image_desc d, int threads, const tone_settings& s,
    int32_t* result = nullptr, progress_cb progress = nullptr)
{
    tables t;
    tm_stats st = stats();
    optimParam options{};
    options.threadCount = threads;
    auto luminance = sc.luminance;
    // Strides count samples, so 16-bit output doubles the bytes. Sixteen spare bytes follow the
    // image, and the 0xAB fill stays wherever nothing is written, which makes a skipped row show
    // up against a complete output.
    std::vector<uint8_t> out(static_cast<size_t>(d.outStride) * d.height * (d.outBits / 8) + 16, 0xAB);
    int32_t r =
        calc_tm3(2, &d, &s, &st, t.exponent, t.lin, &options, progress, sc.pixels.data(), luminance.data(), out.data());
    if (result)
        *result = r;
    return out;
}

std::vector<float> g_reports;
void record(int*, float fraction) { g_reports.push_back(fraction); }

}  // namespace

TEST(TmNormalize, BlackClipZeroStartsAtTheSmallestValue)
{
    auto plane = ramp();
    image_desc d = rgb8(10, 10);
    tone_settings s = normalise_settings(0, 0);
    ASSERT_EQ(tm_normalize_luminance(&d, &s, plane.data()), 10);
    // WhiteClip 0 still clips one sample: the white point is one bin below sample 98's bin.
    const double lo = 0.1, hi = ramp_level(ramp_bin(98) - 1);
    for (int i : {0, 1, 50, 98, 99})
        EXPECT_NEAR(plane[i], (ramp_value(i) - lo) / (hi - lo), 2e-5) << i;
    EXPECT_EQ(plane[0], 0.0f);
    // The white point scales but does not clamp: sample 99 ends above 1, whereas values under the
    // black point are set to exactly 0.
    EXPECT_GT(plane[99], 1.0f);
}

TEST(TmNormalize, BlackClipTwentyCountsAsTen)
{
    auto at10 = ramp(), at20 = ramp();
    image_desc d = rgb8(10, 10);
    tone_settings s10 = normalise_settings(0, 10), s20 = normalise_settings(0, 20);
    ASSERT_EQ(tm_normalize_luminance(&d, &s10, at10.data()), 10);
    ASSERT_EQ(tm_normalize_luminance(&d, &s20, at20.data()), 10);
    EXPECT_EQ(at10, at20);
    // 5 of the 100 samples reach the black point: the fifth sample's bin.
    const double lo = ramp_level(ramp_bin(4)), hi = ramp_level(ramp_bin(98) - 1);
    // BlackClip counts half a percent per unit with a ceiling of 10, so both planes clip 5
    // samples. Samples 0 to 3 lie under the black point and become exactly 0; sample 4 lies in the
    // black bin itself, within rounding of 0, and is not checked.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(at20[i], 0.0f) << i;
    for (int i : {5, 50, 98})
        EXPECT_NEAR(at20[i], (ramp_value(i) - lo) / (hi - lo), 2e-5) << i;
}

TEST(TmNormalize, WhiteClipWalksDownFromTheTopBins)
{
    auto plane = ramp();
    image_desc d = rgb8(10, 10);
    tone_settings s = normalise_settings(10, 0);
    ASSERT_EQ(tm_normalize_luminance(&d, &s, plane.data()), 10);
    // r = 89: the walk subtracts samples 98 .. 88 and stops one bin below sample 88's.
    const double hi = ramp_level(ramp_bin(88) - 1);
    // Sample 88 is in bin 58253 and the white point is bin 58252, so it ends just above 1.
    // Neighbouring samples are about 662 bins apart, which leaves sample 87 clearly below.
    EXPECT_NEAR(plane[88], (ramp_value(88) - 0.1) / (hi - 0.1), 2e-5);
    EXPECT_GT(plane[88], 1.0f);
    EXPECT_LT(plane[87], 1.0f);
}

TEST(TmNormalize, ConstantAndTwoValuedPlanes)
{
    image_desc d = rgb8(10, 10);
    std::vector<float> constant(100, 0.7f);
    // BlackClip 5 clips 2 of the 100 samples (1 would clip none).
    tone_settings noBlack = normalise_settings(0, 0), someBlack = normalise_settings(0, 5);
    ASSERT_EQ(tm_normalize_luminance(&d, &noBlack, constant.data()), 10);
    // The expected ratio fits a constant that sits halfway along the 65535 steps, at 32767.5, and
    // rounds into bin 32768. The white point is one bin lower at 32767, giving 32767.5 / 32767,
    // about 1.000015.
    for (float v : constant)
        ASSERT_NEAR(v, 32767.5 / 32767.0, 1e-6);
    std::vector<float> again(100, 0.7f);
    // Clipping black samples puts the black point in the one occupied bin, above the white point,
    // so no range is left and the plane is rejected.
    EXPECT_EQ(tm_normalize_luminance(&d, &someBlack, again.data()), kTmFlatLuminance);

    std::vector<float> twoValues(100, 0.2f);
    // No sample lies between 0.2 and 0.9, so the white point walks down to the lower value and no
    // longer lies above the black point.
    for (int i = 0; i < 100; i += 3)
        twoValues[i] = 0.9f;
    EXPECT_EQ(tm_normalize_luminance(&d, &noBlack, twoValues.data()), kTmFlatLuminance);
}

TEST(TmNormalize, ValuesAboveFiveCountAsFive)
{
    image_desc d = rgb8(10, 10);
    auto plane = ramp();
    // The limit of 5 must act before the histogram range is taken. Otherwise 1e6 would stretch the
    // range so far that the whole ramp shared one bin.
    plane[10] = 5.0f;
    plane[20] = 7.0f;
    plane[30] = 1e6f;
    tone_settings s = normalise_settings(5, 0);
    ASSERT_EQ(tm_normalize_luminance(&d, &s, plane.data()), 10);
    EXPECT_EQ(plane[20], plane[10]);
    EXPECT_EQ(plane[30], plane[10]);
}

TEST(TmNormalize, HistogramWithoutMemoryIsMinusFour)
{
    image_desc d = rgb8(10, 10);
    auto plane = ramp();
    tone_settings s = normalise_settings(1, 1);
    AllocationFailure failure(0);
    EXPECT_EQ(tm_normalize_luminance(&d, &s, plane.data()), kTmNoMemory);
}

TEST(TmHsl, ConversionsMatchHandValuesAndRoundTrip)
{
    const float rgb[3] = {0.2f, 0.4f, 0.6f};
    float hsl[3], back[3];
    EXPECT_EQ(rgb_to_hsl(rgb, hsl), 1);
    // The maximum is blue at 0.6 and the spread is 0.4, so the hue is (4 + (0.2 - 0.4) / 0.4) / 6
    // = 3.5 / 6 on a scale of 0 to 1. Lightness is (0.6 + 0.2) / 2 = 0.4, and saturation is 0.4 /
    // 0.8 = 0.5.
    EXPECT_NEAR(hsl[0], 3.5 / 6.0, 1e-6);
    EXPECT_NEAR(hsl[1], 0.5, 1e-6);
    EXPECT_NEAR(hsl[2], 0.4, 1e-6);
    EXPECT_EQ(hsl_to_rgb(hsl, back), 1);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(back[k], rgb[k], 1e-6);

    const float red[3] = {1, 0, 0};
    rgb_to_hsl(red, hsl);
    EXPECT_EQ(hsl[0], 0.0f);
    EXPECT_NEAR(hsl[1], 1.0 / 1.00001, 1e-6);  // the upper form's 1e-5 guard
    EXPECT_EQ(hsl[2], 0.5f);

    const float grey[3] = {0.3f, 0.3f, 0.3f};
    rgb_to_hsl(grey, hsl);
    EXPECT_EQ(hsl[0], 0.0f);
    EXPECT_EQ(hsl[1], 0.0f);
    hsl_to_rgb(hsl, back);
    EXPECT_EQ(back[0], 0.3f);
    EXPECT_EQ(back[2], 0.3f);
}

TEST(TmToPlanar, SplitsPixelsIntoRedGreenBluePlanes)
{
    image_desc d{2, 2, 3, 8, 8, 6, 6, 0, 3, 0};
    uint8_t image[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t copy[12];
    // The split rewrites image in place and uses copy as scratch room. The planes come out red,
    // green, blue in both calls; bgr only says how the input is ordered.
    EXPECT_EQ(tm_to_planar(&d, copy, image), 2);
    EXPECT_EQ(std::vector<uint8_t>(image, image + 12), (std::vector<uint8_t>{1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12}));
    uint8_t bgr[12] = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};
    d.bgr = 1;
    tm_to_planar(&d, copy, bgr);
    EXPECT_EQ(std::vector<uint8_t>(bgr, bgr + 12), (std::vector<uint8_t>{1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12}));
}

TEST(Tm3, GreyInGreyOut)
{
    scene sc(40, 30);
    for (size_t i = 0; i < sc.pixels.size(); i += 3)
        sc.pixels[i + 1] = sc.pixels[i + 2] = sc.pixels[i];
    for (int threads : {1, 4}) {
        auto out = colour(sc, rgb8(40, 30), threads, look());
        int lit = 0;
        for (size_t i = 0; i < 3 * 40 * 30; i += 3) {
            ASSERT_EQ(out[i], out[i + 1]) << i;
            ASSERT_EQ(out[i], out[i + 2]) << i;
            // Counting lit pixels rules out an all-black picture, which would pass the equality
            // checks: more than 1000 of the 1200 pixels must be non-zero.
            lit += out[i] > 0;
        }
        EXPECT_GT(lit, 1000);
    }
}

TEST(Tm3, NoLuminanceGivesBlack)
{
    // RGBE input: exponent byte 0 marks a pixel without a value.
    const int w = 12, h = 10;
    std::vector<uint8_t> rgbe(4 * w * h);
    std::vector<float> luminance(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each RGBE row holds four runs of w bytes, red, green, blue and then exponent, not
            // four bytes per pixel. Exponent 130 scales by 2^(130 - 136) = 1/64.
            uint8_t* row = &rgbe[4 * w * y];
            row[x] = 100 + x;
            row[w + x] = 90;
            row[2 * w + x] = 80 + y;
            row[3 * w + x] = (x + y) % 3 == 0 ? 0 : 130;
            luminance[y * w + x] = 0.1f + 0.01f * (x + y * w);
        }
    tables t;
    tm_stats st = stats();
    tone_settings s = look();
    optimParam options{};
    image_desc d = rgb8(w, h);
    std::vector<uint8_t> out(3 * w * h, 0xAB);
    ASSERT_EQ(calc_tm3(0, &d, &s, &st, t.exponent, t.lin, &options, nullptr, rgbe.data(), luminance.data(), out.data()),
        h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* px = &out[3 * (y * w + x)];
            if ((x + y) % 3 == 0)
                EXPECT_EQ(px[0] + px[1] + px[2], 0) << x << "," << y;
            else
                EXPECT_GT(px[0] + px[1] + px[2], 0) << x << "," << y;
        }

    // 8-bit input whose linearisation gives 0 for black.
    scene sc(10, 10);
    sc.pixels.assign(300, 0);
    // The usual table repeats entry 1 here and so gives black a small positive value; zero is
    // needed to make a pixel without luminance.
    t.lin[0] = 0.0f;
    d = rgb8(10, 10);
    std::vector<uint8_t> black(300, 0xAB);
    auto lum = sc.luminance;
    ASSERT_EQ(
        calc_tm3(2, &d, &s, &st, t.exponent, t.lin, &options, nullptr, sc.pixels.data(), lum.data(), black.data()), 10);
    for (uint8_t v : black)
        ASSERT_EQ(v, 0);
}

TEST(Tm3, BandsOf1003RowsOnFourWorkers)
{
    scene sc(16, 1003);
    int32_t one = 0, four = 0;
    auto single = colour(sc, rgb8(16, 1003), 1, look(), &one);
    auto banded = colour(sc, rgb8(16, 1003), 4, look(), &four);
    EXPECT_EQ(one, 1003);
    EXPECT_EQ(four, 253);  // bands of 250, the last 253 rows
    EXPECT_EQ(single, banded);
}

// The rows after the first band go out in shrinking chunks: every height, down to one row per
// worker and below, must still colour each row exactly once.
TEST(Tm3, ShrinkingChunksCoverEveryRowOnce)
{
    for (int h : {2, 14, 15, 16, 47, 480, 1001})
        for (int threads : {2, 3, 7, 15, 32}) {
            scene sc(9, h);
            auto single = colour(sc, rgb8(9, h), 1, look());
            EXPECT_EQ(colour(sc, rgb8(9, h), threads, look()), single) << h << " rows, " << threads << " threads";
        }
}

// The caller's room for the colour cache holds old data: slots that claim the first pixel's colour
// with terms of nonsense must not reach the output, on one thread or on workers.
TEST(Tm3, ACacheRoomGivesTheOutputOfTheStagesOwnCache)
{
    scene sc(40, 30);
    const image_desc d = rgb8(40, 30);
    const std::size_t bytes = tm3_colour_cache_bytes(&d);
    ASSERT_EQ(bytes % 64, 0u);
    // Eight extra words leave room to move the start to a 64-byte boundary. If the buffer begins
    // at word 3 of a 64-byte line, the start moves on by 5 words; at word 0 the outer modulo keeps
    // it in place.
    std::vector<uint64_t> room(bytes / 8 + 8);
    uint64_t* slots = room.data() + (8 - reinterpret_cast<uintptr_t>(room.data()) / 8 % 8) % 8;  // 64-byte aligned
    const uint8_t* first = sc.pixels.data();
    const uint64_t key = uint64_t(first[2]) << 16 | uint64_t(first[1]) << 8 | first[0];
    float nonsense = 1.0e30f;
    uint32_t nonsenseBits = 0;
    std::memcpy(&nonsenseBits, &nonsense, 4);
    for (int threads : {1, 4}) {
        // A slot is 8 words, or 64 bytes. The nonsense is laid down again for each thread count
        // because a run may replace it with valid entries. The stored key is the packed colour
        // plus one, so a zero word names no colour.
        for (std::size_t k = 0; k < bytes / 8; k += 8) {
            slots[k] = 0;  // version
            slots[k + 1] = key + 1;
            for (int t = 2; t < 8; ++t)
                slots[k + t] = uint64_t(nonsenseBits) << 32 | nonsenseBits;
        }
        tables t;
        tm_stats st = stats();
        tone_settings s = look();
        optimParam options{};
        options.threadCount = threads;
        auto luminance = sc.luminance;
        std::vector<uint8_t> out(3 * 40 * 30, 0xAB);
        // On four threads the result is the last band's row count rather than 30, so the check
        // asks only for a positive value.
        ASSERT_EQ(calc_tm3(2, &d, &s, &st, t.exponent, t.lin, &options, nullptr, sc.pixels.data(), luminance.data(),
                      out.data(), slots, bytes) > 0,
            true);
        std::vector<uint8_t> own = colour(sc, d, threads, look());
        own.resize(out.size());
        EXPECT_EQ(out, own) << threads << " threads";
    }
}

TEST(Tm3, ThreadCountsGiveIdenticalOutputInEveryLayout)
{
    scene sc(37, 61);
    struct {
        int outBits, bgr, layout;
    } layouts[] = {{8, 0, 0}, {8, 1, 0}, {16, 0, 0}, {16, 1, 3}, {8, 0, 3}};
    for (auto l : layouts) {
        image_desc d{37, 61, 3, 8, l.outBits, 3 * 37, 3 * 37, l.bgr, l.layout, 0};
        auto base = colour(sc, d, 1, look());
        for (int threads : {2, 15})
            EXPECT_EQ(colour(sc, d, threads, look()), base)
                << threads << " threads, " << l.outBits << " bits, bgr " << l.bgr << " layout " << l.layout;
    }
}

TEST(Tm3, LayoutsPlaceTheSameSamples)
{
    scene sc(9, 7);
    const size_t n = 9 * 7;
    image_desc rgb{9, 7, 3, 8, 16, 27, 27, 0, 0, 0};
    auto interleaved = colour(sc, rgb, 1, look());
    image_desc bgr = rgb;
    bgr.bgr = 1;
    image_desc planar = rgb;
    planar.layout = 3;
    planar.bgr = 1;  // planes are red, green, blue whatever bgr says
    // Blue-first input puts blue at sample 0 on input too: swap the test input to match.
    scene swapped = sc;
    for (size_t i = 0; i < n; ++i)
        std::swap(swapped.pixels[3 * i], swapped.pixels[3 * i + 2]);
    auto blueFirst = colour(swapped, bgr, 1, look());
    auto planes = colour(swapped, planar, 3, look());
    auto sample = [](const std::vector<uint8_t>& v, size_t i) {
        return reinterpret_cast<const uint16_t*>(v.data())[i];
    };
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(sample(blueFirst, 3 * i + (2 - k)), sample(interleaved, 3 * i + k)) << i;
            ASSERT_EQ(sample(planes, k * n + i), sample(interleaved, 3 * i + k)) << i;
        }
}

TEST(Tm3, ColourTemperatureWarmsCoolsAndStaysFiniteBeyondTheLocus)
{
    scene sc(20, 20);
    for (size_t i = 0; i < sc.pixels.size(); i += 3)
        sc.pixels[i] = sc.pixels[i + 1] = sc.pixels[i + 2] = 160;
    struct {
        float slot12;
        int sign;
    } cases[] = {{10, 1}, {-10, -1}, {30, 1}, {1000, 1}};
    // The input is neutral grey, so a difference between the red and blue sums comes from slot 12:
    // positive values favour red and negative ones blue.
    for (auto c : cases) {
        tone_settings s = look();
        s[12] = c.slot12;
        auto out = colour(sc, rgb8(20, 20), 1, s);
        int red = 0, blue = 0;
        for (size_t i = 0; i < 3 * 400; i += 3) {
            red += out[i];
            blue += out[i + 2];
        }
        EXPECT_GT(red + blue, 0) << c.slot12;
        EXPECT_EQ(red > blue ? 1 : -1, c.sign) << c.slot12 << ": red " << red << " blue " << blue;
    }
}

TEST(Tm3, ProgressRisesByTwoHundredthsAndStopsAtOne)
{
    // The larger heights fit one report per tenth of the rows, rounded down: 1003 rows report at
    // 0, 100 and so on to 1000, eleven in all, and band 0's 250 rows report every 25, ten in all.
    // Reports begin at 0.82 and add 0.02, so the tenth reaches 1.0 and an eleventh must stay
    // there.
    struct {
        int h, threads;
        size_t reports;
    } cases[] = {{4, 1, 1}, {100, 1, 10}, {1003, 1, 11}, {1003, 4, 10}};  // a banded run reports band 0's rows
    for (auto c : cases) {
        scene sc(8, c.h);
        g_reports.clear();
        colour(sc, rgb8(8, c.h), c.threads, look(), nullptr, record);
        ASSERT_EQ(g_reports.size(), c.reports) << c.h;
        EXPECT_NEAR(g_reports[0], 0.82f, 1e-6);
        for (size_t i = 1; i < g_reports.size(); ++i)
            EXPECT_GE(g_reports[i], g_reports[i - 1]);
        EXPECT_LE(g_reports.back(), 1.0f);
        if (c.reports >= 10) {
            EXPECT_NEAR(g_reports[9], 1.0f, 1e-6);
        }
    }
}

TEST(Tm3, FailuresOfTheBandsAndTheNormalisation)
{
    scene sc(16, 40);
    int32_t result = 0;
    {
        // A worker that cannot start fails the whole call here; the caller does not take over its
        // rows as it does in the solver's vector update.
        ThreadStartFailure failure(1);
        colour(sc, rgb8(16, 40), 4, look(), &result);
    }
    EXPECT_EQ(result, kTmWorkerStart);

    tone_settings s = look();
    // On 640 samples half a percent is 3.2, so BlackClip 1 clips 3 of them, enough to put the
    // black point on the constant; on a plane of 100 samples it would clip none.
    std::fill(sc.luminance.begin(), sc.luminance.end(), 0.5f);  // constant plane with BlackClip 1
    auto out = colour(sc, rgb8(16, 40), 1, s, &result);
    EXPECT_EQ(result, kTmFlatLuminance);
    EXPECT_EQ(out[0], 0xAB);  // nothing written
}

TEST(Tm3, TemporaryFileModeReadsRowsAndTheLuminanceInsideTheOutput)
{
    const int w = 14, h = 11;
    std::vector<uint8_t> rgbe(4 * w * h);
    std::vector<float> luminance(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* row = &rgbe[4 * w * y];
            row[x] = 60 + 5 * x;
            row[w + x] = 200 - 3 * y;
            row[2 * w + x] = 100 + x + y;
            row[3 * w + x] = 128 + (x % 4);
            luminance[y * w + x] = 0.2f + 0.05f * ((x * 3 + y) % 17);
        }
    tables t;
    tm_stats st = stats();
    tone_settings s = look();
    std::string folder = make_temp_folder();
    std::string rows = folder + "/rows";
    FILE* f = std::fopen(rows.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(rgbe.data(), 1, rgbe.size(), f);
    std::fclose(f);

    for (int outBits : {8, 16}) {
        image_desc d{w, h, 3, 32, outBits, 3 * w, 3 * w, 0, 0, 0};
        optimParam memory{};
        auto lum = luminance;
        std::vector<uint8_t> expected(3 * w * h * 2);
        ASSERT_EQ(
            calc_tm3(0, &d, &s, &st, t.exponent, t.lin, &memory, nullptr, rgbe.data(), lum.data(), expected.data()), h);

        optimParam files{};
        files.useTempFiles = 1;
        files.tm3InputPath = rows.c_str();
        // In file mode the luminance is not passed by pointer but lies inside the output buffer at
        // this offset. The stage writes its output into the same buffer, so area is built afresh
        // for each depth.
        const size_t offset = tm3_luminance_offset(&d);
        std::vector<uint8_t> area(offset + 4 * w * h + 16);
        std::memcpy(area.data() + offset, luminance.data(), 4 * w * h);
        // Zero exponents would turn every pixel black, so a match proves that the rows came from
        // the file.
        std::vector<uint8_t> unused(4 * w * h, 0);  // mode 0 takes its rows from the file
        ASSERT_EQ(calc_tm3(0, &d, &s, &st, t.exponent, t.lin, &files, nullptr, unused.data(), nullptr, area.data()), h);
        const size_t outBytes = 3 * w * h * (outBits / 8);
        EXPECT_EQ(std::vector<uint8_t>(area.begin(), area.begin() + outBytes),
            std::vector<uint8_t>(expected.begin(), expected.begin() + outBytes))
            << outBits;

        std::string missing = folder + "/none";
        files.tm3InputPath = missing.c_str();
        EXPECT_EQ(calc_tm3(0, &d, &s, &st, t.exponent, t.lin, &files, nullptr, unused.data(), nullptr, area.data()),
            kTmFileOpen);
    }
    // A file one row short.
    std::string shortFile = folder + "/short";
    f = std::fopen(shortFile.c_str(), "wb");
    // The file opens and its first 10 rows are complete; the error arises at the last row and has
    // its own code, apart from the one for a file that cannot be opened.
    std::fwrite(rgbe.data(), 1, rgbe.size() - 4 * w, f);
    std::fclose(f);
    image_desc d{w, h, 3, 32, 8, 3 * w, 3 * w, 0, 0, 0};
    optimParam files{};
    files.useTempFiles = 1;
    files.tm3InputPath = shortFile.c_str();
    std::vector<uint8_t> area(tm3_luminance_offset(&d) + 4 * w * h + 16);
    std::memcpy(area.data() + tm3_luminance_offset(&d), luminance.data(), 4 * w * h);
    EXPECT_EQ(calc_tm3(0, &d, &s, &st, t.exponent, t.lin, &files, nullptr, rgbe.data(), nullptr, area.data()),
        kTmInputRowRead);
    remove_temp_folder(folder);
}
