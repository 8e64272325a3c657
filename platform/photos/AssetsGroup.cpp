#include "platform/photos/AssetsGroup.h"

namespace photos {

AssetsGroup::AssetsGroup(std::string name, AssetsGroupType type, std::string folder, std::vector<PhotoFile> photos)
    : name_(std::move(name)), type_(type), folder_(std::move(folder)), photos_(std::move(photos))
{
}

void AssetsGroup::enumerateAssetsUsingBlock(const EnumerationResultsBlock& block) const
{
    bool stop = false;
    for (size_t i = 0; i < photos_.size(); ++i) {
        block(std::make_shared<Asset>(photos_[i]), long(i), stop);
        if (stop)
            return;
    }
    block(nullptr, NotFound, stop);
}

bool AssetsGroup::addAsset(const std::shared_ptr<Asset>&) { return false; }

}
