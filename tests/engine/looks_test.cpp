/*
 * Checks the list that look_list builds from two callbacks, one turning a key into a display name
 * and one into a preset path. The expected values for the preset looks come from calling the
 * reader directly on the same paths, so the tests follow the preset files when their numbers
 * change. One last look is built straight from a path that cannot be opened.
 */
#include "engine/api/looks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/api/preset_reader.h"

namespace {

std::string preset_path(const char* key)
{
    return std::string(LUMAREX_SOURCE_DIR) + "/resources/presets/" + key + "." + kPresetFileType;
}

std::vector<EffectPreset> shipped_looks()
{
    // The added prefix makes a display name differ from its key, so a list that ignored the
    // callback would fail.
    return look_list([](const char* key) { return std::string("name of ") + key; }, preset_path);
}

TEST(Looks, TheListHoldsTheSevenLooksInTheirOrderNamedByTheCaller)
{
    const char* const order[] = {"Original", "Balanced", "Enhanced", "Vibrant", "Painterly", "Surreal", "Grunge"};
    const std::vector<EffectPreset> looks = shipped_looks();
    // Stops the test on a wrong size, before the loop indexes the list.
    ASSERT_EQ(looks.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(kLookKeys[i], order[i]);
        EXPECT_EQ(looks[i].displayName, std::string("name of ") + order[i]);
    }
}

TEST(Looks, OriginalIsUntonedAndBalancedHasItsBuiltInNumbers)
{
    const std::vector<EffectPreset> looks = shipped_looks();
    EXPECT_EQ(looks[kOriginalLook].methodNumber, -1);
    EXPECT_TRUE(looks[kOriginalLook].settings.empty());
    EXPECT_EQ(looks[kBalancedLook].methodNumber, 3);
    std::vector<float> balanced(20, 0.0f);
    // The other slots stay zero and are compared too.
    balanced[0] = 50, balanced[2] = 20, balanced[3] = 0.6f, balanced[4] = 0.25f;
    EXPECT_EQ(looks[kBalancedLook].settings, balanced);
}

// The preset looks carry what the reader gives for their files: the method, then that method's
// slots read into a zeroed record.
TEST(Looks, PresetLooksTakeTheReadersMethodAndSlots)
{
    const std::vector<EffectPreset> looks = shipped_looks();
    for (int i = kFirstPresetLook; i < kLookCount; ++i) {
        SCOPED_TRACE(kLookKeys[i]);
        const std::string path = preset_path(kLookKeys[i]);
        // The query needs no record; its answer is the method passed to the second call.
        const int32_t method = xmp_read_settings_file(path.c_str(), kPresetQueryMethod, nullptr);
        EXPECT_TRUE(method == 1 || method == 3) << method;
        tone_settings s{};
        xmp_read_settings_file(path.c_str(), method, &s);
        EXPECT_EQ(looks[i].methodNumber, method);
        EXPECT_EQ(looks[i].settings, std::vector<float>(s.slot, s.slot + 20));
    }
}

// A file that cannot be opened gives the reader's code as the method and 20 zeros.
TEST(Looks, AMissingPresetFileGivesTheReadersCodeAndZeroSettings)
{
    const EffectPreset look = preset_file_look("/nonexistent/Missing.xmp", "Missing");
    EXPECT_EQ(look.methodNumber, kPresetCannotOpen);
    EXPECT_EQ(look.settings, std::vector<float>(20, 0.0f));
    EXPECT_EQ(look.displayName, "Missing");
}

}  // namespace
