#include "platform/photos/AssetRepresentation.h"

#include "platform/photos/AssetURL.h"

namespace photos {

AssetRepresentation::AssetRepresentation(PhotoFile file) : file_(std::move(file)), url_(assetURLFor(file_)) {}

const foundation::Url& AssetRepresentation::url() const { return url_; }

std::string AssetRepresentation::filename() const
{
    size_t slash = file_.relativePath.rfind('/');
    return slash == std::string::npos ? file_.relativePath : file_.relativePath.substr(slash + 1);
}

int64_t AssetRepresentation::size() const { return 0; }
gfx::Size AssetRepresentation::dimensions() const { return {}; }
std::shared_ptr<gfx::Image> AssetRepresentation::fullResolutionImage() const { return nullptr; }
std::shared_ptr<gfx::Image> AssetRepresentation::fullScreenImage() const { return nullptr; }
foundation::Json AssetRepresentation::metadata() const { return foundation::Json::object(); }
gfx::ImageOrientation AssetRepresentation::orientation() const { return gfx::ImageOrientation::Up; }

}
