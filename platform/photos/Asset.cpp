#include "platform/photos/Asset.h"

namespace photos {

Asset::Asset(PhotoFile file)
    : file_(std::move(file)), representation_(std::make_shared<AssetRepresentation>(file_))
{
}

std::shared_ptr<gfx::Image> Asset::thumbnail() const { return nullptr; }
std::optional<Location> Asset::location() const { return std::nullopt; }

}
