// Photos for tests and benchmarks as packed 8-bit RGB, rows back to back, as the engine's methods
// take them (the engine itself does no file I/O but Radiance input). Files are decoded and encoded
// by the platform's JPEG codec, so tests read photos exactly as the application does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct rgb_image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // 3 * width * height bytes

    bool empty() const { return pixels.empty(); }
};

// Decodes a JPEG file; empty on failure, with the reason in error when given.
rgb_image read_jpeg(const std::string& path, std::string* error = nullptr);
// Encodes at the given quality (1..100; 100 also keeps full colour resolution); false on failure.
bool write_jpeg(const std::string& path, const rgb_image& image, int quality = 92);
// Bilinear resample to a new size (used to make large benchmark inputs from the test photos).
rgb_image resample(const rgb_image& image, int width, int height);
// 4-byte pixels (R, G, B, 255) with rows of `stride` bytes, as the editor's buffers hold them.
std::vector<uint8_t> to_rgba(const rgb_image& image, int stride);
