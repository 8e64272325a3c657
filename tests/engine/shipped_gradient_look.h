// A shipped gradient-domain look's settings, read as the editor reads its preset file: the method
// first (which must be the gradient-domain method), then its slots.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/api/looks.h"
#include "engine/api/records.h"
#include "engine/api/tone_mapper.h"

inline tone_settings shipped_gradient_look(const char* name)
{
    const std::string path = std::string(LUMAREX_SOURCE_DIR) + "/resources/presets/" + name + "." + kPresetFileType;
    const EffectPreset look = preset_file_look(path.c_str(), name);
    EXPECT_EQ(look.methodNumber, kGradientMethod) << name;
    return tone_settings_from(look.settings);
}
