#pragma once

#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageOrientation.h"
#include "platform/photos/Asset.h"
#include "platform/photos/AssetsGroup.h"
#include "platform/photos/Error.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace photos {

// The user's photo library over the Pictures folder (PicturesFolder): the folder's own photos are
// the Camera Roll, its immediate subfolders the albums, JPEG and PNG files (by content) the photos.
// Every operation returns at once and reports later on a library thread, never on the main thread,
// so the main thread may wait for a report. Photos and folders that cannot be read are skipped with
// a log line. No file of the library is ever changed in place or replaced.
// Make it with std::make_shared; the folder is read when the object is made.
class AssetsLibrary : public std::enable_shared_from_this<AssetsLibrary> {
public:
    using GroupsEnumerationResultsBlock = std::function<void(std::shared_ptr<AssetsGroup> group, bool& stop)>;
    using AccessFailureBlock = std::function<void(const Error& error)>;
    using AssetForURLResultBlock = std::function<void(std::shared_ptr<Asset> asset)>;
    using GroupResultBlock = std::function<void(std::shared_ptr<AssetsGroup> group)>;
    using WriteImageCompletionBlock =
        std::function<void(std::optional<foundation::Url> assetURL, std::optional<Error> error)>;

    AssetsLibrary();
    const std::string& folder() const { return folder_; }

    // One report per group of the given types (the Camera Roll first, then the albums by name,
    // ignoring case), then one with no group; setting stop ends it without that closing report. A
    // Pictures folder that cannot be read is a failure report instead.
    void enumerateGroupsWithTypes(unsigned types, GroupsEnumerationResultsBlock block, AccessFailureBlock failure);

    // The photo at a library URL, or the failure report (AssetNotFound) when the URL names none.
    void assetForURL(const foundation::Url& url, AssetForURLResultBlock result, AccessFailureBlock failure);

    // Writes the image as a JPEG with the metadata (a dictionary of image properties, or null for
    // none) under a new name in the Camera Roll, and reports the new photo's URL, or the error with
    // no file left behind.
    void writeImageToSavedPhotosAlbum(std::shared_ptr<const gfx::Image> image, foundation::Json metadata,
        WriteImageCompletionBlock completion);
    // The same, recording only the orientation.
    void writeImageToSavedPhotosAlbum(std::shared_ptr<const gfx::Image> image, gfx::ImageOrientation orientation,
        WriteImageCompletionBlock completion);

    // Makes the album's folder and reports the new group; reports no group when an album of that
    // name exists already, and the failure report when the folder cannot be made.
    void addAssetsGroupAlbumWithName(const std::string& name, GroupResultBlock result, AccessFailureBlock failure);

    // Test seam: from now on, writes of photo files fail with a full disk after this many bytes;
    // none switches it off.
    static void failWritesAfterBytesForTesting(std::optional<size_t> bytes);

private:
    std::string folder_;
};

}
