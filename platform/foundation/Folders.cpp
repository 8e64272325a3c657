/*
 * Builds the application's folder paths from the environment, creating the folders on the way; a
 * path is returned even when its folder could not be made. The two document folders hang under
 * data(), so they follow XDG_DATA_HOME too.
 */
#include "platform/foundation/Folders.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace foundation {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// XDG variables must hold absolute paths; anything else is ignored.
std::string xdgFolder(const char* variable, const char* fallbackUnderHome)
{
    std::string value = environment(variable);
    if (value.empty() || value[0] != '/')
        value = Folders::home() + "/" + fallbackUnderHome;
    std::string folder = value + "/lumarex";
    Folders::makeFolder(folder);
    return folder;
}

}

std::string Folders::home()
{
    // HOME wins over the user database; "/" remains when neither gives a folder.
    std::string value = environment("HOME");
    if (!value.empty())
        return value;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

bool Folders::makeFolder(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // Tests the outcome because create_directories returns false for a folder that already exists.
    return std::filesystem::is_directory(path, error);
}

std::string Folders::config() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string Folders::data() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string Folders::documents()
{
    std::string folder = data() + "/Documents";
    makeFolder(folder);
    return folder;
}

std::string Folders::documentation()
{
    std::string folder = data() + "/Documentation";
    makeFolder(folder);
    return folder;
}

std::string Folders::temporary()
{
    std::string base = environment("TMPDIR");
    if (base.empty() || base[0] != '/')
        base = "/tmp";
    // "/var/tmp//" becomes "/var/tmp", so user 1000 gets "/var/tmp/lumarex-1000/"; a lone "/" is
    // kept.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // The user id gives each user a separate folder under a shared base.
    std::string folder = base + "/lumarex-" + std::to_string(::getuid());
    makeFolder(folder);
    return folder + "/";
}

}
