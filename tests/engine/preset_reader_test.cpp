/*
 * Checks the preset reader first on texts built in memory and then on files. The text tests
 * compose a preset in attribute or element form, scan it in a buffer of its exact size and compare
 * the settings record slot by slot, where a slot not listed must still hold its marker. Each
 * record therefore has to start from untouched_settings, since the reader leaves alone what it
 * finds no value for. The file tests write into a temporary folder made for each test, and the
 * last test works out what the shipped looks should give with a parser and rules of its own.
 */
#include "engine/api/preset_reader.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/support/test_seams.h"
#include "support/testdata.h"

namespace {

// The marker is exact as a float, so it can be compared with ==. It is also neither 0 nor 1, which
// matters for slot 16: an old value of 0 or 1 there would look like a chosen smoothing mode.
constexpr float kUntouched = -123.0f;

tone_settings untouched_settings()
{
    tone_settings s;
    for (float& v : s.slot)
        v = kUntouched;
    return s;
}

using key_values = std::vector<std::pair<std::string, std::string>>;

// Both quote characters give a declaration of the same length, so one can replace the other in a
// finished text without moving anything behind it.
std::string declaration(char quote = '\'')
{
    return std::string("xmlns:lxtm=") + quote + kSettingsNamespaceUri + quote;
}

// A preset in attribute form: every key an attribute of one rdf:Description.
std::string attribute_text(const std::string& version, const std::string& method, const key_values& keys)
{
    std::string s = "<?xpacket begin=''?>\n<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                    " <rdf:Description rdf:about='' " +
        declaration() + "\n";
    // The order is part of the format: the method is looked for behind the version, and the other
    // keys behind the method. Moving either line down would hide keys from the reader.
    s += "  lxtm:Version=\"" + version + "\"\n";
    s += "  lxtm:Method=\"" + method + "\"\n";
    for (const auto& [key, value] : keys)
        s += "  lxtm:" + key + "=\"" + value + "\"\n";
    s += " />\n</rdf:RDF>\n";
    return s;
}

// The same preset in element form: every key an element of its own.
std::string element_text(const std::string& version, const std::string& method, const key_values& keys)
{
    std::string s = "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                    " <rdf:Description rdf:about='' " +
        declaration() + ">\n";
    // A value starts one byte after the key's name here and two bytes after it in the attribute
    // form. For lxtm:Version, which is 12 characters long, that is 13 or 14 bytes from the start
    // of the key.
    s += "  <lxtm:Version>" + version + "</lxtm:Version>\n";
    s += "  <lxtm:Method>" + method + "</lxtm:Method>\n";
    // The closing tag contains the key's name again. It does no harm because the opening tag comes
    // first and the first occurrence decides.
    for (const auto& [key, value] : keys)
        s += "  <lxtm:" + key + ">" + value + "</lxtm:" + key + ">\n";
    s += " </rdf:Description>\n</rdf:RDF>\n";
    return s;
}

// Scans a copy of the text (with its final zero) in a buffer of exactly that size, so that any
// read beyond the text is caught by the address sanitizer.
int32_t scan(const std::string& text, int32_t method, tone_settings* settings, char* lens = nullptr)
{
    std::unique_ptr<char[]> exact(new char[text.size() + 1]);
    std::memcpy(exact.get(), text.c_str(), text.size() + 1);
    // The length includes the final zero, without which the reader answers kPresetNotTerminated.
    // The query and lens modes can be called with no settings record.
    return xmp_read_settings(method, static_cast<int32_t>(text.size() + 1), exact.get(), lens, settings);
}

// Lists of these are complete statements about a record: leaving a slot out says that it must not
// be written.
struct slot_value {
    int slot;
    float value;
};

// The default tolerance of 0 demands equality. A tolerance applies to the listed slots only; the
// others are compared exactly with the marker.
void expect_slots(const tone_settings& s, const std::vector<slot_value>& expected, float tolerance = 0.0f)
{
    std::vector<bool> set(kToneSettingsCount, false);
    for (const slot_value& e : expected) {
        set[e.slot] = true;
        EXPECT_NEAR(s[e.slot], e.value, tolerance) << "slot " << e.slot;
    }
    for (int i = 0; i < kToneSettingsCount; ++i)
        if (!set[i]) {
            EXPECT_EQ(s[i], kUntouched) << "slot " << i << " should be left alone";
        }
}

// The keys stand in the same order as the slots in the next table, so the two can be read side by
// side: Midtone, the sixth key, goes to slot 8 and IsPano360, the ninth, to slot 15.
const key_values kLevelBalancerKeys = {{"Strength", "40"}, {"ToneCompression", "-2.5"}, {"LightingEffect", "30"},
    {"WhiteClip", "10"}, {"BlackClip", "5"}, {"Midtone", "2"}, {"ColorTemperature", "6500"}, {"Saturation", "3"},
    {"IsPano360", "Yes"}};

// By hand: the clip transform 10 * (v / 10)^3.063922574380088 keeps 10, maps 5 to 1.19582.
const std::vector<slot_value> kLevelBalancerSlots = {{0, 40}, {1, -2.5f}, {2, 30}, {3, 10}, {4, 1.19582f}, {8, 2},
    {12, 6500}, {13, 3}, {15, 1}};

}  // namespace

TEST(PresetReader, VersionMustComeBeforeTheMethod)
{
    std::string text = "<d " + declaration() +
        " lxtm:Method=\"Level Balancer\" lxtm:Version=\"3.0\" "
        "lxtm:Strength=\"40\"/>";
    tone_settings s = untouched_settings();
    // The search for the method starts behind the version, so the method key in front of it is not
    // seen and the text counts as having none.
    EXPECT_EQ(scan(text, kPresetQueryMethod, nullptr), kPresetWrongMethod);
    EXPECT_EQ(scan(text, 3, &s), kPresetWrongMethod);
    expect_slots(s, {});
}

TEST(PresetReader, QueryGivesTheNamedMethodNumber)
{
    // Several names share one number: Edge Lifter and Texture Lifter are both 1. A name must match
    // as a whole, since "Edge" gives 0, and an unknown or empty name gives 0 rather than an error
    // code.
    const std::pair<const char*, int32_t> names[] = {{"Edge Lifter", 1}, {"Soft Glide", 2}, {"Texture Lifter", 1},
        {"Range Folder", 2}, {"Level Balancer", 3}, {"Blend/Tune", 10}, {"Blend/Plain", 10}, {"Blend/Strong", 11},
        {"Blend/True", 15}, {"Blend/Interior", 15}, {"Blend/Other", 0}, {"Edge", 0}, {"", 0}};
    for (const auto& [name, number] : names) {
        EXPECT_EQ(scan(attribute_text("3.0", name, {}), kPresetQueryMethod, nullptr), number) << name;
        EXPECT_EQ(scan(element_text("3.0", name, {}), kPresetQueryMethod, nullptr), number) << name;
    }
}

TEST(PresetReader, NamespaceDeclarationIsRequired)
{
    std::string single = attribute_text("3.0", "Level Balancer", {});
    std::string doubled = single;
    doubled.replace(doubled.find(declaration('\'')), declaration('\'').size(), declaration('"'));
    EXPECT_EQ(scan(single, kPresetQueryMethod, nullptr), 3);
    EXPECT_EQ(scan(doubled, kPresetQueryMethod, nullptr), 3);

    // Only the first 23 characters of the namespace are compared.
    std::string longer = single;
    // The extra text goes in directly behind the last compared character, so the compared part
    // stays as it was.
    longer.insert(longer.find(kSettingsNamespaceUri) + kSettingsNamespaceCompared, "other/");
    EXPECT_EQ(scan(longer, kPresetQueryMethod, nullptr), 3);

    std::string other = single;
    // Flipping the lowest bit changes just the last character that is compared, which shows that
    // the comparison really reaches that far.
    other[other.find(kSettingsNamespaceUri) + kSettingsNamespaceCompared - 1] ^= 1;
    EXPECT_EQ(scan(other, kPresetQueryMethod, nullptr), 0);
    std::string unquoted = single;
    unquoted.erase(unquoted.find(declaration()) + std::strlen("xmlns:lxtm="), 1);
    EXPECT_EQ(scan(unquoted, kPresetQueryMethod, nullptr), 0);
    tone_settings s = untouched_settings();
    // A text without the declaration gives 0 even when a method is asked for, unlike a text with a
    // declaration but the wrong method, which gives kPresetWrongMethod.
    EXPECT_EQ(scan(other, 3, &s), 0);
    expect_slots(s, {});
}

TEST(PresetReader, MissingMethodKey)
{
    std::string text = "<d " + declaration() + " lxtm:Version=\"3.0\" lxtm:Strength=\"40\"/>";
    tone_settings s = untouched_settings();
    EXPECT_EQ(scan(text, kPresetQueryMethod, nullptr), kPresetWrongMethod);
    EXPECT_EQ(scan(text, 3, &s), kPresetWrongMethod);
    // With no method key the text counts as method 0, so asking for 0 is no mismatch. The result
    // is 0 because there is no key whose position could be returned.
    EXPECT_EQ(scan(text, 0, &s), 0);
    expect_slots(s, {});
}

TEST(PresetReader, AskedMethodMustMatch)
{
    std::string text = attribute_text("3.0", "Level Balancer", kLevelBalancerKeys);
    tone_settings s = untouched_settings();
    EXPECT_EQ(scan(text, 1, &s), kPresetWrongMethod);
    EXPECT_EQ(scan(text, 0, &s), kPresetWrongMethod);
    expect_slots(s, {});

    // A name the reader does not know is method 0; asking for 0 fills nothing.
    std::string unknown = attribute_text("3.0", "Mystery", kLevelBalancerKeys);
    // When the asked method matches, the result is the byte position of the method key in the
    // text, not the method number. Here it is positive although no slot is filled.
    EXPECT_EQ(scan(unknown, 0, &s), static_cast<int32_t>(unknown.find("lxtm:Method")));
    EXPECT_EQ(scan(unknown, 7, &s), kPresetWrongMethod);
    expect_slots(s, {});
}

TEST(PresetReader, AttributeAndElementFormsFillTheSameSlots)
{
    for (const std::string& text : {attribute_text("3.0", "Level Balancer", kLevelBalancerKeys),
             element_text("3.0", "Level Balancer", kLevelBalancerKeys)}) {
        tone_settings s = untouched_settings();
        // The position is that of the key's name, so in the element form it lies one byte behind
        // the opening bracket.
        EXPECT_EQ(scan(text, 3, &s), static_cast<int32_t>(text.find("lxtm:Method")));
        expect_slots(s, kLevelBalancerSlots, 1e-4f);
    }
}

TEST(PresetReader, LevelBalancerClipTransform)
{
    // For 5 the transform gives 10 * 0.5^3.0639 = 10 * 0.119582, and for 1 it gives 10 *
    // 0.1^3.0639 = 0.00863. The ends 0 and 10 map to themselves.
    const std::pair<const char*, float> cases[] = {{"10", 10.0f}, {"5", 1.19582f}, {"0", 0.0f}, {"1", 0.00863132f}};
    for (const auto& [value, stored] : cases) {
        tone_settings s = untouched_settings();
        scan(element_text("3.0", "Level Balancer", {{"WhiteClip", value}, {"BlackClip", value}}), 3, &s);
        expect_slots(s, {{3, stored}, {4, stored}}, 1e-5f);
    }
    // A negative percentage has no real power: the slot keeps its value.
    tone_settings s = untouched_settings();
    scan(element_text("3.0", "Level Balancer", {{"WhiteClip", "-1"}}), 3, &s);
    expect_slots(s, {});
}

TEST(PresetReader, VersionDecidesIntegerOrDecimal)
{
    // Below version 3 Luminosity is read as an integer, which stops at the decimal point: 3.7
    // becomes 3 and is not rounded to 4. From 3.0 on the fraction is kept.
    const struct {
        const char* version;
        float luminosity;
    } cases[] = {{"2.4", 3.0f}, {"1.0", 3.0f}, {"3.0", 3.7f}, {"3.9", 3.7f}};
    for (const auto& c : cases) {
        tone_settings s = untouched_settings();
        // A Gamma of 1 is stored as 50 * (1 - log2 1) = 50, so slot 8 has to appear among the
        // expected slots.
        scan(attribute_text(c.version, "Edge Lifter", {{"Luminosity", "3.7"}, {"Gamma", "1"}}), 1, &s);
        expect_slots(s, {{0, c.luminosity}, {8, 50.0f}});
    }
    // "%f" keys ignore the version.
    tone_settings s = untouched_settings();
    // WhiteClip keeps its 0.75 under version 2.4, where an integer reading would have stored 0.
    scan(attribute_text("2.4", "Edge Lifter", {{"WhiteClip", "0.75"}, {"Gamma", "1"}}), 1, &s);
    expect_slots(s, {{3, 0.75f}, {8, 50.0f}});
}

TEST(PresetReader, VersionInElementAndAttributeFormsAndItsRetries)
{
    // Version tried 13 and 14 bytes after its key; the first occurrence that reads counts.
    std::string text = "<d " + declaration() +
        " lxtm:Version=\"x\" lxtm:Version=\"2.4\" "
        "lxtm:Method=\"Edge Lifter\" lxtm:Luminosity=\"3.7\"/>";
    // The first version value is no number, so the search goes on to the next occurrence. The 2.4
    // found there shows in Luminosity, read as the integer 3. Other keys get no such second
    // chance: for them the first occurrence decides even when it cannot be read.
    tone_settings s = untouched_settings();
    EXPECT_GT(scan(text, 1, &s), 0);
    EXPECT_EQ(s[0], 3.0f);

    // "2 .4" is no version: the method key is never looked for.
    std::string bad = "<d " + declaration() + " lxtm:Version=\"2 .4\" lxtm:Method=\"Edge Lifter\"/>";
    EXPECT_EQ(scan(bad, kPresetQueryMethod, nullptr), kPresetWrongMethod);
}

TEST(PresetReader, MicrocontrastWordsUpToVersion2_4)
{
    // Three readings follow from the version: words up to 2.4, integers at 2.5 and decimals at
    // 3.1. A value of the wrong kind is not stored. The stored flag is needed because 0 is itself
    // the code of "High" and could not stand for "nothing written". "Medium High" and "Medium"
    // share the code -2.
    const struct {
        const char* version;
        const char* value;
        bool stored;
        float slot6;
    } cases[] = {
        {"2.4", "High", true, 0},
        {"2.4", "Medium High", true, -2},
        {"2.4", "Medium", true, -2},
        {"2.4", "Medium Low", true, -6},
        {"2.4", "Low", true, -9},
        {"2.4", "Very Low", true, -10},
        {"2.4", "Ultra", false, 0},
        {"2.4", "-3", false, 0},
        {"2.5", "Medium", false, 0},
        {"2.5", "-3.7", true, -3},
        {"3.1", "-3.7", true, -3.7f},
        {"3.1", "High", false, 0},
    };
    for (const auto& c : cases) {
        tone_settings s = untouched_settings();
        scan(element_text(c.version, "Texture Lifter", {{"Microcontrast", c.value}, {"Gamma", "1"}}), 1, &s);
        std::vector<slot_value> expected = {{8, 50.0f}};
        // Without this entry expect_slots demands that slot 6 still holds the marker.
        if (c.stored)
            expected.push_back({6, c.slot6});
        SCOPED_TRACE(std::string(c.version) + " " + c.value);
        expect_slots(s, expected);
    }
}

TEST(PresetReader, GammaIsStoredAsFiftyTimesOneMinusItsLog)
{
    // Gamma 2 gives 50 * (1 - 1) = 0, 0.5 gives 50 * (1 + 1) = 100 and 4 gives 50 * (1 - 2) = -50.
    const std::pair<const char*, float> cases[] = {{"2", 0.0f}, {"1", 50.0f}, {"0.5", 100.0f}, {"4", -50.0f}};
    for (const auto& [gamma, stored] : cases) {
        tone_settings s = untouched_settings();
        scan(attribute_text("3.0", "Edge Lifter", {{"Gamma", gamma}}), 1, &s);
        expect_slots(s, {{8, stored}}, 1e-5f);
    }
    // A missing Gamma is not the same as an unreadable one: when the key is absent slot 8 is set
    // to 50, as for a Gamma of 1.
    tone_settings absent = untouched_settings();
    scan(attribute_text("3.0", "Edge Lifter", {{"Strength", "5"}}), 1, &absent);
    expect_slots(absent, {{1, 5.0f}, {8, 50.0f}});

    // A value that does not read, or has no logarithm, leaves the slot.
    for (const char* gamma : {"fast", "0", "-2"}) {
        tone_settings s = untouched_settings();
        scan(attribute_text("3.0", "Edge Lifter", {{"Gamma", gamma}}), 1, &s);
        expect_slots(s, {});
    }
    // Gamma is a method-1 key only.
    tone_settings s = untouched_settings();
    scan(attribute_text("3.0", "Level Balancer", {}), 3, &s);
    expect_slots(s, {});
}

TEST(PresetReader, IsPano360)
{
    // Only the beginning of the value is compared, and case counts: "Yesterday" is a yes and "yes"
    // is not. A value other than a yes stores 0 instead of leaving the slot alone.
    const std::pair<const char*, float> cases[] = {{"Yes", 1}, {"No", 0}, {"yes", 0}, {"Yesterday", 1}};
    for (const auto& [value, stored] : cases) {
        tone_settings s = untouched_settings();
        scan(element_text("3.0", "Level Balancer", {{"IsPano360", value}}), 3, &s);
        expect_slots(s, {{15, stored}});
        tone_settings g = untouched_settings();
        scan(attribute_text("3.0", "Edge Lifter", {{"IsPano360", value}}), 1, &g);
        expect_slots(g, {{15, stored}, {8, 50.0f}});
    }
}

TEST(PresetReader, SmoothingFollowsSmoothingMode)
{
    // Light sets slot 16 to 0 and takes a word, stored as a code in slot 5; Slider sets it to 1
    // and takes a number, stored in slot 17. A value of the other kind is dropped. Where
    // SmoothingMode comes first, a plain search for lxtm:Smoothing would stop inside that longer
    // name, so these cases also require the two keys to be told apart.
    const struct {
        key_values keys;
        std::vector<slot_value> slots;
    } cases[] = {
        {{{"SmoothingMode", "Light"}, {"Smoothing", "Very High"}}, {{16, 0}, {5, 0}}},
        {{{"SmoothingMode", "Light"}, {"Smoothing", "High"}}, {{16, 0}, {5, 1}}},
        {{{"SmoothingMode", "Light"}, {"Smoothing", "Medium"}}, {{16, 0}, {5, 2}}},
        {{{"SmoothingMode", "Light"}, {"Smoothing", "Low"}}, {{16, 0}, {5, 3}}},
        {{{"SmoothingMode", "Light"}, {"Smoothing", "Very Low"}}, {{16, 0}, {5, 4}}},
        {{{"SmoothingMode", "Light"}, {"Smoothing", "42"}}, {{16, 0}}},
        {{{"SmoothingMode", "Slider"}, {"Smoothing", "42.5"}}, {{16, 1}, {17, 42.5f}}},
        {{{"SmoothingMode", "Slider"}, {"Smoothing", "High"}}, {{16, 1}}},
        // Smoothing before SmoothingMode in the text: the mode is still settled first.
        {{{"Smoothing", "Low"}, {"SmoothingMode", "Light"}}, {{16, 0}, {5, 3}}},
        // An unknown mode leaves slot 16, whose old value (-123) lets Smoothing store nothing.
        {{{"SmoothingMode", "Heavy"}, {"Smoothing", "Low"}}, {}},
    };
    for (const auto& c : cases) {
        for (bool attribute : {true, false}) {
            tone_settings s = untouched_settings();
            std::string text =
                attribute ? attribute_text("3.0", "Edge Lifter", c.keys) : element_text("3.0", "Edge Lifter", c.keys);
            scan(text, 1, &s);
            std::vector<slot_value> expected = c.slots;
            // None of the cases has a Gamma, so slot 8 gets its value for a missing key.
            expected.push_back({8, 50.0f});
            SCOPED_TRACE(text);
            expect_slots(s, expected);
        }
    }
}

TEST(PresetReader, EdgeLifterFillsEveryKey)
{
    // These 17 keys fill slots 0 to 16. Slot 17 is not listed because it takes the number of the
    // Slider mode, while the mode here is Light.
    const key_values keys = {{"Luminosity", "-3"}, {"Strength", "7"}, {"ColorSaturation", "4"}, {"WhiteClip", "0.5"},
        {"BlackClip", "0.25"}, {"SmoothingMode", "Light"}, {"Smoothing", "Medium"}, {"Microcontrast", "2"},
        {"Microsmoothing", "6"}, {"Gamma", "2"}, {"HighlightsSmoothing", "1"}, {"ShadowsSmoothing", "-1"},
        {"ShadowsClipping", "8"}, {"ColorTemperature", "5500"}, {"SaturationHighlights", "9"},
        {"SaturationShadows", "-9"}, {"IsPano360", "No"}};
    // The clips of this method are stored as they are read, 0.5 and 0.25, without the power
    // transform that method 3 applies to keys of the same name.
    const std::vector<slot_value> slots = {{0, -3}, {1, 7}, {2, 4}, {3, 0.5f}, {4, 0.25f}, {5, 2}, {6, 2}, {7, 6},
        {8, 0}, {9, 1}, {10, -1}, {11, 8}, {12, 5500}, {13, 9}, {14, -9}, {15, 0}, {16, 0}};
    for (const std::string& text :
        {attribute_text("3.0", "Edge Lifter", keys), element_text("3.0", "Edge Lifter", keys)}) {
        tone_settings s = untouched_settings();
        EXPECT_GT(scan(text, 1, &s), 0);
        expect_slots(s, slots);
    }
}

TEST(PresetReader, NoiseSmoothingOrMicrosmoothingWhicheverComesFirst)
{
    // Both names feed slot 7, and their order in the text decides. The two halves of the test swap
    // the order so that a fixed preference for either name would fail.
    tone_settings a = untouched_settings();
    scan(attribute_text("3.0", "Edge Lifter", {{"NoiseSmoothing", "3"}, {"Microsmoothing", "9"}}), 1, &a);
    expect_slots(a, {{7, 3}, {8, 50}});
    tone_settings b = untouched_settings();
    scan(attribute_text("3.0", "Edge Lifter", {{"Microsmoothing", "9"}, {"NoiseSmoothing", "3"}}), 1, &b);
    expect_slots(b, {{7, 9}, {8, 50}});
}

TEST(PresetReader, OnlyTheFirstOccurrenceAfterTheMethodKeyCounts)
{
    // Before the method key: ignored. After it, the first occurrence decides even when it does not read.
    std::string text = "<d " + declaration() +
        " lxtm:Strength=\"1\" lxtm:Version=\"3.0\" "
        "lxtm:Method=\"Level Balancer\" lxtm:Strength=\"40\" lxtm:Strength=\"50\" "
        "lxtm:Midtone=\"soft\" lxtm:Midtone=\"2\"/>";
    // Strength takes 40: neither the 1 in front of the method key nor the later 50 counts.
    // Midtone's first value is no number, which also rules out the readable 2 behind it, so slot 8
    // stays untouched.
    tone_settings s = untouched_settings();
    scan(text, 3, &s);
    expect_slots(s, {{0, 40}});
}

TEST(PresetReader, KeysMatchLongerNamesThatBeginWithThem)
{
    // lxtm:Saturation is found inside lxtm:SaturationX; its value, read where the shorter key's
    // would be, is reached by the retry one byte further on.
    tone_settings s = untouched_settings();
    // An attribute value of lxtm:Saturation starts 17 bytes from the start of the key. The added X
    // moves the 9 to byte 18, which the retry still reaches.
    scan(attribute_text("3.0", "Level Balancer", {{"SaturationX", "9"}, {"Saturation", "4"}}), 3, &s);
    expect_slots(s, {{13, 9}});

    // A longer name whose value cannot be read there hides the real key for good.
    tone_settings hidden = untouched_settings();
    // "Boost" moves the value to byte 22, out of reach of the retry. As only the first match is
    // used, the real Saturation behind it is not looked at.
    scan(attribute_text("3.0", "Level Balancer", {{"SaturationBoost", "9"}, {"Saturation", "4"}}), 3, &hidden);
    expect_slots(hidden, {});
}

TEST(PresetReader, ValueIsRetriedOneByteFurtherOn)
{
    // Numbers may have blanks in front, so " 40" and a line break with a tab both read. One
    // foreign character is passed by the retry, but two are not, which is why "xx40" stores
    // nothing.
    const std::pair<const char*, bool> cases[] = {{"x40", true}, {" 40", true}, {"\n\t40", true}, {"xx40", false},
        {"+40", true}, {"x+40", true}};
    for (const auto& [value, read] : cases) {
        tone_settings s = untouched_settings();
        scan(element_text("3.0", "Level Balancer", {{"Strength", value}}), 3, &s);
        std::vector<slot_value> expected;
        if (read)
            expected.push_back({0, 40});
        SCOPED_TRACE(value);
        expect_slots(s, expected);
    }
    // Words are retried too.
    tone_settings w = untouched_settings();
    scan(element_text("2.4", "Edge Lifter", {{"Microcontrast", " Low"}}), 1, &w);
    expect_slots(w, {{6, -9}, {8, 50}});
}

TEST(PresetReader, OtherMethodsTables)
{
    // A key's slot depends on the method: Saturation goes to slot 13, 3, 1 or 3 in these four
    // cases, and IsPano360 goes to slot 7 here but to slot 15 for methods 1 and 3.
    const struct {
        const char* name;
        int32_t method;
        key_values keys;
        std::vector<slot_value> slots;
    } cases[] = {
        {"Soft Glide", 2,
            {{"Brightness", "1"}, {"Compression", "2"}, {"Contrast", "3"}, {"WhiteClip", "0.5"}, {"BlackClip", "0.25"},
                {"ColorTemperature", "6000"}, {"Saturation", "7"}},
            {{0, 1}, {1, 2}, {2, 3}, {3, 0.5f}, {4, 0.25f}, {12, 6000}, {13, 7}}},
        {"Blend/Tune", 10,
            {{"Accentuation", "1"}, {"BlendingPoint", "2"}, {"Shadows", "3"}, {"Saturation", "4"}, {"WhiteClip", "5"},
                {"BlackClip", "6"}, {"MidtonesAdjustment", "7"}, {"IsPano360", "Yes"}, {"Sharpness", "9"}},
            {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 1}, {8, 9}}},
        {"Blend/Strong", 11, {{"Strength", "1"}, {"Saturation", "2"}, {"Radius", "3"}}, {{0, 1}, {1, 2}, {2, 3}}},
        {"Blend/Interior", 15,
            {{"DepthHighlights", "1"}, {"Highlights", "2"}, {"Shadows", "3"}, {"Saturation", "4"}, {"IsPano360", "Yes"},
                {"LocalContrast", "9"}},
            {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {7, 1}, {8, 9}}},
    };
    for (const auto& c : cases) {
        // The two versions must give the same slots. The clips of 0.5 and 0.25 would become 0
        // under version 2.0 if they were read as integers like version-dependent keys.
        for (const std::string& text : {attribute_text("2.0", c.name, c.keys), element_text("3.0", c.name, c.keys)}) {
            tone_settings s = untouched_settings();
            EXPECT_GT(scan(text, c.method, &s), 0) << c.name;
            SCOPED_TRACE(text);
            expect_slots(s, c.slots);
        }
    }
}

TEST(PresetReader, NeverReadsOutsideTheText)
{
    // The length is checked before anything else is used, so zero and negative lengths are refused
    // even with no settings record.
    EXPECT_EQ(xmp_read_settings(3, 0, "", nullptr, nullptr), kPresetNotTerminated);
    EXPECT_EQ(xmp_read_settings(3, -5, "", nullptr, nullptr), kPresetNotTerminated);
    char unterminated[] = {'a', 'b'};
    EXPECT_EQ(xmp_read_settings(kPresetQueryMethod, 2, unterminated, nullptr, nullptr), kPresetNotTerminated);

    // Every prefix of a full preset, so that keys, values and numbers end right at the final zero.
    std::string full = attribute_text("2.4", "Edge Lifter",
        {{"Luminosity", "3"}, {"SmoothingMode", "Light"}, {"Smoothing", "High"}, {"Microcontrast", "Low"},
            {"Gamma", "2.5e1"}, {"IsPano360", "Yes"}});
    // There are no expectations on the results, since a cut text may well be refused or partly
    // filled. The test is that no scan reads past the exact buffer. The upper bound is included so
    // that the full text is scanned too.
    for (size_t n = 0; n <= full.size(); ++n) {
        std::string cut = full.substr(0, n);
        for (int32_t method : {kPresetQueryMethod, 0, 1, 2, 3, 10, 11, 15, kPresetLensMode}) {
            tone_settings s = untouched_settings();
            scan(cut, method, &s);
        }
    }
    std::string element = element_text("3.0", "Level Balancer", kLevelBalancerKeys);
    // The element form ends its values at a bracket instead of a quote, so its prefixes cut the
    // text at other places.
    for (size_t n = 0; n <= element.size(); ++n) {
        tone_settings s = untouched_settings();
        scan(element.substr(0, n), 3, &s);
    }
}

TEST(PresetReader, LensMode)
{
    const std::string aux = "xmlns:aux='http://ns.adobe.com/exif/1.0/aux/'";
    std::string attribute = "<d " + aux + " aux:Lens=\"12-40mm F2.8\"/>";
    std::string element = "<d " + aux + "><aux:Lens>12-40mm F2.8</aux:Lens></d>";
    for (const std::string& text : {attribute, element}) {
        // The 8 bytes beyond the buffer size hold the marker and would show a copy that runs over.
        char lens[kPresetLensBufferSize + 8];
        std::memset(lens, '#', sizeof lens);
        int32_t end = scan(text, kPresetLensMode, nullptr, lens);
        EXPECT_EQ(std::string(lens, 12), "12-40mm F2.8");
        EXPECT_EQ(lens[12], '#') << "no terminating zero is written";
        size_t start = text.find("12-40mm");
        // In lens mode the result is the position just behind the value, here the start plus its
        // 12 characters. As no zero is written, a caller can prepare the buffer or use this
        // position to know where the name ends.
        EXPECT_EQ(end, static_cast<int32_t>(start + 12));
        // Without a lens buffer nothing is copied but the position is the same.
        EXPECT_EQ(scan(text, kPresetLensMode, nullptr, nullptr), end);
    }

    // A value of 64 bytes or more is not copied.
    std::string longName(kPresetLensBufferSize, 'L');
    char lens[kPresetLensBufferSize + 8];
    std::memset(lens, '#', sizeof lens);
    EXPECT_GE(scan("<d " + aux + " aux:Lens=\"" + longName + "\"/>", kPresetLensMode, nullptr, lens), 0);
    EXPECT_EQ(std::string(lens, sizeof lens), std::string(sizeof lens, '#'));
    // The longest name that is copied is one byte shorter than the buffer. It leaves one byte of
    // the buffer and the 8 guards, together the 9 markers expected below.
    std::string fits(kPresetLensBufferSize - 1, 'L');
    scan("<d " + aux + " aux:Lens=\"" + fits + "\"/>", kPresetLensMode, nullptr, lens);
    EXPECT_EQ(std::string(lens, sizeof lens), fits + std::string(9, '#'));

    // Keys not followed by = or >, no declaration, a text under 45 bytes.
    std::memset(lens, '#', sizeof lens);
    // In aux:LensModel the key is followed by an M, so that match is passed over and the search
    // goes on to the real key. This differs from the settings keys, which can be caught by longer
    // names.
    scan("<d " + aux + " aux:LensModel=\"X\" aux:Lens=\"Y\"/>", kPresetLensMode, nullptr, lens);
    EXPECT_EQ(lens[0], 'Y');
    // The 60 spaces lift the text over the 45-byte minimum, so the 0 can only come from the
    // missing declaration.
    EXPECT_EQ(scan("<d aux:Lens=\"Y\" " + std::string(60, ' ') + "/>", kPresetLensMode, nullptr, lens), 0);
    EXPECT_EQ(scan("<aux:Lens>Y</aux:Lens>", kPresetLensMode, nullptr, lens), 0);
}

// --- the file reader ---

class PresetFile : public ::testing::Test {
protected:
    // Each test gets its own fixture object and therefore its own folder, so files of the same
    // name in two tests do not meet.
    void SetUp() override { folder_ = make_temp_folder(); }
    void TearDown() override { remove_temp_folder(folder_); }
    std::string write(const std::string& name, const std::string& content)
    {
        std::string path = folder_ + "/" + name;
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the file is complete before the reader opens it. Binary mode keeps each byte, which the
        // position checks rely on.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string folder_;
};

TEST_F(PresetFile, ReadsAndScansTheWholeFile)
{
    std::string text = element_text("3.0", "Level Balancer", kLevelBalancerKeys);
    std::string path = write("look.xmp", text);
    EXPECT_EQ(xmp_read_settings_file(path.c_str(), kPresetQueryMethod, nullptr), 3);
    tone_settings s = untouched_settings();
    EXPECT_EQ(xmp_read_settings_file(path.c_str(), 3, &s), static_cast<int32_t>(text.find("lxtm:Method")));
    expect_slots(s, kLevelBalancerSlots, 1e-4f);

    std::string empty = write("empty.xmp", "");
    // An empty file gives 0, while a text of length zero passed directly to xmp_read_settings
    // gives kPresetNotTerminated.
    EXPECT_EQ(xmp_read_settings_file(empty.c_str(), kPresetQueryMethod, nullptr), 0);
}

TEST_F(PresetFile, ErrorCodes)
{
    EXPECT_EQ(xmp_read_settings_file((folder_ + "/missing.xmp").c_str(), kPresetQueryMethod, nullptr),
        kPresetCannotOpen);
    EXPECT_EQ(xmp_read_settings_file(nullptr, kPresetQueryMethod, nullptr), kPresetCannotOpen);

    std::string path = write("look.xmp", element_text("3.0", "Level Balancer", kLevelBalancerKeys));
    {
        // The extra block ends the life of this object right after the one read, so that the
        // allocations of the rest of the test are not affected.
        AllocationFailure noMemory(0);
        tone_settings s = untouched_settings();
        EXPECT_EQ(xmp_read_settings_file(path.c_str(), 3, &s), kPresetNoMemory);
        expect_slots(s, {});
    }

    // A pipe opens but cannot be positioned.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // /proc/self/fd gives the open pipe a path that can be passed to the reader. Seeking in a pipe
    // fails, and that failure is reported with the same code as a file that does not open.
    std::string pipePath = "/proc/self/fd/" + std::to_string(ends[0]);
    EXPECT_EQ(xmp_read_settings_file(pipePath.c_str(), kPresetQueryMethod, nullptr), kPresetCannotOpen);
    close(ends[0]);
    close(ends[1]);
}

TEST_F(PresetFile, ShortRead)
{
    // Kernel attribute files report a size of a page but hold only a few bytes.
    const char* candidate = "/sys/devices/system/cpu/online";
    struct stat info {};
    // The test needs a reported size well above the real contents. Where the file is absent or
    // reports its size differently there is nothing to provoke, so the test is skipped.
    if (stat(candidate, &info) != 0 || info.st_size <= 64)
        GTEST_SKIP() << "no file whose reported size exceeds its contents";
    EXPECT_EQ(xmp_read_settings_file(candidate, kPresetQueryMethod, nullptr), kPresetShortRead);
}

// --- the five looks shipped in resources/presets ---

namespace {

// The lxtm attributes of a shipped preset as its file writes them (lxtm:Name="value"), split out
// in one pass rather than found key by key as the reader finds them.
std::map<std::string, std::string> file_attributes(const std::string& path)
{
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, std::string> attributes;
    const std::string prefix = "lxtm:";
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        size_t end = at + prefix.size();
        // isalnum is undefined for negative values, which a plain char can have for bytes above
        // 127, hence the cast.
        while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end])))
            ++end;
        if (text.compare(end, 2, "=\"") != 0)
            continue;  // the namespace declaration, or an element
        const size_t close = text.find('"', end + 2);
        // A value without a closing quote is left out. emplace keeps the first of two attributes
        // with the same name, which agrees with the reader's rule that the first occurrence
        // decides.
        if (close != std::string::npos)
            attributes.emplace(text.substr(at + prefix.size(), end - at - prefix.size()),
                text.substr(end + 2, close - end - 2));
    }
    return attributes;
}

// What each key of a look's method stores, by hand from the reader's tables: most keys as read
// (version 3 reads "%f"), a method-1 Gamma g as 50 * (1 - log2 g), method-3 clips v as
// 10 * (v / 10)^3.063922574380088, the smoothing words by their codes, IsPano360 "Yes" as 1.
using slot_rule = std::function<float(const std::string&)>;

// stof throws when the value does not start with a number, so a look with a word in a numeric key
// fails the test instead of passing with a default.
float number(const std::string& value) { return std::stof(value); }

// Method 1 gets the first table and every other number the second, so the caller must pass only 1
// or 3. The tables are static, which keeps the returned reference valid.
const std::map<std::string, std::pair<int, slot_rule>>& method_keys(int32_t method)
{
    // rfind with position 0 is a test for the beginning of the string, matching the reader's
    // acceptance of longer values that start with "Yes".
    static const slot_rule pano = [](const std::string& v) { return v.rfind("Yes", 0) == 0 ? 1.0f : 0.0f; };
    static const slot_rule clip = [](const std::string& v) {
        return float(10.0 * std::pow(std::stod(v) / 10.0, 3.063922574380088));
    };
    // There is no entry for slot 17, which belongs to the Slider mode. The looks of this method
    // are required to use Light, so expect_slots checks that the slot stays untouched.
    static const std::map<std::string, std::pair<int, slot_rule>> gradient = {
        {"Luminosity", {0, number}},
        {"Strength", {1, number}},
        {"ColorSaturation", {2, number}},
        {"WhiteClip", {3, number}},
        {"BlackClip", {4, number}},
        {"Smoothing",
            {5,
                [](const std::string& v) {
                    // The position in this list is the code that is stored, so "Very High" is 0
                    // and "Very Low" is 4. Changing the order would change the expected values.
                    const char* words[] = {"Very High", "High", "Medium", "Low", "Very Low"};
                    for (int code = 0; code < 5; ++code)
                        if (v == words[code])
                            return float(code);
                    // The failure is recorded without ending the test, and -1 is no code, so the
                    // comparison of slot 5 fails as well.
                    ADD_FAILURE() << "smoothing word " << v;
                    return -1.0f;
                }}},
        {"Microcontrast", {6, number}},
        {"Microsmoothing", {7, number}},
        {"Gamma", {8, [](const std::string& v) { return float(50.0 * (1.0 - std::log2(std::stod(v)))); }}},
        {"HighlightsSmoothing", {9, number}},
        {"ShadowsSmoothing", {10, number}},
        {"ShadowsClipping", {11, number}},
        {"ColorTemperature", {12, number}},
        {"SaturationHighlights", {13, number}},
        {"SaturationShadows", {14, number}},
        {"IsPano360", {15, pano}},
        {"SmoothingMode", {16, [](const std::string& v) { return v == "Light" ? 0.0f : 1.0f; }}},
    };
    static const std::map<std::string, std::pair<int, slot_rule>> local_contrast = {
        {"Strength", {0, number}},
        {"ToneCompression", {1, number}},
        {"LightingEffect", {2, number}},
        {"WhiteClip", {3, clip}},
        {"BlackClip", {4, clip}},
        {"Midtone", {8, number}},
        {"ColorTemperature", {12, number}},
        {"Saturation", {13, number}},
        {"IsPano360", {15, pano}},
    };
    return method == 1 ? gradient : local_contrast;
}

}  // namespace

TEST(ShippedPresets, EachLookReadsEveryKeyOfItsMethodAsTheFileWritesIt)
{
    // The gradient-domain looks are read with the light smoothing words, and the benchmarks and
    // tests of each method take their shipped looks by these method numbers.
    const struct {
        const char* name;
        int32_t method;
    } looks[] = {{"Enhanced", 1}, {"Vibrant", 3}, {"Painterly", 1}, {"Surreal", 1}, {"Grunge", 3}};
    for (const auto& look : looks) {
        const std::string path = std::string(LUMAREX_SOURCE_DIR) + "/resources/presets/" + look.name + ".xmp";
        SCOPED_TRACE(path);
        const std::map<std::string, std::string> attributes = file_attributes(path);
        // The rules read numbers as decimals, which is right only from version 3 on. The count
        // comes first because at would throw for a missing key.
        EXPECT_EQ(attributes.count("Version") ? attributes.at("Version") : "", "3.0");
        EXPECT_EQ(xmp_read_settings_file(path.c_str(), kPresetQueryMethod, nullptr), look.method);
        tone_settings s = untouched_settings();
        ASSERT_GT(xmp_read_settings_file(path.c_str(), look.method, &s), 0);

        std::vector<slot_value> expected;
        // The loop runs over the rules and not over the file's attributes, so a key that the look
        // lacks is noticed rather than silently passed over.
        for (const auto& [key, rule] : method_keys(look.method)) {
            const auto found = attributes.find(key);
            if (found == attributes.end()) {
                ADD_FAILURE() << "no " << key << ": the slot would keep whatever the editor's record held";
                // Going on reports all missing keys of a look in one run. The slot then stays out
                // of the expected list, so it must still hold the marker.
                continue;
            }
            expected.push_back({rule.first, rule.second(found->second)});
        }
        if (look.method == 1) {
            EXPECT_EQ(attributes.at("SmoothingMode"), "Light");
        }
        expect_slots(s, expected, 1e-4f);

        // Settings outside these ranges are ignored by the colour stages (Gamma 0.24 to 2.01, the
        // local-contrast Midtone giving 0.2 < 0.045 * Midtone + 0.8 < 1.41).
        if (look.method == 1) {
            // This inverts the stored form 50 * (1 - log2 g): a slot value of 50 gives back 1 and
            // a value of 0 gives 2, just inside the upper limit.
            const double gamma = std::exp2((50.0 - s[8]) / 50.0);
            EXPECT_GT(gamma, 0.24);
            EXPECT_LT(gamma, 2.01);
        } else {
            // In terms of the stored Midtone the limits lie at about -13.3 and 13.6; a Midtone of
            // 2 gives 0.89.
            const double m = 0.045 * s[8] + 0.8;
            EXPECT_GT(m, 0.2);
            EXPECT_LT(m, 1.41);
        }
    }
}
