// The built-in "Balanced" look, shared by the tests and benchmarks that render it.
#pragma once

#include <vector>

#include "engine/records.h"

// Its 20 numbers: the local-contrast method with 50, 0, 20, 0.6, 0.25 and then zeros.
inline std::vector<float> balanced_numbers()
{
    std::vector<float> numbers(kToneSettingsCount, 0.0f);
    const float head[] = {50, 0, 20, 0.6f, 0.25f};
    for (int i = 0; i < 5; ++i)
        numbers[i] = head[i];
    return numbers;
}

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
