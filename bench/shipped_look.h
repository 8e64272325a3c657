// Looks read from preset files as the editor reads them: first the method, then that method's
// slots. shipped_look reads one of resources/presets by name.
#pragma once

#include <filesystem>
#include <string>

#include "engine/effect_preset.h"
#include "engine/preset_reader.h"

inline std::filesystem::path resources_folder()
{
    const std::filesystem::path beside = std::filesystem::path(__FILE__).parent_path().parent_path() / "resources";
    return std::filesystem::exists(beside) ? beside : std::filesystem::current_path() / "resources";
}

// The look of one preset file, named `name`.
inline EffectPreset preset_file_look(const std::filesystem::path& file, const char* name)
{
    const std::string path = file.string();
    tone_settings settings{};
    EffectPreset look;
    look.displayName = name;
    look.methodNumber = xmp_read_settings_file(path.c_str(), kPresetQueryMethod, nullptr);
    xmp_read_settings_file(path.c_str(), static_cast<int32_t>(look.methodNumber), &settings);
    look.settings.assign(settings.slot, settings.slot + kToneSettingsCount);
    return look;
}

inline EffectPreset shipped_look(const char* name)
{
    return preset_file_look(resources_folder() / "presets" / (std::string(name) + ".xmp"), name);
}
