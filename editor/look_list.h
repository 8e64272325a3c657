// The seven looks named from the main bundle's string table, the preset looks read from the
// bundle's preset files.
#pragma once

#include <vector>

#include "engine/api/effect_preset.h"

std::vector<EffectPreset> makeEffectPresets();
