#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace photos {

enum class PhotoType { Jpeg, Png };

// One photo file of the library: the library's root folder and the photo's path below it
// ("name.jpg" in the Camera Roll, "Album/name.jpg" in an album).
struct PhotoFile {
    std::string root;
    std::string relativePath;
    PhotoType type = PhotoType::Jpeg;
    std::chrono::system_clock::time_point modified;

    std::string path() const { return root + "/" + relativePath; }
};

// What a file is by its first bytes: JPEG, PNG or neither (unreadable files included). Opens
// without blocking and only regular files, so a FIFO or a device never hangs the caller.
std::optional<PhotoType> sniffPhotoType(const std::string& path);

// "JPG" or "PNG", as asset URLs write it.
const char* urlExtension(PhotoType type);

}
