#pragma once

#include "platform/foundation/Url.h"
#include "platform/photos/PhotoFile.h"

#include <optional>
#include <string>

namespace photos {

// A photo's library URL: assets-library://asset/asset.JPG?id=ID&ext=JPG, where ID is the photo's
// path below the Pictures folder, percent-encoded. It lasts as long as the file keeps its name and
// folder.
foundation::Url assetURLFor(const PhotoFile& file);

// The path below the Pictures folder that a library URL names: a photo directly in the folder or
// in one of its immediate subfolders. None for anything else: another scheme or host, no id, and
// any id that could reach outside the folder ("..", ".", absolute paths, empty parts, deeper paths).
std::optional<std::string> relativePathForAssetURL(const foundation::Url& url);

}
