// The tone mapper on a small picture with any settings. Input: width and height (1 to 16 each),
// the method (1 or 3), twenty single-precision slots as raw bits (any value, NaN and infinities
// too), then the pixels' red, green and blue bytes (zeros where the input ends).
#include "engine/api/tone_mapper.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t header = 3 + 20 * sizeof(float);
    if (size < header)
        return 0;
    int32_t width = 1 + data[0] % 16, height = 1 + data[1] % 16;
    EffectPreset preset;
    preset.methodNumber = data[2] % 2 ? kGradientMethod : kLocalContrastMethod;
    preset.settings.resize(20);
    std::memcpy(preset.settings.data(), data + 3, 20 * sizeof(float));
    std::vector<uint8_t> pixels(4 * static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (size_t i = 0, in = header; i < pixels.size() && in < size; ++i)
        if (i % 4 != 3)
            pixels[i] = data[in++];
    ToneMapper().processPhoto(preset, width, height, 4 * width, pixels.data());
    return 0;
}
