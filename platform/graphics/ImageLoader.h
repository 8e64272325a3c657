#pragma once

#include "platform/graphics/Image.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace gfx {

// Pictures from files, JPEG or PNG by their first bytes. A JPEG's EXIF orientation becomes the
// image's orientation (the pixels stay as stored).
class ImageLoader {
public:
    static std::shared_ptr<Image> decode(std::span<const uint8_t> bytes, std::string* error = nullptr);
    static std::shared_ptr<Image> loadFile(const std::string& path, std::string* error = nullptr);
    // An image of the main bundle by name (foundation::Bundle::pathForImage), loaded once and
    // then shared; null when there is none.
    static std::shared_ptr<Image> named(const std::string& name);
};

}
