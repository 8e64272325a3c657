// Random-input checks of the preset reader: texts stitched from the reader's own tokens and
// random bytes, scanned in buffers of exactly their size (the address sanitizer catches any read
// beyond them), and the number scanner compared with the C library's sscanf in the "C" locale.
#include "engine/api/preset_reader.h"
#include "engine/api/xmp_scan.h"

#include <clocale>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/testdata.h"

namespace {

// random_text picks a name with random() % 10, so this list has to keep ten entries, or that
// divisor has to change with it.
const char* const kMethodNames[] = {"Edge Lifter", "Soft Glide", "Texture Lifter", "Range Folder", "Level Balancer",
    "Blend/Tune", "Blend/Plain", "Blend/Strong", "Blend/True", "Blend/Interior"};

// The order matters at the front: random_text takes entry 0 or 1 as the namespace declaration,
// once in single and once in double quotes. Anything new belongs behind those two.
const std::vector<std::string>& tokens()
{
    static const std::vector<std::string> list = [] {
        // The number fragments sit on the awkward edges of a float: 1e39 overflows, 1e-50
        // underflows to zero, 0x1p3 is hexadecimal for 8, and "1e" and "nan(" break off in the
        // middle of a form.
        std::vector<std::string> t = {std::string("xmlns:lxtm='") + kSettingsNamespaceUri + "'",
            std::string("xmlns:lxtm=\"") + kSettingsNamespaceUri + "\"",
            "xmlns:aux='http://ns.adobe.com/exif/1.0/aux/'", "aux:Lens", "</aux:Lens", "aux:Lens=\"", "aux:Lens>",
            "lxtm:Version", "lxtm:Method", "=\"", "\"", "'", ">", "<", "</", " ", "\n", "=", "2.4", "2.5", "3.0", "1.",
            ".", "-", "+", "0x1p3", "1e", "1e-50", "1e39", "inf", "nan(", "99999999999", "-7.25", "Yes", "No", "Light",
            "Slider", "Very High", "High", "Medium", "Medium Low", "Medium High", "Low", "Very Low"};
        for (const char* name : kMethodNames)
            t.push_back(name);
        // The mix includes keys already joined to = or >, and the cut-off key "BlendingPoin", so
        // that near misses of a key turn up as well as whole ones.
        for (const char* key : {"Luminosity", "Strength", "ColorSaturation", "WhiteClip", "BlackClip", "SmoothingMode",
                 "Smoothing", "Smoothing=", "Smoothing>", "Microcontrast", "NoiseSmoothing", "Microsmoothing", "Gamma",
                 "HighlightsSmoothing", "ShadowsSmoothing", "ShadowsClipping", "ColorTemperature",
                 "SaturationHighlights", "SaturationShadows", "IsPano360", "Brightness", "Compression", "Contrast",
                 "Saturation", "ToneCompression", "LightingEffect", "Midtone", "Accentuation", "BlendingPoint",
                 "BlendingPoin", "Shadows", "MidtonesAdjustment", "Sharpness", "Radius", "DepthHighlights",
                 "Highlights", "LocalContrast"})
            t.push_back(std::string("lxtm:") + key);
        return t;
    }();
    return list;
}

// The slots each method's fill may write.
std::set<int> writable_slots(int32_t method)
{
    // Methods outside these cases, such as 0, 7, -9, the query and the lens mode, get the empty
    // set, which makes a write to any slot a failure. A slot added to a fill has to be added here
    // too.
    switch (method) {
    case 1: return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    case 2: return {0, 1, 2, 3, 4, 12, 13};
    case 3: return {0, 1, 2, 3, 4, 8, 12, 13, 15};
    case 10: return {0, 1, 2, 3, 4, 5, 6, 7, 8};
    case 11: return {0, 1, 2};
    case 15: return {0, 1, 2, 3, 7, 8};
    default: return {};
    }
}

std::string random_text(std::mt19937& random)
{
    std::string text;
    // Start most texts with a valid preamble so that the fills are reached often.
    if (random() % 4 != 0)
        text = tokens()[random() % 2] + " lxtm:Version=\"" + (random() % 2 ? "2.4" : "3.0") + "\" lxtm:Method" +
            (random() % 2 ? "=\"" : ">") + kMethodNames[random() % 10];
    // With no pieces and no preamble the text is empty, which is a wanted input. One piece in five
    // is a raw byte and may be zero, so a text can hold a zero long before its end.
    int pieces = static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i) {
        if (random() % 5 == 0)
            text += static_cast<char>(random() % 256);
        else
            text += tokens()[random() % tokens().size()];
    }
    // The new length is below the old one, so this cuts at least one byte and can end the text
    // inside a key, a quote or a number.
    if (random() % 8 == 0 && !text.empty())
        text.resize(random() % text.size());
    return text;
}

// Comparing bits tells -0 from 0, which == would not. NaN needs its own test because it is unequal
// to itself and its bits may differ between two correct readers.
bool same_float(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(PresetReaderFuzz, RandomTextsStayInBoundsAndWriteOnlyTheirMethodsSlots)
{
    // The fixed seed repeats the same sequence of random numbers on each run, so a failure can be
    // reproduced.
    std::mt19937 random(20261218);
    const int32_t methods[] = {kPresetQueryMethod, 0, 1, 2, 3, 10, 11, 15, kPresetLensMode, 7, -9};
    int filled = 0;
    for (int iteration = 0; iteration < 40000; ++iteration) {
        std::string text = random_text(random);
        bool terminated = random() % 16 != 0;
        // The length passed to the reader counts the final zero. Without it the last byte of the
        // buffer is the last byte of the text, and a scan that runs on leaves the allocation.
        size_t length = text.size() + (terminated ? 1 : 0);
        std::unique_ptr<char[]> exact(new char[length == 0 ? 1 : length]);
        std::memcpy(exact.get(), text.c_str(), length);

        for (int32_t method : methods) {
            tone_settings s;
            // The marker shows which slots were written. Each method starts from a fresh record,
            // so a write made for one method cannot be blamed on the next.
            for (float& v : s.slot)
                v = -123.0f;
            tone_settings before = s;
            char lens[kPresetLensBufferSize + 16];
            std::memset(lens, '#', sizeof lens);
            int32_t result = xmp_read_settings(method, static_cast<int32_t>(length), exact.get(), lens, &s);

            SCOPED_TRACE(text);
            // The buffer's last byte is tested, not the terminated flag, because a random text may
            // itself end in a zero byte and then counts as terminated.
            if (length == 0 || exact[length - 1] != '\0') {
                EXPECT_EQ(result, kPresetNotTerminated);
            }
            EXPECT_GE(result, kPresetWrongMethod);
            if (method == kPresetQueryMethod) {
                EXPECT_TRUE(std::set<int32_t>({-5, -3, 0, 1, 2, 3, 10, 11, 15}).count(result)) << result;
            }
            if (result > 0 && method != kPresetLensMode && method != kPresetQueryMethod)
                ++filled;
            if (method == kPresetLensMode) {
                // A lens result is a position in the text, so it cannot exceed the length. The 16
                // bytes behind the official buffer size are guards against a copy that is too
                // long.
                EXPECT_LE(result, static_cast<int32_t>(length));
                EXPECT_EQ(std::string(lens + kPresetLensBufferSize, 16), std::string(16, '#'));
            } else {
                EXPECT_EQ(std::string(lens, sizeof lens), std::string(sizeof lens, '#'));
            }
            // A result of zero or below means that nothing was filled, so then not one slot may
            // differ from the marker.
            std::set<int> writable = result > 0 ? writable_slots(method) : std::set<int>{};
            for (int i = 0; i < kToneSettingsCount; ++i)
                if (!writable.count(i)) {
                    EXPECT_TRUE(same_float(s[i], before[i])) << "slot " << i << " method " << method;
                }
            // Slot 8 holds a value computed from a logarithm. A Gamma of zero or below must leave
            // the slot alone instead of storing an infinity or NaN.
            if (method == 1 && result > 0) {
                EXPECT_TRUE(std::isfinite(s[8]));
            }
        }
    }
    // The preamble makes a good share of the texts reach a fill.
    EXPECT_GT(filled, 200);
}

TEST(PresetReaderFuzz, NumbersReadAsTheCLibraryReadsThem)
{
    // sscanf follows the process locale, so it is a valid reference only while the decimal point
    // is a dot.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    const std::string alphabet = "0123456789..eEpPxX+-  \tinfINFatyAbcdef()_";
    std::mt19937 random(7);
    for (int iteration = 0; iteration < 200000; ++iteration) {
        std::string s;
        int n = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < n; ++i)
            s += alphabet[random() % alphabet.size()];

        float expected = 0;
        float got = 0;
        bool read = std::sscanf(s.c_str(), "%f", &expected) == 1;
        // Exact-size copy: the scanner must stop at the range's end, not at a zero byte.
        std::unique_ptr<char[]> exact(new char[s.size()]);
        std::memcpy(exact.get(), s.data(), s.size());
        // ASSERT ends the test at the first difference. With 200000 inputs, one scanner error
        // would otherwise print thousands of failures.
        ASSERT_EQ(xmp_scan_float(exact.get(), exact.get() + s.size(), &got), read) << "[" << s << "]";
        if (read) {
            ASSERT_TRUE(same_float(got, expected)) << "[" << s << "] " << got << " vs " << expected;
        }

        // Integers within 32 bits (beyond them sscanf's result is undefined).
        int a = 0, b = 0, ea = 0;
        // Nine characters hold at most 999999999, which is below 2147483647.
        std::string digits = s.substr(0, 9);
        int32_t gotInt = 0;
        bool intRead = std::sscanf(digits.c_str(), "%d", &ea) == 1;
        ASSERT_EQ(xmp_scan_int(digits.data(), digits.data() + digits.size(), &gotInt), intRead) << "[" << digits << "]";
        if (intRead) {
            ASSERT_EQ(gotInt, ea) << "[" << digits << "]";
        }
        int32_t major = 0, minor = 0;
        // Both numbers must convert. "%d" skips leading blanks but the dot does not, so "1. 2" is
        // a version and "1 .2" is not.
        bool versionRead = std::sscanf(digits.c_str(), "%d.%d", &a, &b) == 2;
        ASSERT_EQ(xmp_scan_version(digits.data(), digits.data() + digits.size(), &major, &minor), versionRead)
            << "[" << digits << "]";
        if (versionRead) {
            ASSERT_EQ(major, a);
            ASSERT_EQ(minor, b);
        }
    }
}

TEST(PresetReaderFuzz, IntegersBeyondThirtyTwoBitsAreClamped)
{
    const char big[] = "99999999999999999999";
    const char small[] = "-99999999999";
    int32_t v = 0;
    // sizeof counts the string's final zero; the 1 taken off makes the range end behind the last
    // digit.
    ASSERT_TRUE(xmp_scan_int(big, big + sizeof big - 1, &v));
    EXPECT_EQ(v, INT32_MAX);
    ASSERT_TRUE(xmp_scan_int(small, small + sizeof small - 1, &v));
    EXPECT_EQ(v, INT32_MIN);
}

// A locale whose decimal point is a comma: an installed one, or one compiled into a temporary
// folder with localedef (glibc looks there through LOCPATH).
static const char* select_decimal_comma_locale(std::string& folder)
{
    // A successful call also switches the process to that locale, so the caller has to set "C"
    // again.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name))
            return name;
    folder = make_temp_folder();
    std::string command = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (folder.empty() || std::system(command.c_str()) != 0)
        return nullptr;
    // LOCPATH has to be set before setlocale, which reads it when it looks for the locale. The
    // caller removes it again.
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
}

TEST(PresetReaderFuzz, DecimalPointIsIndependentOfTheLocale)
{
    std::string folder;
    const char* changed = select_decimal_comma_locale(folder);
    if (!changed) {
        remove_temp_folder(folder);
        GTEST_SKIP() << "no locale with a decimal comma could be installed or made";
    }
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    const char text[] = "2.75";
    float v = 0;
    bool read = xmp_scan_float(text, text + 4, &v);
    // The locale is restored before the results are checked, so a failure cannot leave the comma
    // to later tests. A scanner that followed the locale would stop at the dot and give 2.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    remove_temp_folder(folder);
    EXPECT_TRUE(read);
    EXPECT_EQ(v, 2.75f);
}
