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

    // Small files, or quick ones for caches that write many (the fastest zlib level, one filter).
    enum class Compression { Small, Fast };

    // Eight-bit RGB, or RGBA when the image has alpha; the orientation is not applied.
    static std::vector<uint8_t> encode(const Image&, std::string* error = nullptr,
        Compression compression = Compression::Small);
    static bool encodeFile(const Image&, const std::string& path, std::string* error = nullptr);
};

}
