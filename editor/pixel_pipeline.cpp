#include "editor/pixel_pipeline.h"

#include <algorithm>

#include "engine/api/pixel_utils.h"
#include "engine/api/tone_mapper.h"
#include "platform/foundation/SystemLog.h"

namespace {

constexpr int kGammaEntries = 256;

float valueOf(const std::map<std::string, float>& adjustments, const char* key, float neutral)
{
    auto it = adjustments.find(key);
    return it == adjustments.end() ? neutral : it->second;
}

}  // namespace

std::vector<uint8_t> toneMappedCopy(const EffectPreset* look, bool offset, const std::vector<uint8_t>& pixels,
    int32_t width, int32_t height, int32_t stride)
{
    const size_t skip = offset ? 1 : 0;
    std::vector<uint8_t> copy(pixels.size() + skip, 0);
    std::copy(pixels.begin(), pixels.end(), copy.begin());
    if (look) {
        const int32_t result = ToneMapper().processPhoto(*look, width, height, stride, copy.data() + skip);
        // The tone mapper leaves the colours as they were when it fails: the photo shows untoned.
        if (result < 0)
            foundation::SystemLog::printf("The look \"%s\" could not be rendered (%d)", look->displayName.c_str(),
                result);
    }
    return copy;
}

std::vector<uint8_t> adjustedCopy(const std::map<std::string, float>& adjustments, bool offset, bool flipTemperature,
    const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& untreated, int32_t height, int32_t rowBytes)
{
    uint16_t contrastTable[256];
    float linearise[kGammaEntries];
    float delinearise[kGammaEntries];
    contrast_lut_build(contrastTable, valueOf(adjustments, "Contrast", 0));
    gamma_tables_build(linearise, delinearise, kGammaEntries);

    const size_t skip = offset ? 1 : 0;
    const size_t bytes = size_t(height) * size_t(rowBytes);
    std::vector<uint8_t> adjusted(bytes + skip, 0);
    // Every row is adjusted whole, its padding included, so no row is left out at the bottom. The
    // last pixel's fourth byte is never read, so rows without the extra byte are long enough.
    if (pixels.size() >= bytes && untreated.size() >= bytes) {
        const float temperature = valueOf(adjustments, "Temperature", 0);
        image_adjust_pixels(pixels.data() + skip, adjusted.data() + skip, rowBytes / 4, height, linearise, delinearise,
            contrastTable, untreated.data() + skip, valueOf(adjustments, "Brightness", 0),
            valueOf(adjustments, "Saturation", 0), flipTemperature ? -temperature : temperature,
            valueOf(adjustments, "Strength", 100));
    } else {
        foundation::SystemLog::write("The adjustments were given a buffer shorter than its rows");
        std::copy_n(pixels.begin(), std::min(pixels.size(), adjusted.size()), adjusted.begin());
    }
    return adjusted;
}
