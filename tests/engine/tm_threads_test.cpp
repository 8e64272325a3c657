// The gradient-domain method's banded stages give the same bytes at every thread count: a small
// image where the workers stay idle, a narrow tall one where only the relaxation is shared out, a
// larger one where every stage is, and the shipped looks.
#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/api/preset_reader.h"
#include "engine/gradient/tm3_colour.h"
#include "engine/gradient/tm_tone_map.h"
#include "shipped_gradient_look.h"
#include "support/looks.h"

namespace {

image_desc rgb8(int w, int h) { return image_desc{w, h, 3, 8, 8, 3 * w, 3 * w, 0, 0, 0}; }

// A bright window over a dark room with some texture in both, and a colour gradient across it.
std::vector<uint8_t> scene(int w, int h)
{
    std::vector<uint8_t> pixels(3 * size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool window = x > w / 3 && x < 2 * w / 3 && y < h / 2;
            const int base = window ? 220 : 20;
            const int texture = ((x / 3 + y / 4) % 5) * 5 + (x * 7 + y * 13) % 3;
            uint8_t* p = &pixels[3 * (size_t(y) * w + x)];
            p[0] = static_cast<uint8_t>(std::min(255, base + texture + 30 * x / w));
            p[1] = static_cast<uint8_t>(std::min(255, base + texture / 2 + 20 * y / h));
            p[2] = static_cast<uint8_t>(std::min(255, base + (window ? 25 : 5) + texture / 3));
        }
    return pixels;
}

std::vector<uint8_t> tone_map(int w, int h, const tone_settings& s, int threads)
{
    const std::vector<uint8_t> pixels = scene(w, h);
    image_desc d = rgb8(w, h);
    float lin[256], exponent[256];
    lin_table_build(0, 256, lin);
    exponent_table_build(exponent, -8);
    uint64_t total = 0;
    tm_work_size(kToneMap8Bit, &d, &s, nullptr, &total);
    std::vector<uint8_t> work(total);
    optimParam options{};
    options.threadCount = threads;
    tm_stats stats{};
    const int32_t code =
        tm_tone_map(kToneMap8Bit, &d, &options, &s, &stats, exponent, lin, nullptr, pixels.data(), work.data());
    EXPECT_GT(code, 0);
    return std::vector<uint8_t>(work.begin(), work.begin() + 3 * size_t(w) * h);
}

std::vector<uint8_t> tone_map(int w, int h, float smoothingMode, int threads)
{
    return tone_map(w, h, gradient_test_look(smoothingMode), threads);
}

}  // namespace

TEST(TmThreads, MultigridBytesDoNotDependOnTheThreadCount)
{
    // Sizes where the workers stay idle, share a tall level's rows, and split every banded loop.
    struct size {
        int width, height;
    };
    for (const size z : {size{97, 61}, size{64, 720}, size{250, 730}}) {
        const std::vector<uint8_t> one = tone_map(z.width, z.height, 0, 1);
        for (int threads : {2, 3, 8})
            EXPECT_EQ(tone_map(z.width, z.height, 0, threads), one) << z.width << " x " << z.height << ", " << threads;
    }
}

TEST(TmThreads, NormalisedLuminanceDoesNotDependOnTheThreadCount)
{
    // Values above the clamp (5) scattered through every band, a NaN, and the extremes repeated.
    const int w = 300, h = 400;
    std::vector<float> plane(size_t(w) * h);
    uint32_t state = 12345;
    for (float& v : plane) {
        state = state * 1664525u + 1013904223u;
        v = float(state >> 8) / float(1 << 24) * 4.0f;
    }
    for (size_t i = 77; i < plane.size(); i += 9001)
        plane[i] = 6.5f + float(i % 3);
    plane[5000] = std::nanf("");
    plane[100] = plane[90000] = 0.0f;
    const image_desc desc{w, h, 3, 8, 8, 3 * w, 3 * w, 0, 0, 0};
    const tone_settings s = gradient_test_look(0);
    std::vector<float> serial = plane;
    ASSERT_EQ(tm_normalize_luminance(&desc, &s, serial.data(), 1), h);
    for (int threads : {2, 3, 8, 32}) {
        std::vector<float> banded = plane;
        ASSERT_EQ(tm_normalize_luminance(&desc, &s, banded.data(), threads), h);
        EXPECT_EQ(std::memcmp(banded.data(), serial.data(), serial.size() * sizeof(float)), 0) << threads << " threads";
    }
}

TEST(TmThreads, ShippedLooksDoNotDependOnTheThreadCount)
{
    // The shipped looks take the multigrid solver and the colour stage's smoothing branches.
    for (const char* name : {"Enhanced", "Painterly", "Surreal"}) {
        const tone_settings s = shipped_gradient_look(name);
        const std::vector<uint8_t> one = tone_map(250, 730, s, 1);
        for (int threads : {2, 3, 8})
            EXPECT_EQ(tone_map(250, 730, s, threads), one) << name << ", " << threads << " threads";
    }
}
