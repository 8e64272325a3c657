#include "platform/photos/AssetsLibrary.h"

#include "platform/photos/PicturesFolder.h"

namespace photos {

AssetsLibrary::AssetsLibrary() : folder_(PicturesFolder::path()) {}

void AssetsLibrary::enumerateGroupsWithTypes(unsigned, GroupsEnumerationResultsBlock, AccessFailureBlock failure)
{
    failure({ErrorCode::AccessDenied, "not yet"});
}

void AssetsLibrary::assetForURL(const foundation::Url&, AssetForURLResultBlock, AccessFailureBlock failure)
{
    failure({ErrorCode::AssetNotFound, "not yet"});
}

void AssetsLibrary::writeImageToSavedPhotosAlbum(std::shared_ptr<const gfx::Image>, foundation::Json,
    WriteImageCompletionBlock completion)
{
    completion(std::nullopt, Error{ErrorCode::WriteFailed, "not yet"});
}

void AssetsLibrary::writeImageToSavedPhotosAlbum(std::shared_ptr<const gfx::Image>, gfx::ImageOrientation,
    WriteImageCompletionBlock completion)
{
    completion(std::nullopt, Error{ErrorCode::WriteFailed, "not yet"});
}

void AssetsLibrary::addAssetsGroupAlbumWithName(const std::string&, GroupResultBlock, AccessFailureBlock failure)
{
    failure({ErrorCode::AccessDenied, "not yet"});
}

void AssetsLibrary::failWritesAfterBytesForTesting(std::optional<size_t>) {}

}
