#include "editor/look_list.h"

#include "engine/api/preset_reader.h"
#include "engine/api/records.h"
#include "platform/foundation/Bundle.h"

namespace {

std::string displayName(const char* key) { return foundation::Bundle::main().localizedString(key, ""); }

// A look read from the bundle's NAME.xmp: its method first, then that method's slots.
EffectPreset presetFileLook(const char* name)
{
    EffectPreset look;
    look.displayName = displayName(name);
    const std::string path = foundation::Bundle::main().pathForResource(name, "xmp").value_or("");
    tone_settings settings{};
    look.methodNumber = xmp_read_settings_file(path.c_str(), kPresetQueryMethod, nullptr);
    xmp_read_settings_file(path.c_str(), int32_t(look.methodNumber), &settings);
    look.settings.assign(settings.slot, settings.slot + kToneSettingsCount);
    return look;
}

}  // namespace

std::vector<EffectPreset> makeEffectPresets()
{
    std::vector<EffectPreset> looks;
    EffectPreset original;
    original.displayName = displayName("Original");
    original.methodNumber = -1;
    looks.push_back(original);

    EffectPreset balanced;
    balanced.displayName = displayName("Balanced");
    balanced.methodNumber = 3;
    balanced.settings.assign(kToneSettingsCount, 0.0f);
    const float head[] = {50, 0, 20, 0.6f, 0.25f};
    std::copy(std::begin(head), std::end(head), balanced.settings.begin());
    looks.push_back(balanced);

    for (const char* name : {"Enhanced", "Vibrant", "Painterly", "Surreal", "Grunge"})
        looks.push_back(presetFileLook(name));
    return looks;
}
