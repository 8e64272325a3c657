#include "platform/photos/PicturesFolder.h"

#include "platform/foundation/Folders.h"

#include <cstdlib>
#include <fstream>

namespace photos {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The value of XDG_PICTURES_DIR in user-dirs.dirs: a line XDG_PICTURES_DIR="$HOME/Pictures", where
// the value is quoted and is either an absolute path or starts with $HOME.
std::string userDirsPictures(const std::string& home)
{
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/')
        config = home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(file, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            return "";
        value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        // A value of $HOME alone means the user has switched the folder off.
        if (value.empty() || value[0] != '/' || value == home || value == home + "/")
            return "";
        return value;
    }
    return "";
}

}

std::string PicturesFolder::path()
{
    std::string chosen = environment(overrideVariable);
    if (chosen.empty())
        chosen = userDirsPictures(foundation::Folders::home());
    if (chosen.empty())
        chosen = foundation::Folders::home() + "/Pictures";
    while (chosen.size() > 1 && chosen.back() == '/')
        chosen.pop_back();
    return chosen;
}

}
