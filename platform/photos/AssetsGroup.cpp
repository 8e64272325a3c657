/*
 * Holds a snapshot of a group's photos, reports them one by one, and files further photos into the
 * group's folder. addAsset tries candidate names in turn, linking first and copying where linking
 * is not possible, and appends the photo to the snapshot once it is on disk. The snapshot has no
 * lock, so adding to a group must not overlap with other use of it on another thread.
 */
#include "platform/photos/AssetsGroup.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/SystemLog.h"
#include "platform/photos/FileWriting.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace photos {

namespace {

constexpr int maxNameAttempts = 10000;

bool sameFile(const struct stat& a, const std::string& path)
{
    struct stat b;
    return ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A copy for folders that a link cannot reach (another file system, no links allowed there); the
// copy's path, or none.
std::optional<std::string> copyInto(const std::string& source, const std::string& folder, const std::string& name)
{
    auto bytes = foundation::AtomicFile::read(source);
    int error = 0;
    if (!bytes)
        return std::nullopt;
    // Written under a temporary name in the target folder, so that the copy is complete before it
    // gets its final name.
    auto temporary =
        writeTemporaryFile(folder, "copy", {reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}, error);
    if (!temporary)
        return std::nullopt;
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        std::string target = candidateName(folder, name, attempt);
        if (moveWithoutReplacing(*temporary, target, error))
            return target;
        if (error != EEXIST)
            break;
    }
    ::unlink(temporary->c_str());
    return std::nullopt;
}

}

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

bool AssetsGroup::addAsset(const std::shared_ptr<Asset>& asset)
{
    if (!asset)
        return false;
    const PhotoFile& file = asset->file();
    std::string source = file.path();
    struct stat info;
    if (::stat(source.c_str(), &info) != 0)
        return false;
    std::string name = asset->defaultRepresentation()->filename();
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        std::string target = candidateName(folder_, name, attempt);
        // Compares device and inode, so adding a photo to the folder it already lies in succeeds
        // without a new link or entry.
        if (sameFile(info, target))
            return true;
        std::optional<std::string> added;
        if (::link(source.c_str(), target.c_str()) == 0)
            added = target;
        // Zero after a successful link, so a stale errno is not mistaken for a failure.
        int error = added ? 0 : errno;
        if (error == EEXIST)
            continue;
        // With these errors another name would not help: another file system, links refused, or
        // too many links to the file already.
        if (error == EXDEV || error == EPERM || error == EMLINK || error == ENOTSUP)
            added = copyInto(source, folder_, name);
        if (!added) {
            foundation::SystemLog::printf("Photo library: cannot add %s to %s: %s", source.c_str(), folder_.c_str(),
                std::strerror(error ? error : errno));
            return false;
        }
        // Drops the root and one slash: with root /p, /p/Trip/a.jpg becomes Trip/a.jpg. folder_
        // must therefore be file.root or lie below it.
        photos_.push_back({file.root, added->substr(file.root.size() + 1), file.type, file.modified});
        return true;
    }
    return false;
}

}
