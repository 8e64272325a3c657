// What the benchmarks of whole looks share: a shipped look read from its preset file in
// resources/presets as the editor reads it, and a look's time and peak memory through ToneMapper as
// the editor runs it, 4-byte pixels in, the machine's thread count, ToneMapper's packing and
// write-back included.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/api/effect_preset.h"
#include "engine/api/looks.h"
#include "engine/api/tone_mapper.h"
#include "support/peer_timing.h"
#include "support/photo_io.h"

inline std::filesystem::path resources_folder()
{
    const std::filesystem::path beside = std::filesystem::path(__FILE__).parent_path().parent_path() / "resources";
    return std::filesystem::exists(beside) ? beside : std::filesystem::current_path() / "resources";
}

inline EffectPreset shipped_look(const char* name)
{
    const std::filesystem::path file = resources_folder() / "presets" / (std::string(name) + "." + kPresetFileType);
    return preset_file_look(file.string().c_str(), name);
}

// Seconds of one run of the look on the image.
inline double look_seconds(const EffectPreset& look, const rgb_image& image)
{
    std::vector<uint8_t> buffer = to_rgba(image, 4 * image.width);
    const auto start = std::chrono::steady_clock::now();
    const int32_t rows = ToneMapper().processPhoto(look, image.width, image.height, 4 * image.width, buffer.data());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rows < 0)
        std::fprintf(stderr, "ToneMapper failed (%d) for %s\n", rows, look.displayName.c_str());
    return seconds;
}

inline timing time_look(const EffectPreset& look, const rgb_image& image, int runs)
{
    return repeat(runs, [&] { return look_seconds(look, image); });
}

// Per pixel: the caller's 4-byte pixel buffer, ToneMapper's packed copies and the method's own memory.
inline double look_peak_bytes_per_pixel(const EffectPreset& look, const rgb_image& image)
{
    return peak_bytes_per_pixel(int64_t(image.width) * image.height, [&] { look_seconds(look, image); });
}
