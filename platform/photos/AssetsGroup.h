#pragma once

#include "platform/photos/Asset.h"
#include "platform/photos/PhotoFile.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace photos {

// Group types, combinable: the Camera Roll (the photos directly in the Pictures folder) is the
// saved-photos group, every immediate subfolder an album.
enum AssetsGroupType : unsigned {
    AssetsGroupAlbum = 1u << 1,
    AssetsGroupSavedPhotos = 1u << 4,
    AssetsGroupAll = 0xFFFFFFFFu,
};

// A Camera Roll or an album: its photos as they were when the library reported the group.
class AssetsGroup {
public:
    // Reports each photo with its index, oldest first, then once more with no asset and the index
    // NotFound; setting stop ends the enumeration at once (without the closing report).
    using EnumerationResultsBlock = std::function<void(std::shared_ptr<Asset> asset, long index, bool& stop)>;
    static constexpr long NotFound = -1;

    AssetsGroup(std::string name, AssetsGroupType type, std::string folder, std::vector<PhotoFile> photos);

    const std::string& name() const { return name_; }
    AssetsGroupType type() const { return type_; }
    long numberOfAssets() const { return long(photos_.size()); }

    // Runs on the calling thread.
    void enumerateAssetsUsingBlock(const EnumerationResultsBlock& block) const;

    // Files the photo in this group's folder too: a hard link, or a copy where no link can be made,
    // under the photo's own name or, when that is taken, a free variant of it; nothing is ever
    // replaced. True when the photo is in the folder afterwards (already being there counts).
    bool addAsset(const std::shared_ptr<Asset>& asset);

private:
    std::string name_;
    AssetsGroupType type_;
    std::string folder_;
    std::vector<PhotoFile> photos_;
};

}
