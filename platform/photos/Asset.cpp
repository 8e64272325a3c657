/*
 * Pairs one photo's file record with its representation, and works out the square thumbnail and
 * the location anew on each call, from the thumbnail cache and the file's metadata.
 */
#include "platform/photos/Asset.h"

#include "platform/photos/PhotoMetadata.h"
#include "platform/photos/ThumbnailCache.h"

#include <algorithm>
#include <vector>

namespace photos {

Asset::Asset(PhotoFile file) : file_(std::move(file)), representation_(std::make_shared<AssetRepresentation>(file_)) {}

std::shared_ptr<gfx::Image> Asset::thumbnail() const
{
    auto cached = ThumbnailCache::thumbnailForFile(file_.path(), ThumbnailCache::Size::Large);
    if (!cached)
        return nullptr;
    // With an odd difference the extra pixel is lost on the right or bottom: 256 by 171 gives side
    // 171, left 42, top 0.
    int side = std::min(cached->width(), cached->height());
    int left = (cached->width() - side) / 2, top = (cached->height() - side) / 2;
    size_t stride = 4 * size_t(side);
    std::vector<uint8_t> square(stride * side);
    for (int y = 0; y < side; ++y)
        std::copy_n(cached->pixels() + size_t(top + y) * cached->bytesPerRow() + size_t(left) * 4, stride,
            square.data() + size_t(y) * stride);
    return gfx::Image::create({side, side, stride, cached->bitmapInfo()}, std::move(square));
}

std::optional<Location> Asset::location() const { return locationIn(representation_->metadata(), file_.modified); }

}
