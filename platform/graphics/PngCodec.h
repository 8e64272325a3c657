#pragma once

#include "platform/graphics/Image.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace gfx {

// PNG through libpng. Opaque files decode to the photo layout (PhotoBitmapInfo); files with
// transparency to premultiplied red, green, blue, alpha (PhotoWithAlphaBitmapInfo).
class PngCodec {
public:
    static std::shared_ptr<Image> decode(std::span<const uint8_t> bytes, std::string* error = nullptr);
    static std::shared_ptr<Image> decodeFile(const std::string& path, std::string* error = nullptr);

    // Eight-bit RGB, or RGBA when the image has alpha; the orientation is not applied.
    static std::vector<uint8_t> encode(const Image&, std::string* error = nullptr);
    static bool encodeFile(const Image&, const std::string& path, std::string* error = nullptr);
};

}
