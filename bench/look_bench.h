// What the benchmarks of whole looks share: looks read from preset files as the editor reads them
// (first the method, then that method's slots; shipped_look reads one of resources/presets by
// name), and a look's time and peak memory through ToneMapper as the editor runs it, 4-byte pixels
// in, the machine's thread count, ToneMapper's packing and write-back included.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/api/effect_preset.h"
#include "engine/api/preset_reader.h"
#include "engine/api/tone_mapper.h"
#include "support/peer_timing.h"
#include "support/photo_io.h"

inline std::filesystem::path resources_folder()
{
    const std::filesystem::path beside = std::filesystem::path(__FILE__).parent_path().parent_path() / "resources";
    return std::filesystem::exists(beside) ? beside : std::filesystem::current_path() / "resources";
}

// The look of one preset file, named `name`.
inline EffectPreset preset_file_look(const std::filesystem::path& file, const char* name)
{
    const std::string path = file.string();
    tone_settings settings{};
    EffectPreset look;
    look.displayName = name;
    look.methodNumber = xmp_read_settings_file(path.c_str(), kPresetQueryMethod, nullptr);
    xmp_read_settings_file(path.c_str(), static_cast<int32_t>(look.methodNumber), &settings);
    look.settings.assign(settings.slot, settings.slot + kToneSettingsCount);
    return look;
}

inline EffectPreset shipped_look(const char* name)
{
    return preset_file_look(resources_folder() / "presets" / (std::string(name) + ".xmp"), name);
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
