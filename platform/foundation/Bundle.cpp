/*
 * Finds resource files by name and looks up shown strings. Path lookups copy the folder under the
 * lock and search the disk without it, so a slow search does not block other threads. The string
 * table is loaded on the first string lookup and kept until setResourceFolder drops it. With no
 * folder, path lookups give none and strings use their fallback.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/SystemLog.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace foundation {

namespace fs = std::filesystem;

std::string Bundle::locateResourceFolder()
{
    if (const char* value = std::getenv("LUMAREX_RESOURCES"); value && *value)
        return value;
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        // For /opt/app/bin/run this tries /opt/app/bin, /opt/app, /opt and then /, the nearest
        // folder first.
        for (fs::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
            for (const char* candidate : {"resources", "share/lumarex/resources"}) {
                if (fs::is_directory(folder / candidate, error))
                    return (folder / candidate).string();
            }
            // The root's parent is the root itself, so without this test the walk would never end.
            if (folder == folder.root_path())
                break;
        }
    }
    // A program built in a folder outside the checkout still finds the checkout's resources.
    if (fs::is_directory(LUMAREX_SOURCE_RESOURCES, error))
        return LUMAREX_SOURCE_RESOURCES;
    return "";
}

Bundle& Bundle::main()
{
    static Bundle bundle(locateResourceFolder());
    return bundle;
}

Bundle::Bundle(std::string resourceFolder) : folder_(std::move(resourceFolder)) {}

std::string Bundle::resourceFolder() const
{
    std::lock_guard guard(lock_);
    return folder_;
}

void Bundle::setResourceFolder(std::string folder)
{
    std::lock_guard guard(lock_);
    folder_ = std::move(folder);
    strings_.reset();
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type) const
{
    if (name.empty())
        return std::nullopt;
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    fs::path root = resourceFolder();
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
    // Directory order is unspecified; sorting makes the same file win each time when two
    // subfolders hold the name.
    std::sort(subfolders.begin(), subfolders.end());
    for (auto& folder : subfolders) {
        if (fs::is_regular_file(folder / file, error))
            return (folder / file).string();
    }
    return std::nullopt;
}

std::optional<std::string> Bundle::pathForImage(std::string_view name) const
{
    // A dot need not start a file type: "photo.v2" is tried as it stands, then as "photo.v2.png"
    // and so on.
    if (fs::path(name).has_extension()) {
        if (auto path = pathForResource(name, ""))
            return path;
    }
    for (const char* type : {"png", "jpg", "jpeg"}) {
        if (auto path = pathForResource(name, type))
            return path;
    }
    return std::nullopt;
}

// The caller holds lock_, so this reads folder_ directly: resourceFolder() would lock the same
// mutex again and deadlock.
void Bundle::loadStringsLocked() const
{
    if (strings_)
        return;
    // The empty table goes in first, so a missing or malformed file is tried once, not on each
    // lookup, and strings_ is set on every return.
    strings_ = Json::object();
    if (folder_.empty())
        return;
    std::string path = folder_ + "/strings.json";
    auto contents = AtomicFile::read(path);
    if (!contents)
        return;
    auto table = parseJson(*contents);
    if (table && table->is_object())
        strings_ = std::move(*table);
    else
        SystemLog::printf("Bundle: ignoring unreadable string table %s", path.c_str());
}

std::string Bundle::localizedString(const std::string& key, const std::string& fallback) const
{
    std::lock_guard guard(lock_);
    loadStringsLocked();
    if (auto it = strings_->find(key); it != strings_->end() && it->is_string())
        return it->get<std::string>();
    return fallback.empty() ? key : fallback;
}

}
