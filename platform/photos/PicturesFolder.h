#pragma once

#include <string>

namespace photos {

// The folder the photo library lives in: $LUMAREX_PICTURES_DIR when set (tests, and users who keep
// their photos elsewhere), else XDG_PICTURES_DIR from $XDG_CONFIG_HOME/user-dirs.dirs, else
// ~/Pictures. Read afresh on every call; the folder may not exist yet.
class PicturesFolder {
public:
    static constexpr const char* overrideVariable = "LUMAREX_PICTURES_DIR";
    static std::string path();
};

}
