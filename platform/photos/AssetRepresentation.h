#pragma once

#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageOrientation.h"
#include "platform/graphics/Size.h"
#include "platform/photos/PhotoFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace photos {

// The photo's file as the library hands it out. Every call reads the file afresh on the calling
// thread; a file that has gone or cannot be decoded gives null images and an empty dictionary.
class AssetRepresentation {
public:
    explicit AssetRepresentation(PhotoFile file);

    const foundation::Url& url() const;
    std::string filename() const;
    // Bytes in the file.
    int64_t size() const;
    // The stored pixel size (before the orientation is applied).
    gfx::Size dimensions() const;

    // The stored pixels at full size, orientation Up, scale 1; orientation() says how to show them.
    std::shared_ptr<gfx::Image> fullResolutionImage() const;
    // The photo drawn upright (orientation Up), fitted into fullScreenBox without being enlarged;
    // decoded at a reduced size where the format allows.
    std::shared_ptr<gfx::Image> fullScreenImage() const;
    // The metadata dictionary, as gfx::ImageProperties reads it.
    foundation::Json metadata() const;
    // From the metadata's orientation; Up without one.
    gfx::ImageOrientation orientation() const;
    double scale() const { return 1; }

    // The long and short side, in pixels, that a full-screen image fits into.
    static constexpr int fullScreenLongSide = 2048;
    static constexpr int fullScreenShortSide = 1536;

private:
    PhotoFile file_;
    foundation::Url url_;
};

}
