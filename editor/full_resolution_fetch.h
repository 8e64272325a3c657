// The largest picture of the photo being edited: the library's full-resolution image of a photo
// picked from the library (with its location and metadata when asked), else the document's own
// image. The library answers on its own threads; the waiting thread gives up after a timeout.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/ImageDocument.h"
#include "platform/foundation/Json.h"
#include "platform/photos/AssetsLibrary.h"
#include "platform/photos/Location.h"

struct FullResolutionPhoto {
    // Upright (redrawn from the file's orientation); null when the fetch failed.
    std::shared_ptr<const gfx::Image> image;
    std::optional<photos::Location> location;
    std::optional<foundation::Json> metadata;
    // Why there is no image.
    std::string failure;
};

// How the fetch asks for a library photo: the library's assetForURL, or a stand-in in tests.
using AssetLookup = std::function<void(const foundation::Url& url, photos::AssetsLibrary::AssetForURLResultBlock,
    photos::AssetsLibrary::AccessFailureBlock)>;

// The library's answer is waited for at most this long.
inline constexpr std::chrono::milliseconds kFetchTimeout{5000};

// Blocks the calling thread, which must not be one the library answers on.
FullResolutionPhoto fetchFullResolution(const ImageDocument& document, photos::AssetsLibrary& library,
    bool withLocationAndMetadata, std::chrono::milliseconds timeout = kFetchTimeout);
FullResolutionPhoto fetchFullResolution(const ImageDocument& document, const AssetLookup& lookup,
    bool withLocationAndMetadata, std::chrono::milliseconds timeout = kFetchTimeout);
