#pragma once

#include "platform/graphics/Image.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace gfx {

// JPEG through libjpeg-turbo. Decoded photos come out in the photo layout (PhotoBitmapInfo:
// red, green, blue, padding 255), orientation up; a broken or truncated file is an error, never
// a crash or an exit.
class JpegCodec {
public:
    // Null on failure, with the reason in error when given.
    static std::shared_ptr<Image> decode(std::span<const uint8_t> bytes, std::string* error = nullptr);
    static std::shared_ptr<Image> decodeFile(const std::string& path, std::string* error = nullptr);
    // Decoded at the smallest of libjpeg-turbo's DCT scalings (n/8 of the stored size, n = 1 to 8)
    // that still covers the stored size fitted into the box (width and height as stored), for
    // thumbnails and screen-size pictures: the caller finishes the fit. No box (0 x 0) decodes at
    // full size.
    static std::shared_ptr<Image> decodeScaledToFit(std::span<const uint8_t> bytes, int boxWidth, int boxHeight,
        std::string* error = nullptr);
    static std::shared_ptr<Image> decodeFileScaledToFit(const std::string& path, int boxWidth, int boxHeight,
        std::string* error = nullptr);

    // Quality 0 to 1; 1.0 is the best the format offers (quality 100, no colour subsampling).
    // The stored pixels are written as they are (the orientation is not applied); alpha is dropped.
    // Empty on failure.
    static std::vector<uint8_t> encode(const Image&, double quality, std::string* error = nullptr);
    static bool encodeFile(const Image&, double quality, const std::string& path, std::string* error = nullptr);
};

}
