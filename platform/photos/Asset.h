#pragma once

#include "platform/foundation/Url.h"
#include "platform/graphics/Image.h"
#include "platform/photos/AssetRepresentation.h"
#include "platform/photos/Location.h"
#include "platform/photos/PhotoFile.h"

#include <memory>
#include <optional>

namespace photos {

// One photo of the library. It stays usable after its library object is gone; the calls below read
// the file on the calling thread.
class Asset {
public:
    explicit Asset(PhotoFile file);

    // assets-library://asset/asset.JPG?id=ID&ext=JPG (PNG photos: ext=PNG).
    const foundation::Url& url() const { return representation_->url(); }
    const std::shared_ptr<AssetRepresentation>& defaultRepresentation() const { return representation_; }
    // A square thumbnail, upright, cut from the middle of the photo; from the shared thumbnail
    // cache, which it fills when the photo has no entry yet. Null when the photo cannot be decoded.
    std::shared_ptr<gfx::Image> thumbnail() const;
    // Where the photo was taken; none without GPS latitude and longitude.
    std::optional<Location> location() const;

    const PhotoFile& file() const { return file_; }

private:
    PhotoFile file_;
    std::shared_ptr<AssetRepresentation> representation_;
};

}
