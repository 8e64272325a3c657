#pragma once

#include "platform/graphics/Image.h"

#include <memory>
#include <string>

namespace photos {

// The freedesktop thumbnail cache shared with file managers: $XDG_CACHE_HOME/thumbnails (default
// ~/.cache/thumbnails), PNG files named by the MD5 of the photo's file URI in "normal" (at most 128
// pixels a side) and "large" (256), carrying Thumb::URI and Thumb::MTime. A missing or stale entry
// is made from the photo (decoded at a reduced size, drawn upright) and stored.
class ThumbnailCache {
public:
    enum class Size { Normal = 128, Large = 256 };

    static std::string folder();
    // Where the entry of a photo file lives.
    static std::string entryPath(const std::string& photoPath, Size size);
    // Null when the photo cannot be decoded; a cache that cannot be written still gives the
    // thumbnail.
    static std::shared_ptr<gfx::Image> thumbnailForFile(const std::string& photoPath, Size size);
};

}
