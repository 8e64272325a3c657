// A shipped look of resources/presets, read as the editor reads a preset file: first its method,
// then that method's slots. Shared by the benchmarks that time the shipped looks.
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

inline EffectPreset shipped_look(const char* name)
{
    const std::string path = (resources_folder() / "presets" / (std::string(name) + ".xmp")).string();
    tone_settings settings{};
    EffectPreset look;
    look.displayName = name;
    look.methodNumber = xmp_read_settings_file(path.c_str(), kPresetQueryMethod, nullptr);
    xmp_read_settings_file(path.c_str(), static_cast<int32_t>(look.methodNumber), &settings);
    look.settings.assign(settings.slot, settings.slot + kToneSettingsCount);
    return look;
}
