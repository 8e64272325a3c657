/*
 * Runs each library operation as a task on a shared background queue and hands the outcome to the
 * caller's blocks from there. Tasks carry their own copies of the folder path and the arguments,
 * so they do not need the library object to stay alive. Saving an image encodes it to JPEG, writes
 * a temporary file in the Pictures folder and then moves that to a free name, so that a photo
 * appears under its name only when complete. System error numbers become ErrorCode values in
 * errorFor.
 */
#include "platform/photos/AssetsLibrary.h"

#include "platform/foundation/BackgroundQueue.h"
#include "platform/foundation/SystemLog.h"
#include "platform/graphics/ImageProperties.h"
#include "platform/photos/AssetURL.h"
#include "platform/photos/FileWriting.h"
#include "platform/photos/LibraryFolder.h"
#include "platform/photos/PicturesFolder.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace photos {

namespace {

constexpr const char* cameraRollName = "Camera Roll";
// Saved photos are final renders: high quality, with the usual colour subsampling.
constexpr double savedPhotoQuality = 0.95;
// Names tried for one new photo before the write gives up.
constexpr int maxNameAttempts = 10000;

// The library's own threads, so that a report never waits for the main thread or for the global
// queue's workers, which callers may be blocking while they wait for it.
foundation::BackgroundQueue& libraryQueue()
{
    // Made at the first call and shared by every library object; the language makes that
    // initialisation thread-safe.
    static foundation::BackgroundQueue queue(4);
    return queue;
}

Error errorFor(int code, const std::string& what)
{
    std::string description = what + ": " + std::strerror(code);
    // A full disk and an exceeded quota look the same to callers; EEXIST, EIO and other codes not
    // listed become WriteFailed.
    switch (code) {
    case ENOSPC:
    case EDQUOT: return {ErrorCode::DiskFull, description};
    case EACCES:
    case EPERM:
    case EROFS: return {ErrorCode::AccessDenied, description};
    default: return {ErrorCode::WriteFailed, description};
    }
}

// "IMG_20261219_084512.jpg" from the local time now.
std::string newPhotoName()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    // Resolves to seconds, so photos written in the same second start from the same name and are
    // told apart by candidateName.
    std::strftime(name, sizeof name, "IMG_%Y%m%d_%H%M%S.jpg", &local);
    return name;
}

std::optional<foundation::Url> writePhoto(const std::string& root, std::span<const uint8_t> bytes, Error& failure)
{
    int error = 0;
    if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
        failure = errorFor(errno, "cannot make the Pictures folder " + root);
        return std::nullopt;
    }
    std::optional<std::string> temporary = writeTemporaryFile(root, "new-photo", bytes, error);
    if (!temporary) {
        failure = errorFor(error, "cannot write a photo into " + root);
        return std::nullopt;
    }
    std::string name = newPhotoName();
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        std::string target = candidateName(root, name, attempt);
        // The URL needs the path relative to the root: /p/IMG_1.jpg under /p gives IMG_1.jpg. The
        // modification time stays empty because assetURLFor uses just the path and the type.
        if (moveWithoutReplacing(*temporary, target, error))
            return assetURLFor({root, target.substr(root.size() + 1), PhotoType::Jpeg, {}});
        // Only a taken name is worth another attempt; after any other error the temporary file is
        // removed and that error reported.
        if (error != EEXIST)
            break;
    }
    ::unlink(temporary->c_str());
    failure = errorFor(error, "cannot name a new photo in " + root);
    return std::nullopt;
}

void write(const std::string& root, std::shared_ptr<const gfx::Image> image, const foundation::Json& metadata,
    const AssetsLibrary::WriteImageCompletionBlock& completion)
{
    std::string encodeError;
    std::vector<uint8_t> bytes;
    // Metadata that is not a dictionary, such as null, is replaced by an empty one. A null image
    // skips encoding, which leaves bytes empty and ends in the failure report below.
    if (image)
        bytes = gfx::ImageProperties::encodeJpeg(*image, metadata.is_object() ? metadata : foundation::Json::object(),
            savedPhotoQuality, &encodeError);
    if (bytes.empty()) {
        completion(std::nullopt, Error{ErrorCode::WriteFailed, image ? encodeError : "no image to write"});
        return;
    }
    Error failure;
    std::optional<foundation::Url> url = writePhoto(root, bytes, failure);
    if (url)
        completion(url, std::nullopt);
    else
        completion(std::nullopt, failure);
}

}

AssetsLibrary::AssetsLibrary() : folder_(PicturesFolder::path()) {}

void AssetsLibrary::enumerateGroupsWithTypes(unsigned types, GroupsEnumerationResultsBlock block,
    AccessFailureBlock failure)
{
    libraryQueue().post([root = folder_, types, block = std::move(block), failure = std::move(failure)] {
        LibraryFolder library(root);
        int error = 0;
        std::vector<std::string> albums;
        // Read whatever types were asked for, because this also finds out whether the Pictures
        // folder can be read at all.
        if (auto found = library.albums(error)) {
            albums = std::move(*found);
        } else if (error != ENOENT) {
            // A Pictures folder that does not exist yet is an empty library; one that cannot be
            // read is a failure.
            foundation::SystemLog::printf("Photo library: cannot read %s: %s", root.c_str(), std::strerror(error));
            if (failure)
                failure(errorFor(error, "cannot read the Pictures folder " + root));
            return;
        }
        // Shared by the block calls of this enumeration and checked after each group, before the
        // next album is read, so stopping early also saves reading the remaining albums.
        bool stop = false;
        if (types & AssetsGroupSavedPhotos) {
            // A Pictures folder that does not exist yet still gets its Camera Roll, with no photos
            // in it.
            auto photos = library.photosIn("", error);
            block(std::make_shared<AssetsGroup>(cameraRollName, AssetsGroupSavedPhotos, root,
                      photos.value_or(std::vector<PhotoFile>{})),
                stop);
            if (stop)
                return;
        }
        if (types & AssetsGroupAlbum) {
            for (const std::string& album : albums) {
                auto photos = library.photosIn(album, error);
                if (!photos) {
                    foundation::SystemLog::printf("Photo library: skipped the album %s: %s", album.c_str(),
                        std::strerror(error));
                    continue;
                }
                block(std::make_shared<AssetsGroup>(album, AssetsGroupAlbum, root + "/" + album, std::move(*photos)),
                    stop);
                if (stop)
                    return;
            }
        }
        block(nullptr, stop);
    });
}

void AssetsLibrary::assetForURL(const foundation::Url& url, AssetForURLResultBlock result, AccessFailureBlock failure)
{
    libraryQueue().post([root = folder_, url, result = std::move(result), failure = std::move(failure)] {
        // A URL of another kind and one whose photo is gone both leave file empty and end in the
        // same AssetNotFound report.
        std::optional<std::string> relative = relativePathForAssetURL(url);
        std::optional<PhotoFile> file;
        if (relative)
            file = LibraryFolder(root).photoAt(*relative);
        if (file) {
            if (result)
                result(std::make_shared<Asset>(std::move(*file)));
        } else if (failure) {
            failure({ErrorCode::AssetNotFound, "no photo in the library at " + url.absoluteString()});
        }
    });
}

void AssetsLibrary::writeImageToSavedPhotosAlbum(std::shared_ptr<const gfx::Image> image, foundation::Json metadata,
    WriteImageCompletionBlock completion)
{
    libraryQueue().post([root = folder_, image = std::move(image), metadata = std::move(metadata),
                            completion = std::move(completion)] { write(root, image, metadata, completion); });
}

void AssetsLibrary::writeImageToSavedPhotosAlbum(std::shared_ptr<const gfx::Image> image,
    gfx::ImageOrientation orientation, WriteImageCompletionBlock completion)
{
    // The image with the new orientation is made on the queue as well; a null image is passed on,
    // for write() to report.
    libraryQueue().post([root = folder_, image = std::move(image), orientation, completion = std::move(completion)] {
        // The encoder records the image's own orientation.
        write(root, image ? image->withOrientation(orientation, image->scale()) : nullptr, foundation::Json::object(),
            completion);
    });
}

void AssetsLibrary::addAssetsGroupAlbumWithName(const std::string& name, GroupResultBlock result,
    AccessFailureBlock failure)
{
    libraryQueue().post([root = folder_, name, result = std::move(result), failure = std::move(failure)] {
        // Checked before the name is joined to a path, so a name like ../x never reaches mkdir.
        if (!LibraryFolder::isAlbumName(name)) {
            if (failure)
                failure({ErrorCode::InvalidName, "\"" + name + "\" cannot be an album's name"});
            return;
        }
        std::string folder = root + "/" + name;
        if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
            if (failure)
                failure(errorFor(errno, "cannot make the Pictures folder " + root));
            return;
        }
        // mkdir itself decides whether the album is new: of two calls for the same name at once,
        // just one makes the folder and gets the group.
        if (::mkdir(folder.c_str(), 0755) != 0) {
            // Saved first, since stat may overwrite errno.
            int error = errno;
            struct stat info;
            // A plain file of that name gives EEXIST too but is no album, so it goes to the
            // failure block as WriteFailed. stat follows links, so a link to a folder counts as an
            // existing album.
            if (error == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                if (result)
                    result(nullptr);
            } else if (failure) {
                failure(errorFor(error, "cannot make the album folder " + folder));
            }
            return;
        }
        if (result)
            result(std::make_shared<AssetsGroup>(name, AssetsGroupAlbum, folder, std::vector<PhotoFile>{}));
    });
}

void AssetsLibrary::failWritesAfterBytesForTesting(std::optional<size_t> bytes)
{
    failTemporaryWritesAfterBytes(bytes);
}

}
