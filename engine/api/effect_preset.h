// One look: which tone-mapping method renders it and with which numbers. The editor builds the
// list of looks from these; ToneMapper reads methodNumber and settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Method numbers with a renderer, and the number of the untoned look.
inline constexpr int64_t kNoToneMapping = -1;
inline constexpr int64_t kGradientMethod = 1;
inline constexpr int64_t kLocalContrastMethod = 3;

class EffectPreset {
public:
    // -1 no tone mapping; 1 gradient-domain method; 3 local-contrast method; any other value is what
    // the preset reader reported (a method without a renderer, or a negative read error).
    int64_t methodNumber = -1;
    std::string displayName;
    // The engine's tone_settings in slot order (20 numbers; none for the untoned look).
    std::vector<float> settings;
};
