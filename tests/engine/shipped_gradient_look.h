// A shipped gradient-domain look's settings, read as the editor reads its preset file: the method
// first (which must be the gradient-domain method), then its slots.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/api/preset_reader.h"
#include "engine/api/records.h"

inline tone_settings shipped_gradient_look(const char* name)
{
    const std::string path = std::string(LUMAREX_SOURCE_DIR) + "/resources/presets/" + name + ".xmp";
    tone_settings s{};
    EXPECT_EQ(xmp_read_settings_file(path.c_str(), kPresetQueryMethod, nullptr), 1) << name;
    xmp_read_settings_file(path.c_str(), 1, &s);
    return s;
}
