/*
 * Builds the looks as plain values, two from constants and the rest through the preset reader.
 * look_list puts them in the order of kLookKeys, so an index means the same look in both; no state
 * is kept between calls.
 */
#include "engine/api/looks.h"

#include <utility>

#include "engine/api/preset_reader.h"
#include "engine/api/records.h"

std::vector<float> balanced_numbers()
{
    std::vector<float> numbers(kToneSettingsCount, 0.0f);
    const float head[] = {50, 0, 20, 0.6f, 0.25f};
    for (int i = 0; i < 5; ++i)
        numbers[i] = head[i];
    return numbers;
}

EffectPreset original_look(std::string displayName)
{
    EffectPreset look;
    look.methodNumber = kNoToneMapping;
    look.displayName = std::move(displayName);
    return look;
}

EffectPreset balanced_look(std::string displayName)
{
    EffectPreset look;
    look.methodNumber = kLocalContrastMethod;
    look.displayName = std::move(displayName);
    look.settings = balanced_numbers();
    return look;
}

EffectPreset preset_file_look(const char* path, std::string displayName)
{
    tone_settings settings{};
    EffectPreset look;
    look.displayName = std::move(displayName);
    // The first call asks only for the method and the second fills the record for it. The second
    // result is ignored, so a failed read shows only as a negative methodNumber.
    look.methodNumber = xmp_read_settings_file(path, kPresetQueryMethod, nullptr);
    xmp_read_settings_file(path, static_cast<int32_t>(look.methodNumber), &settings);
    look.settings.assign(settings.slot, settings.slot + kToneSettingsCount);
    return look;
}

std::vector<EffectPreset> look_list(const std::function<std::string(const char* key)>& displayName,
    const std::function<std::string(const char* key)>& presetPath)
{
    std::vector<EffectPreset> looks;
    looks.push_back(original_look(displayName(kLookKeys[kOriginalLook])));
    looks.push_back(balanced_look(displayName(kLookKeys[kBalancedLook])));
    for (int i = kFirstPresetLook; i < kLookCount; ++i)
        looks.push_back(preset_file_look(presetPath(kLookKeys[i]).c_str(), displayName(kLookKeys[i])));
    return looks;
}
