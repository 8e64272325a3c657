// The adjustments against their straightforward pixel-by-pixel reference, byte for byte: random and
// real pictures, every adjustment at its ends, the layouts the editor passes (the one-byte offset,
// in place, widths that no block of pixels divides, single rows and columns) and pictures large
// enough to be spread over workers, also from two threads at once.
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/api/pixel_utils.h"
#include "engine/support/test_seams.h"
#include "pixel_adjust_reference.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

using bytes = std::vector<uint8_t>;

struct settings {
    float brightness, saturation, temperature, strength, contrast;
};

std::string describe(const settings& s)
{
    std::ostringstream out;
    out << "brightness " << s.brightness << ", saturation " << s.saturation << ", temperature " << s.temperature
        << ", strength " << s.strength << ", contrast " << s.contrast;
    return out.str();
}

const float kNan = std::numeric_limits<float>::quiet_NaN();

// Each adjustment alone at both ends of its range, strength 0 and 99, all of them at once in
// several sign mixes, and values outside the editor's ranges (settings reach the engine unchecked).
const settings kSettings[] = {
    {0, 0, 0, 100, 0},
    {20, 30, 25, 80, 40},
    {-100, 0, 0, 100, 0},
    {100, 0, 0, 100, 0},
    {0, -100, 0, 100, 0},
    {0, 100, 0, 100, 0},
    {0, 0, -100, 100, 0},
    {0, 0, 100, 100, 0},
    {0, 0, 0, 0, 0},
    {0, 0, 0, 99, 0},
    {0, 0, 0, 100, -100},
    {0, 0, 0, 100, 100},
    {100, 100, 100, 0, 100},
    {-100, -100, -100, 0, -100},
    {-100, 100, -100, 0, 100},
    {100, -100, 100, 0, -100},
    {10, -100, 0, 100, 0},
    {0.5f, 0.25f, 0.1f, 99.5f, 0.5f},
    {37.5f, -12.25f, -63, 41, -17},
    {250, -180, 400, -50, 300},
    {-300, 1000, -400, 250, -300},
    {kNan, kNan, kNan, kNan, 0},
};

// Random samples, half of them pulled to the ends (0 .. 3 and 252 .. 255) where greys, nearly black
// pixels and the zero denominator of the saturation step (largest + smallest = 2) lie.
bytes random_pixels(int32_t width, int32_t height, uint32_t seed, size_t lead = 0)
{
    bytes pixels(lead + size_t(width) * height * 4);
    for (auto& v : pixels) {
        seed = seed * 1664525u + 1013904223u;
        const uint8_t value = uint8_t(seed >> 24);
        const uint32_t kind = (seed >> 12) & 3u;
        v = kind == 0 ? uint8_t(value & 3u) : kind == 1 ? uint8_t(252u | value) : value;
    }
    return pixels;
}

// A test photo fitted to width x height as the editor's 4-byte pixels; empty without test data.
bytes photo_pixels(const char* photo, int32_t width, int32_t height)
{
    const std::string path = testdata_path(photo);
    const rgb_image image = path.empty() ? rgb_image{} : read_jpeg(path);
    if (image.empty())
        return {};
    return to_rgba(resample(image, width, height), 4 * width);
}

struct tables {
    float linearise[256], delinearise[256];
    uint16_t contrast[256];
    explicit tables(float contrastSetting)
    {
        gamma_tables_build(linearise, delinearise, 256);
        contrast_lut_build(contrast, contrastSetting);
    }
};

// Index of the first byte in which two buffers differ, or -1; the sizes are equal.
int64_t first_difference(const bytes& a, const bytes& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return int64_t(i);
    return -1;
}

enum class layout { separate, inPlace, baseIsSource };

// Runs the adjustments and the reference on copies of `source` and `base` (whose first `lead`
// bytes come before the pixels) and returns "" when every byte of every buffer matches.
std::string compare(const bytes& source, const bytes& base, size_t lead, int32_t width, int32_t height,
    const settings& s, layout how = layout::separate)
{
    const tables t(s.contrast);
    auto run = [&](auto adjust) {
        bytes in = source, out(source.size(), 0x5A), before = base;
        uint8_t* destination = how == layout::inPlace ? in.data() + lead : out.data() + lead;
        const uint8_t* basePixels = how == layout::baseIsSource ? in.data() + lead : before.data() + lead;
        adjust(in.data() + lead, destination, width, height, t.linearise, t.delinearise, t.contrast, basePixels,
            s.brightness, s.saturation, s.temperature, s.strength);
        return how == layout::inPlace ? in : out;
    };
    const bytes expected = run(reference_adjust_pixels);
    const bytes actual = run(image_adjust_pixels);
    const int64_t at = first_difference(expected, actual);
    if (at < 0)
        return "";
    std::ostringstream out;
    const int64_t pixel = (at - int64_t(lead)) / 4;
    out << width << " x " << height << " with " << describe(s) << ": byte " << at - int64_t(lead) << " (pixel " << pixel
        << ") is " << int(actual[at]) << ", the reference gives " << int(expected[at]);
    return out.str();
}

}  // namespace

TEST(AdjustMatchesReference, EverySettingOnRandomAndRealPictures)
{
    // The photos at the editor's preview size, the noise smaller: both are spread over workers.
    constexpr int32_t width = 1024, height = 768, noiseWidth = 512, noiseHeight = 384;
    const bytes noise = random_pixels(noiseWidth, noiseHeight, 7u),
                noiseBase = random_pixels(noiseWidth, noiseHeight, 8u);
    const bytes photo = photo_pixels("photos/colorful-cups.jpg", width, height);
    const bytes photoBase = photo_pixels("photos/forest-path.jpg", width, height);
    for (const settings& s : kSettings) {
        EXPECT_EQ(compare(noise, noiseBase, 0, noiseWidth, noiseHeight, s), "");
        if (!photo.empty() && !photoBase.empty()) {
            EXPECT_EQ(compare(photo, photoBase, 0, width, height, s), "");
        }
    }
}

TEST(AdjustMatchesReference, RandomSettingsWithinTheEditorsRanges)
{
    constexpr int32_t width = 333, height = 257;
    const bytes source = random_pixels(width, height, 21u), base = random_pixels(width, height, 22u);
    uint32_t seed = 5u;
    auto draw = [&](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 12; ++i) {
        const settings s{draw(-100, 100), draw(-100, 100), draw(-100, 100), draw(0, 100), draw(-100, 100)};
        EXPECT_EQ(compare(source, base, 0, width, height, s), "");
    }
}

TEST(AdjustMatchesReference, LayoutsAndShapes)
{
    struct {
        int32_t width, height;
        size_t lead;  // bytes before the first pixel: 1 is the editor's one-byte offset
        layout how;
    } cases[] = {
        {1, 1, 0, layout::separate},
        {1, 1, 1, layout::separate},
        {2, 1, 0, layout::separate},
        {3, 5, 1, layout::separate},
        {7, 1, 0, layout::separate},
        {8, 1, 1, layout::separate},
        {9, 3, 0, layout::separate},
        {15, 2, 1, layout::inPlace},
        {16, 3, 0, layout::separate},
        {17, 4, 1, layout::separate},
        {31, 7, 0, layout::baseIsSource},
        {33, 9, 1, layout::inPlace},
        {1, 300, 0, layout::separate},
        {1, 301, 1, layout::inPlace},
        {1025, 1, 1, layout::separate},
        {4099, 1, 0, layout::inPlace},
        {101, 67, 1, layout::baseIsSource},
        {1021, 769, 1, layout::separate},
        {1021, 769, 0, layout::inPlace},
        {1, 70001, 1, layout::separate},
    };
    const settings chosen[] = {kSettings[0], kSettings[1], kSettings[12], kSettings[13], kSettings[16]};
    for (const auto& c : cases) {
        const bytes source = random_pixels(c.width, c.height, uint32_t(c.width * 31 + c.height), c.lead);
        const bytes base = random_pixels(c.width, c.height, uint32_t(c.width * 17 + c.height), c.lead);
        for (const settings& s : chosen)
            EXPECT_EQ(compare(source, base, c.lead, c.width, c.height, s, c.how), "") << "lead " << c.lead;
    }
}

TEST(AdjustMatchesReference, TwoThreadsAtOnce)
{
    // The editor's preview on the main thread while a save renders on a background queue.
    constexpr int32_t width = 1024, height = 768;
    const bytes a = random_pixels(width, height, 31u, 1), b = random_pixels(width, height, 32u, 1);
    std::string first, second;
    std::thread other([&] { second = compare(b, a, 1, width, height, kSettings[13]); });
    first = compare(a, b, 1, width, height, kSettings[1]);
    other.join();
    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "");
}

TEST(AdjustMatchesReference, BandsWhoseWorkersCannotStartAreAdjustedByTheCaller)
{
    constexpr int32_t width = 1024, height = 768;
    const bytes source = random_pixels(width, height, 41u), base = random_pixels(width, height, 42u);
    const long before = engine_threads_started();
    {
        const ThreadStartFailure failure(2, -1);  // two bands start on workers, no more
        EXPECT_EQ(compare(source, base, 0, width, height, kSettings[1]), "");
    }
    EXPECT_EQ(engine_threads_started() - before, 2);
}

TEST(AdjustMatchesReference, UnderTheOffsetOnlyTheDestinationHasTheByteBeyondItsRows)
{
    // The editor's look preview and base hold exactly their rows; taken from their second byte, the
    // last pixel's fourth byte lies past them and must not be read (the sanitizers see it).
    for (const int32_t width : {8, 9, 16, 33}) {
        constexpr int32_t height = 3;
        const size_t rows = size_t(width) * height * 4;
        const bytes source = random_pixels(width, height, uint32_t(width));
        const bytes base = random_pixels(width, height, uint32_t(width) + 1u);
        const tables t(kSettings[1].contrast);
        auto run = [&](auto adjust) {
            std::vector<uint8_t> in(source.begin(), source.end()), before(base.begin(), base.end());
            std::vector<uint8_t> out(rows + 1, 0x5A);
            adjust(in.data() + 1, out.data() + 1, width, height, t.linearise, t.delinearise, t.contrast,
                before.data() + 1, kSettings[1].brightness, kSettings[1].saturation, kSettings[1].temperature,
                kSettings[1].strength);
            return out;
        };
        EXPECT_EQ(run(image_adjust_pixels), run(reference_adjust_pixels)) << width << " x " << height;
    }
}
