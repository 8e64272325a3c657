// The looks the editor offers, in their fixed order: "Original" (no tone mapping), "Balanced"
// (built in) and five read from preset files. The engine knows each look by its key, which is also
// the name of its preset file and the key of its display name in the editor's string table; the
// editor supplies the display names and the paths.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/api/effect_preset.h"

inline constexpr int kLookCount = 7;
inline constexpr const char* kLookKeys[kLookCount] = {"Original", "Balanced", "Enhanced", "Vibrant", "Painterly",
    "Surreal", "Grunge"};

// Look indices with a fixed meaning; the looks from kFirstPresetLook on come from preset files
// named after their keys, with this file type.
inline constexpr int kOriginalLook = 0;
inline constexpr int kBalancedLook = 1;
inline constexpr int kFirstPresetLook = 2;
inline constexpr char kPresetFileType[] = "xmp";

// The built-in "Balanced" numbers in slot order: Strength 50, ToneCompression 0, LightingEffect
// 20, WhiteClip 0.6 and BlackClip 0.25 of the local-contrast method, every other slot 0.
std::vector<float> balanced_numbers();

EffectPreset original_look(std::string displayName);
EffectPreset balanced_look(std::string displayName);

// The look of one preset file, read as the editor reads it: first the file's method (a negative
// reader code when the file cannot be read), then that method's slots into a zeroed record, whose
// 20 values become the settings.
EffectPreset preset_file_look(const char* path, std::string displayName);

// The seven looks in order. displayName(key) names each look; presetPath(key) gives the path of the
// preset file of each look from kFirstPresetLook on.
std::vector<EffectPreset> look_list(const std::function<std::string(const char* key)>& displayName,
    const std::function<std::string(const char* key)>& presetPath);
