// The preset reader on any text, in each of its modes (the first byte picks one).
#include "engine/api/preset_reader.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    static constexpr int32_t modes[] = {kPresetQueryMethod, 1, 3, kPresetLensMode};
    int32_t mode = modes[data[0] % 4];
    std::vector<char> text(data + 1, data + size);
    text.push_back('\0');
    char lens[kPresetLensBufferSize];
    tone_settings settings{};
    xmp_read_settings(mode, static_cast<int32_t>(text.size()), text.data(), lens, &settings);
    return 0;
}
