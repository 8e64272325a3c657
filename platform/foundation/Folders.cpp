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
std::string xdg_folder(const char* variable, const char* fallback_under_home)
{
    std::string value = environment(variable);
    if (value.empty() || value[0] != '/')
        value = Folders::home() + "/" + fallback_under_home;
    std::string folder = value + "/lumarex";
    Folders::make_folder(folder);
    return folder;
}

}

std::string Folders::home()
{
    std::string value = environment("HOME");
    if (!value.empty())
        return value;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

bool Folders::make_folder(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

std::string Folders::config()
{
    return xdg_folder("XDG_CONFIG_HOME", ".config");
}

std::string Folders::data()
{
    return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::string Folders::documents()
{
    std::string folder = data() + "/Documents";
    make_folder(folder);
    return folder;
}

std::string Folders::documentation()
{
    std::string folder = data() + "/Documentation";
    make_folder(folder);
    return folder;
}

std::string Folders::temporary()
{
    std::string base = environment("TMPDIR");
    if (base.empty() || base[0] != '/')
        base = "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string folder = base + "/lumarex-" + std::to_string(::getuid());
    make_folder(folder);
    return folder + "/";
}

}
