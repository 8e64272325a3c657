// The photo library with the application's album: a photo written into the Camera Roll is filed in
// the album of exactly the given name too, which is made when there is none.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/Image.h"
#include "platform/photos/AssetsLibrary.h"

class CustomPhotoAlbum : public photos::AssetsLibrary {
public:
    // Called once for every album of the name that received the photo, or once with the error.
    using SaveImageCompletion = std::function<void(std::optional<photos::Error> error)>;

    // Writes the picture with the metadata (none: no metadata), then files it in the album.
    void SaveImage(std::shared_ptr<const gfx::Image> image, const std::string& albumName,
        std::optional<foundation::Json> metadata, SaveImageCompletion completion);
    // The same, recording only the picture's own orientation.
    void SaveImage(std::shared_ptr<const gfx::Image> image, const std::string& albumName,
        SaveImageCompletion completion);
    // Files the photo at the URL in every album of exactly that name (case counts), or in a new one.
    void AddAssetUrl(const foundation::Url& assetURL, const std::string& albumName, SaveImageCompletion completion);

    virtual ~CustomPhotoAlbum() = default;

protected:
    // The library requests the album steps make, one each, so that tests can make one of them fail.
    virtual void enumerateAlbums(GroupsEnumerationResultsBlock block, AccessFailureBlock failure);
    virtual void lookUpAsset(const foundation::Url& url, AssetForURLResultBlock result, AccessFailureBlock failure);

private:
    void addAssetToGroup(const foundation::Url& assetURL, std::shared_ptr<photos::AssetsGroup> group,
        SaveImageCompletion completion);
    void addToNewAlbum(const foundation::Url& assetURL, const std::string& albumName, SaveImageCompletion completion);
    WriteImageCompletionBlock fileInAlbum(const std::string& albumName, SaveImageCompletion completion);
};
