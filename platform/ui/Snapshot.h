#pragma once
#include <cairo.h>
#include <memory>
#include <string>

namespace ui {

// Pictures of the screen as ARGB surfaces, written to and read from PNG files, and compared with
// a tolerance that lets small differences in text rendering pass.
namespace snapshot {

bool writePNG(cairo_surface_t* surface, const std::string& path);
// Null when the file is missing or not a PNG.
std::shared_ptr<cairo_surface_t> readPNG(const std::string& path);

struct Comparison {
    bool sameSize = false;
    long differingPixels = 0;  // pixels where some channel differs by more than the tolerance
    long totalPixels = 0;
    int largestDifference = 0;  // of any channel of any pixel, 0 to 255
    double differingFraction() const { return totalPixels ? double(differingPixels) / double(totalPixels) : 1; }
};

Comparison compare(cairo_surface_t* a, cairo_surface_t* b, int channelTolerance);
// Same size, and at most `allowedFraction` of the pixels differ by more than `channelTolerance`.
bool matches(cairo_surface_t* a, cairo_surface_t* b, int channelTolerance = 64, double allowedFraction = 0.01);

}  // namespace snapshot
}  // namespace ui
