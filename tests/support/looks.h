// Looks for tests and benchmarks: the built-in "Balanced" numbers as the local-contrast method's
// settings, and a plain gradient-domain look.
#pragma once

#include <vector>

#include "engine/api/looks.h"
#include "engine/api/records.h"

// As the local-contrast method's settings; slot 10 picks the route (-1, the direct route, is what
// the tone mapper asks for).
inline tone_settings balanced_settings(float fastPath = -1.0f)
{
    tone_settings s{};
    const std::vector<float> numbers = balanced_numbers();
    for (int i = 0; i < kToneSettingsCount; ++i)
        s[i] = numbers[i];
    s[10] = fastPath;
    return s;
}

// A plain gradient-domain look for tests and benchmarks of that method: Strength 50, colour
// saturation 60, 1 % clipped at each end, Smoothing "Medium", Microcontrast 2. smoothingMode 0
// takes the multigrid solver, 1 the conjugate-gradient solver.
inline tone_settings gradient_test_look(float smoothingMode)
{
    tone_settings s{};
    s[1] = 50;   // Strength
    s[2] = 60;   // ColorSaturation
    s[3] = 1;    // WhiteClip
    s[4] = 1;    // BlackClip
    s[5] = 2;    // Smoothing
    s[6] = 2;    // Microcontrast
    s[16] = smoothingMode;
    return s;
}
