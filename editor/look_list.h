// The seven looks in their fixed order: "Original", the built-in "Balanced" and the five read from
// the bundle's preset files.
#pragma once

#include <vector>

#include "engine/api/effect_preset.h"

std::vector<EffectPreset> makeEffectPresets();
