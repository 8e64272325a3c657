/*
 * Saves a photo through a chain of library callbacks. The picture is written first, the URL it
 * gets goes to AddAssetUrl, the groups are listed, and for each group of the wanted name the asset
 * is looked up by that URL and added. When the listing ends without a match, an album is made and
 * the same last step runs on it. The completion is copied along the chain, and the step that ends
 * the chain calls it. The object must be owned by a shared_ptr, because the steps call
 * shared_from_this.
 */
#include "editor/CustomPhotoAlbum.h"

#include <atomic>

void CustomPhotoAlbum::enumerateAlbums(GroupsEnumerationResultsBlock block, AccessFailureBlock failure)
{
    enumerateGroupsWithTypes(photos::AssetsGroupAlbum, std::move(block), std::move(failure));
}

void CustomPhotoAlbum::lookUpAsset(const foundation::Url& url, AssetForURLResultBlock result,
    AccessFailureBlock failure)
{
    assetForURL(url, std::move(result), std::move(failure));
}

photos::AssetsLibrary::WriteImageCompletionBlock CustomPhotoAlbum::fileInAlbum(const std::string& albumName,
    SaveImageCompletion completion)
{
    // The returned callback owns this object, so it is still there when the write reports back and
    // AddAssetUrl has to run.
    auto self = std::static_pointer_cast<CustomPhotoAlbum>(shared_from_this());
    return [self, albumName, completion](std::optional<foundation::Url> url, std::optional<photos::Error> error) {
        // A missing URL counts as a failure even when no error came with it. WriteFailed then
        // stands in, because an empty error would tell the caller that the save succeeded.
        if (error || !url) {
            completion(error ? error : photos::Error{photos::ErrorCode::WriteFailed, "the photo was not written"});
            return;
        }
        self->AddAssetUrl(*url, albumName, completion);
    };
}

void CustomPhotoAlbum::SaveImage(std::shared_ptr<const gfx::Image> image, const std::string& albumName,
    std::optional<foundation::Json> metadata, SaveImageCompletion completion)
{
    writeImageToSavedPhotosAlbum(std::move(image), metadata ? std::move(*metadata) : foundation::Json(),
        fileInAlbum(albumName, std::move(completion)));
}

void CustomPhotoAlbum::SaveImage(std::shared_ptr<const gfx::Image> image, const std::string& albumName,
    SaveImageCompletion completion)
{
    // Read before the image is moved away in the next call. A null image has no orientation to ask
    // for and is passed on as Up.
    const gfx::ImageOrientation orientation = image ? image->orientation() : gfx::ImageOrientation::Up;
    writeImageToSavedPhotosAlbum(std::move(image), orientation, fileInAlbum(albumName, std::move(completion)));
}

void CustomPhotoAlbum::AddAssetUrl(const foundation::Url& assetURL, const std::string& albumName,
    SaveImageCompletion completion)
{
    auto self = std::static_pointer_cast<CustomPhotoAlbum>(shared_from_this());
    // Shared by pointer because the block may be copied: every copy must see the same flag.
    auto found = std::make_shared<std::atomic<bool>>(false);
    enumerateAlbums(
        [self, assetURL, albumName, completion, found](std::shared_ptr<photos::AssetsGroup> group, bool&) {
            // A null group ends the list, and only now is it certain that nothing matched. With
            // albums A and B and the name C the flag is still false here, so a new album is made.
            if (!group) {
                if (!*found)
                    self->addToNewAlbum(assetURL, albumName, completion);
                return;
            }
            if (group->name() != albumName)
                return;
            *found = true;
            // Every album of that name gets the photo; the enumeration goes on after a match.
            self->addAssetToGroup(assetURL, group, completion);
        },
        // The albums could not be listed: the library's folder cannot be read.
        [completion](const photos::Error& error) {
            completion(photos::Error{photos::ErrorCode::AccessDenied, error.description});
        });
}

void CustomPhotoAlbum::addAssetToGroup(const foundation::Url& assetURL, std::shared_ptr<photos::AssetsGroup> group,
    SaveImageCompletion completion)
{
    // Whether the photo could be linked into the album is not looked at: it is in the Camera Roll.
    lookUpAsset(
        assetURL,
        [group, completion](std::shared_ptr<photos::Asset> asset) {
            // A null asset leaves the album as it is, and completion still gets no error. Only the
            // failure block below passes one on.
            if (asset)
                group->addAsset(asset);
            completion(std::nullopt);
        },
        [completion](const photos::Error& error) { completion(error); });
}

void CustomPhotoAlbum::addToNewAlbum(const foundation::Url& assetURL, const std::string& albumName,
    SaveImageCompletion completion)
{
    // Held weakly, unlike in AddAssetUrl, so this request does not keep the library object alive
    // and the lock below can fail.
    std::weak_ptr<CustomPhotoAlbum> weakSelf = std::static_pointer_cast<CustomPhotoAlbum>(shared_from_this());
    addAssetsGroupAlbumWithName(
        albumName,
        [weakSelf, assetURL, albumName, completion](std::shared_ptr<photos::AssetsGroup> group) {
            if (!group) {
                // The name is taken by something the library does not show as an album.
                completion(photos::Error{photos::ErrorCode::InvalidName,
                    "the album \"" + albumName + "\" could not be made or found"});
                return;
            }
            auto self = weakSelf.lock();
            if (!self) {
                completion(photos::Error{photos::ErrorCode::AccessDenied, "the photo library has gone"});
                return;
            }
            // A new album takes the same step as a found one, which also calls completion, so it
            // is not called here.
            self->addAssetToGroup(assetURL, group, completion);
        },
        [completion](const photos::Error& error) {
            // Any failure but a full disk is the album's own: its folder cannot be made.
            completion(error.code == photos::ErrorCode::DiskFull
                    ? error
                    : photos::Error{photos::ErrorCode::InvalidName, error.description});
        });
}
