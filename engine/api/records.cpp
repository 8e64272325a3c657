#include "engine/api/records.h"

#include <cmath>

#include "engine/support/luminance.h"

std::atomic<float> tm_progress_base{0.0f};
std::atomic<float> tm_progress_step{0.0f};

int lin_table_build(int flag, int n, float* table)
{
    if (n < 2) {
        // A one-entry table has no entry 1 to copy; 1.0 is the value entry 1 takes for n = 2 and
        // keeps the logarithm downstream finite.
        if (n == 1)
            table[0] = 1.0f;
        return 1;
    }
    const double exponent = flag > 0 ? 1.0 : kDisplayGamma;
    const float reciprocal = 1.0f / static_cast<float>(n - 1);
    const double top = n - 1;
    for (int i = 1; i < n; ++i)
        table[i] = static_cast<float>(top * std::pow(i * static_cast<double>(reciprocal), exponent));
    table[0] = table[1];
    return n;
}

int exponent_table_build(float* table, int bias)
{
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<float>(std::ldexp(1.0, bias + i - 128));
    return 256;
}
