// The look renderer's command line and how it reads a photo, apart from main so that tests can
// call them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"

struct RenderOptions {
    int size = 1024;  // photos are fitted into size x size pixels first; 0 keeps the full size
    int cell = 300;   // width of one look on the contact sheet
    std::string out = "looks.jpg";
    std::string resources;  // the folder with presets/ and samples/
    std::vector<std::string> photos;
};

inline constexpr int kSmallestCell = 32;
inline constexpr const char* kUsage =
    "usage: look_renderer [--size PIXELS] [--cell PIXELS] [--out SHEET.jpg] [--resources FOLDER] [PHOTO.jpg ...]";

// The options of a command line, starting from `defaults`; nothing, with the reason in error, for
// an unknown flag or a flag whose value is missing or not a whole number in its range. A later
// flag overrides an earlier one.
std::optional<RenderOptions> parseOptions(const std::vector<std::string>& arguments, const RenderOptions& defaults,
    std::string& error);

// The photo of a file, decoded by the platform's codec; null with the reason ("not found",
// "reads JPEG only", or what the decoder reported) when there is none.
std::shared_ptr<gfx::Image> readPhoto(const std::string& path, std::string& reason);
