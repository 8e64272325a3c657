/*
 * Decides whether a file is a JPEG or a PNG from its first bytes alone, ignoring its name.
 */
#include "platform/photos/PhotoFile.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace photos {

std::optional<PhotoType> sniffPhotoType(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info;
    unsigned char head[8] = {};
    // Stays -1 unless a regular file is read, so that both signature tests below fail.
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        got = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (got == 8 && std::memcmp(head, png, 8) == 0)
        return PhotoType::Png;
    // The start-of-image marker plus the 0xFF that opens the next marker; three bytes are enough.
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return PhotoType::Jpeg;
    return std::nullopt;
}

const char* urlExtension(PhotoType type) { return type == PhotoType::Png ? "PNG" : "JPG"; }

}
