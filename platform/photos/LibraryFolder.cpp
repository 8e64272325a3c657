/*
 * Answers questions about the photos below one root folder by reading the file system afresh on
 * each call; the root path is the only state. Directory entries are narrowed down step by step: by
 * name, by what stat says they are, by whether links stay below the root, and for photos by their
 * first bytes. The survivors are sorted, so the order in which readdir gives them does not matter.
 * A lookup of a single path goes through the same stat, containment and type checks.
 */
#include "platform/photos/LibraryFolder.h"

#include "platform/foundation/SystemLog.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace photos {

namespace {

// The absolute path with links and ".." worked out, or "" when realpath fails, for instance
// because nothing is there. realpath allocates the buffer, hence the free.
std::string resolved(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    std::string result = real ? real : "";
    std::free(real);
    return result;
}

// Keeps the fraction of a second, so that photos saved within the same second still sort by time,
// as finely as the clock's tick allows.
std::chrono::system_clock::time_point modificationTime(const struct stat& info)
{
    using namespace std::chrono;
    return system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(info.st_mtim.tv_sec) + nanoseconds(info.st_mtim.tv_nsec)));
}

}

LibraryFolder::LibraryFolder(std::string root) : root_(std::move(root)) {}

// Refusing a leading dot also rules out "." and "..", and refusing a slash keeps the name one
// level deep. A NUL would cut the path short once it is passed on as a C string.
bool LibraryFolder::isAlbumName(const std::string& name)
{
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
        name.find('\0') == std::string::npos;
}

// Compares resolved paths, and the character after the prefix must be a slash: with the root
// "/data/Pics", "/data/Pics2/x.jpg" shares all 10 characters but has "2" next and is refused. The
// root itself does not count as inside.
bool LibraryFolder::staysInside(const std::string& path) const
{
    std::string root = resolved(root_), target = resolved(path);
    return !root.empty() && target.size() > root.size() && target.compare(0, root.size(), root) == 0 &&
        target[root.size()] == '/';
}

std::optional<std::vector<PhotoFile>> LibraryFolder::photosIn(const std::string& album, int& error) const
{
    std::string folder = album.empty() ? root_ : root_ + "/" + album;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) {
        error = errno;
        return std::nullopt;
    }
    std::vector<PhotoFile> photos;
    while (dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        std::string path = folder + "/" + name;
        struct stat info;
        // stat follows links, so a link to a regular file counts as a photo, while a dangling link
        // fails here and is logged.
        if (::stat(path.c_str(), &info) != 0) {
            foundation::SystemLog::printf("Photo library: skipped %s: %s", path.c_str(), std::strerror(errno));
            continue;
        }
        if (!S_ISREG(info.st_mode))
            continue;
        if (entry->d_type == DT_LNK && !staysInside(path))
            continue;
        std::optional<PhotoType> type = sniffPhotoType(path);
        if (!type) {
            // Tells an unreadable file, which is logged, from one that is simply no photo, which
            // is passed over silently.
            if (::access(path.c_str(), R_OK) != 0)
                foundation::SystemLog::printf("Photo library: skipped %s: %s", path.c_str(), std::strerror(errno));
            continue;
        }
        photos.push_back({root_, album.empty() ? name : album + "/" + name, *type, modificationTime(info)});
    }
    ::closedir(directory);
    std::sort(photos.begin(), photos.end(), [](const PhotoFile& a, const PhotoFile& b) {
        // Equal times fall back to the path, so the order is the same on each call.
        return a.modified != b.modified ? a.modified < b.modified : a.relativePath < b.relativePath;
    });
    return photos;
}

std::optional<std::vector<std::string>> LibraryFolder::albums(int& error) const
{
    DIR* directory = ::opendir(root_.c_str());
    if (!directory) {
        error = errno;
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (!isAlbumName(name))
            continue;
        // A cheap filter before stat. Some file systems report DT_UNKNOWN, so those entries must
        // go on to the stat below.
        if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            continue;
        std::string path = root_ + "/" + name;
        struct stat info;
        if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        // A real directory read from the root lies inside it by nature; only links and unknown
        // entries need the costlier path resolution.
        if (entry->d_type != DT_DIR && !staysInside(path))
            continue;
        names.push_back(name);
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // "Trip" and "trip" compare equal here, so the plain comparison decides and puts "Trip"
        // first.
        int order = ::strcasecmp(a.c_str(), b.c_str());
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

std::optional<PhotoFile> LibraryFolder::photoAt(const std::string& relativePath) const
{
    std::string path = root_ + "/" + relativePath;
    struct stat info;
    // The containment check works on the resolved path, so "../x.jpg" is refused, while
    // "Album/../x.jpg" still names a photo in the root.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !staysInside(path))
        return std::nullopt;
    std::optional<PhotoType> type = sniffPhotoType(path);
    if (!type)
        return std::nullopt;
    return PhotoFile{root_, relativePath, *type, modificationTime(info)};
}

}
