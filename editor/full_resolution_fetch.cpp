/*
 * Turns the library's callback-style answer into a blocking call that returns a picture or a
 * reason for failure. The overload taking a library wraps it as an AssetLookup and passes it to
 * the other, which does the work. That one starts the lookup, waits on a shared FetchRecord until
 * an answer or the deadline, then decodes and uprights the image on the calling thread.
 */
#include "editor/full_resolution_fetch.h"

#include "editor/fix_orientation.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/SystemLog.h"

namespace {

// Shared by the waiter and the library's reports, which may come after the waiter has given up.
struct FetchRecord {
    // Serves as both lock and signal; the fields below are read and written while it is held.
    foundation::Condition condition;
    bool done = false;
    std::shared_ptr<photos::Asset> asset;
    std::string failure;
};

}  // namespace

FullResolutionPhoto fetchFullResolution(const ImageDocument& document, photos::AssetsLibrary& library,
    bool withLocationAndMetadata, std::chrono::milliseconds timeout)
{
    // The lookup holds a shared reference, so the library must itself be owned by a shared_ptr, or
    // shared_from_this throws.
    auto shared = library.shared_from_this();
    return fetchFullResolution(
        document,
        [shared](const foundation::Url& url, photos::AssetsLibrary::AssetForURLResultBlock result,
            photos::AssetsLibrary::AccessFailureBlock failure) {
            shared->assetForURL(url, std::move(result), std::move(failure));
        },
        withLocationAndMetadata, timeout);
}

FullResolutionPhoto fetchFullResolution(const ImageDocument& document, const AssetLookup& lookup,
    bool withLocationAndMetadata, std::chrono::milliseconds timeout)
{
    FullResolutionPhoto photo;
    // Without a library address there is nothing to wait for, and location and metadata stay unset
    // even when asked for.
    if (!document.imageURL) {
        photo.image = document.image;
        if (!photo.image)
            photo.failure = "The photo has no picture.";
        return photo;
    }
    auto url = foundation::Url::parse(*document.imageURL);
    if (!url) {
        photo.failure = "The photo's library address cannot be read.";
        return photo;
    }

    // Both callbacks hold a reference through finish, so an answer that comes after the timeout
    // still writes to living memory.
    auto record = std::make_shared<FetchRecord>();
    auto finish = [record](std::shared_ptr<photos::Asset> asset, std::string failure) {
        std::lock_guard hold(record->condition);
        record->asset = std::move(asset);
        record->failure = std::move(failure);
        record->done = true;
        record->condition.signal();
    };
    // Called without the lock held, because finish takes it. An answer given during this call is
    // kept by the done flag, and the wait below is skipped.
    lookup(
        *url,
        [finish](std::shared_ptr<photos::Asset> asset) {
            finish(asset, asset ? "" : "The photo is no longer in the library.");
        },
        [finish](const photos::Error& error) {
            foundation::SystemLog::printf("The full-size photo could not be fetched: %s", error.description.c_str());
            finish(nullptr, "The photo is no longer in the library.");
        });

    std::shared_ptr<photos::Asset> asset;
    {
        std::unique_lock hold(record->condition);
        // Fixed once before the loop, so early wakeups do not lengthen the wait.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!record->done) {
            // Checking done again accepts an answer that arrived just as the deadline passed.
            if (!record->condition.waitUntil(deadline) && !record->done) {
                photo.failure = "The photo library did not answer.";
                return photo;
            }
        }
        asset = record->asset;
        photo.failure = record->failure;
    }
    if (!asset)
        return photo;

    // The file is decoded here rather than in the library's report, so the wait covers only the
    // library's answer, not the decoding of a large photo.
    const auto& representation = asset->defaultRepresentation();
    // The stored pixels are first labelled with the file's orientation, which fixOrientation needs
    // to redraw them upright. A missing image and a failed redraw both end in the failure below.
    if (auto stored = representation->fullResolutionImage())
        photo.image = fixOrientation(stored->withOrientation(representation->orientation()));
    if (!photo.image) {
        photo.failure = "The photo's file cannot be read.";
        return photo;
    }
    if (withLocationAndMetadata) {
        photo.location = asset->location();
        photo.metadata = representation->metadata();
    }
    return photo;
}
