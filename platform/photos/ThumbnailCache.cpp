#include "platform/photos/ThumbnailCache.h"

namespace photos {

std::string ThumbnailCache::folder() { return ""; }
std::string ThumbnailCache::entryPath(const std::string&, Size) { return ""; }
std::shared_ptr<gfx::Image> ThumbnailCache::thumbnailForFile(const std::string&, Size) { return nullptr; }

}
