#include "platform/foundation/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace foundation {

namespace {

std::atomic<long long> crashAfter {-1};
std::atomic<unsigned> temporaryCounter {0};

bool writeAll(int fd, std::string_view bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

}

void AtomicFile::crashAfterBytesForTesting(std::optional<size_t> bytes)
{
    crashAfter = bytes ? static_cast<long long>(*bytes) : -1;
}

bool AtomicFile::write(const std::string& path, std::string_view bytes)
{
    std::string temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++temporaryCounter);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    bool ok;
    if (long long limit = crashAfter; limit >= 0 && static_cast<size_t>(limit) < bytes.size()) {
        writeAll(fd, bytes.substr(0, static_cast<size_t>(limit)));
        ::_exit(3);
    }
    ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

std::optional<std::string> AtomicFile::read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return std::move(contents).str();
}

}
