/*
 * Answers questions about one photo by going back to its file each time; just the file record and
 * the URL built from it are kept. Pixel dimensions, orientation and the choice of box for the
 * full-screen image all start from metadata(), while the pixels come from the photo decoding
 * functions.
 */
#include "platform/photos/AssetRepresentation.h"

#include "platform/graphics/ImageProperties.h"
#include "platform/photos/AssetURL.h"
#include "platform/photos/PhotoDecoding.h"
#include "platform/photos/PhotoMetadata.h"

#include <sys/stat.h>

namespace photos {

namespace key = gfx::imageProperty;

AssetRepresentation::AssetRepresentation(PhotoFile file) : file_(std::move(file)), url_(assetURLFor(file_)) {}

const foundation::Url& AssetRepresentation::url() const { return url_; }

std::string AssetRepresentation::filename() const
{
    // Without a slash the photo lies directly in the Pictures folder.
    size_t slash = file_.relativePath.rfind('/');
    return slash == std::string::npos ? file_.relativePath : file_.relativePath.substr(slash + 1);
}

int64_t AssetRepresentation::size() const
{
    struct stat info;
    return ::stat(file_.path().c_str(), &info) == 0 ? int64_t(info.st_size) : 0;
}

gfx::Size AssetRepresentation::dimensions() const
{
    foundation::Json properties = metadata();
    auto side = [&](const char* name) {
        // A missing or non-numeric side counts as 0, so an unreadable file measures 0 by 0.
        auto found = properties.find(name);
        return found != properties.end() && found->is_number() ? found->get<double>() : 0.0;
    };
    return {side(key::PixelWidth), side(key::PixelHeight)};
}

std::shared_ptr<gfx::Image> AssetRepresentation::fullResolutionImage() const { return decodeFull(file_); }

std::shared_ptr<gfx::Image> AssetRepresentation::fullScreenImage() const
{
    foundation::Json properties = metadata();
    gfx::ImageOrientation orientation = orientationIn(properties);
    gfx::Size stored = dimensions();
    bool swaps = gfx::orientationSwapsSides(orientation);
    // Compares the upright sides: 4000 by 3000 stored with a quarter turn shows as 3000 by 4000,
    // so the box becomes 1536 by 2048. Equal sides, including 0 by 0, count as wide.
    bool wide = (swaps ? stored.height : stored.width) >= (swaps ? stored.width : stored.height);
    PixelSize box =
        wide ? PixelSize{fullScreenLongSide, fullScreenShortSide} : PixelSize{fullScreenShortSide, fullScreenLongSide};
    return decodeUprightFitted(file_, orientation, box);
}

foundation::Json AssetRepresentation::metadata() const
{
    auto properties = gfx::ImageProperties::readFile(file_.path());
    return properties ? *properties : foundation::Json::object();
}

gfx::ImageOrientation AssetRepresentation::orientation() const { return orientationIn(metadata()); }

}
