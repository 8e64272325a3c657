#include "platform/foundation/Bundle.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/SystemLog.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace foundation {

namespace fs = std::filesystem;

std::string Bundle::locate_resource_folder()
{
    if (const char* value = std::getenv("LUMAREX_RESOURCES"); value && *value)
        return value;
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return "";
    for (fs::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        for (const char* candidate : {"resources", "share/lumarex/resources"}) {
            if (fs::is_directory(folder / candidate, error))
                return (folder / candidate).string();
        }
        if (folder == folder.root_path())
            break;
    }
    return "";
}

Bundle& Bundle::main()
{
    static Bundle bundle(locate_resource_folder());
    return bundle;
}

Bundle::Bundle(std::string resource_folder)
    : m_folder(std::move(resource_folder))
{
}

std::string Bundle::resource_folder() const
{
    std::lock_guard guard(m_lock);
    return m_folder;
}

void Bundle::set_resource_folder(std::string folder)
{
    std::lock_guard guard(m_lock);
    m_folder = std::move(folder);
    m_strings.reset();
}

std::optional<std::string> Bundle::path_for_resource(std::string_view name, std::string_view type) const
{
    if (name.empty())
        return std::nullopt;
    std::string file(name);
    if (!type.empty())
        file += "." + std::string(type);
    fs::path root = resource_folder();
    if (root.empty())
        return std::nullopt;

    std::error_code error;
    if (fs::is_regular_file(root / file, error))
        return (root / file).string();
    std::vector<fs::path> subfolders;
    for (auto& entry : fs::directory_iterator(root, error)) {
        if (entry.is_directory(error))
            subfolders.push_back(entry.path());
    }
    std::sort(subfolders.begin(), subfolders.end());
    for (auto& folder : subfolders) {
        if (fs::is_regular_file(folder / file, error))
            return (folder / file).string();
    }
    return std::nullopt;
}

std::optional<std::string> Bundle::path_for_image(std::string_view name) const
{
    if (fs::path(name).has_extension()) {
        if (auto path = path_for_resource(name, ""))
            return path;
    }
    for (const char* type : {"png", "jpg", "jpeg"}) {
        if (auto path = path_for_resource(name, type))
            return path;
    }
    return std::nullopt;
}

void Bundle::load_strings_locked() const
{
    if (m_strings)
        return;
    m_strings = Json::object();
    if (m_folder.empty())
        return;
    std::string path = m_folder + "/strings.json";
    auto contents = AtomicFile::read(path);
    if (!contents)
        return;
    auto table = parse_json(*contents);
    if (table && table->is_object())
        m_strings = std::move(*table);
    else
        SystemLog::printf("Bundle: ignoring unreadable string table %s", path.c_str());
}

std::string Bundle::localized_string(const std::string& key, const std::string& fallback) const
{
    std::lock_guard guard(m_lock);
    load_strings_locked();
    if (auto it = m_strings->find(key); it != m_strings->end() && it->is_string())
        return it->get<std::string>();
    return fallback.empty() ? key : fallback;
}

}
