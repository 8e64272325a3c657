#pragma once

#include "platform/photos/PhotoFile.h"

#include <optional>
#include <string>
#include <vector>

namespace photos {

// Reading the Pictures folder. Hidden entries (a leading ".") are never part of the library, and
// nothing that resolves outside the folder is either (a link that leaves it is skipped). What
// cannot be read is skipped with a log line.
class LibraryFolder {
public:
    explicit LibraryFolder(std::string root);

    const std::string& root() const { return root_; }

    // The photos directly in a folder of the library ("" for the Camera Roll, else an album's
    // name), oldest first (then by name). None when the folder itself cannot be read; errno's value
    // in error then (ENOENT for a folder that does not exist).
    std::optional<std::vector<PhotoFile>> photosIn(const std::string& album, int& error) const;
    // The album folders, by name ignoring case. None, with error, when the root cannot be read.
    std::optional<std::vector<std::string>> albums(int& error) const;
    // The photo at a path below the root, when it is one.
    std::optional<PhotoFile> photoAt(const std::string& relativePath) const;

    // Whether a name can be an album folder's name.
    static bool isAlbumName(const std::string& name);

private:
    bool staysInside(const std::string& path) const;

    std::string root_;
};

}
