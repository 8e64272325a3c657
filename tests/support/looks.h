// Looks for tests and benchmarks: the built-in "Balanced" numbers as the local-contrast method's
// settings, and a plain gradient-domain look.
#pragma once

#include <vector>

#include "engine/api/looks.h"
#include "engine/api/records.h"
#include "engine/gradient/tm_settings.h"
#include "engine/local_contrast/lb1_settings.h"

// As the local-contrast method's settings; FastPath picks the route (-1, the direct route, is what
// the tone mapper asks for).
inline tone_settings balanced_settings(float fastPath = -1.0f)
{
    tone_settings s{};
    const std::vector<float> numbers = balanced_numbers();
    for (int i = 0; i < kToneSettingsCount; ++i)
        s[i] = numbers[i];
    s[lb1_slot::FastPath] = fastPath;
    return s;
}

// A plain gradient-domain look for tests and benchmarks of that method: Strength 50, colour
// saturation 60, 1 % clipped at each end, Smoothing "Medium", Microcontrast 2. smoothingMode 0
// takes the multigrid solver, 1 the conjugate-gradient solver.
inline tone_settings gradient_test_look(float smoothingMode)
{
    tone_settings s{};
    s[tm_slot::Strength] = 50;
    s[tm_slot::ColorSaturation] = 60;
    s[tm_slot::WhiteClip] = 1;
    s[tm_slot::BlackClip] = 1;
    s[tm_slot::Smoothing] = 2;
    s[tm_slot::Microcontrast] = 2;
    s[tm_slot::SmoothingMode] = smoothingMode;
    return s;
}
