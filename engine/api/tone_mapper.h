// The one object through which the editor runs a look on a buffer of 4-byte pixels: the pixels
// are packed into 8-bit RGB, rendered by the look's method and written back in place.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/api/effect_preset.h"
#include "engine/api/records.h"

// Returned when the buffer cannot hold the pixels described (no buffer, or a stride below 4 x width).
constexpr int32_t kToneMapperBadInput = -10;

class ToneMapper {
public:
    // Renders on up to `threadCount` threads; 0 or less: as many as the process may run on. The
    // rendered bytes are the same for every count.
    explicit ToneMapper(int32_t threadCount = 0);

    int32_t threadCount() const { return threadCount_; }

    // Renders `preset` on height rows of `stride` bytes, each starting with width pixels whose bytes
    // 0 to 2 are red, green and blue. Afterwards byte 3 of every pixel and every byte past 4 x width
    // in a row hold 255; bytes 0 to 2 hold the rendered colours when the method succeeded and keep
    // their values otherwise (a failing method, or a method number with no renderer).
    // Returns the method's result (negative on failure), or 0 when no method ran.
    int32_t processPhoto(const EffectPreset& preset, int32_t width, int32_t height, int32_t stride, uint8_t* buffer);

private:
    int32_t threadCount_;
};

// The first 20 numbers of a look as single-precision slots; slots beyond its numbers are 0.
tone_settings tone_settings_from(const std::vector<float>& numbers);

// Processors this process may run on (its affinity mask, else the online count); 1 when unknown.
int32_t engine_processor_count();
