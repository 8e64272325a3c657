/*
 * Creates files so that a half-written one never appears under a visible name. Bytes first go to a
 * hidden temporary file; the caller then gives it its final name, for which moveWithoutReplacing
 * and candidateName offer a claim-and-retry scheme. A lock-guarded byte limit, shared by the whole
 * process, lets a write fail on demand.
 */
#include "platform/photos/FileWriting.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace photos {

namespace {

std::mutex seamLock;
std::optional<size_t> failAfter;

std::optional<size_t> writeLimit()
{
    std::lock_guard guard(seamLock);
    return failAfter;
}

}

void failTemporaryWritesAfterBytes(std::optional<size_t> bytes)
{
    std::lock_guard guard(seamLock);
    failAfter = bytes;
}

std::optional<std::string> writeTemporaryFile(const std::string& folder, const std::string& name,
    std::span<const uint8_t> bytes, int& error, Flush flush)
{
    std::string pattern = folder + "/." + name + "-XXXXXX";
    // mkostemp replaces the X's in place, so it needs a writable, NUL-terminated buffer; the path
    // returned at the end is read back from it.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    // Read once per file, so a limit changed during the write has no effect on it.
    std::optional<size_t> limit = writeLimit();
    size_t done = 0;
    error = 0;
    while (done < bytes.size()) {
        size_t chunk = bytes.size() - done;
        if (limit) {
            if (done >= *limit) {
                error = ENOSPC;
                break;
            }
            // With a limit of 10 and 25 bytes to write, the first chunk is 10; the next round
            // finds done at 10 and ends with ENOSPC.
            chunk = std::min(chunk, *limit - done);
        }
        ssize_t wrote = ::write(fd, bytes.data() + done, chunk);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += size_t(wrote);
    }
    // A full disk often shows only when the data is flushed or the file closed.
    if (error == 0 && flush == Flush::ToDisk && ::fsync(fd) != 0)
        error = errno;
    // mkostemp makes the file private; a photo is as readable as any other file the user saves.
    if (error == 0)
        ::fchmod(fd, 0644);
    // The descriptor is closed on failure too, but an earlier error is kept, since it is the cause
    // worth reporting.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(path.data());
        return std::nullopt;
    }
    return std::string(path.data());
}

bool moveWithoutReplacing(const std::string& from, const std::string& to, int& error)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    error = errno;
    // These three mean that the flag or the call is unsupported. Others, such as EEXIST, are the
    // real answer.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return false;
    // File systems without the flag: a link fails when the name is taken, just as the move should.
    if (::link(from.c_str(), to.c_str()) != 0) {
        error = errno;
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

std::string candidateName(const std::string& folder, const std::string& name, int attempt)
{
    if (attempt <= 1)
        return folder + "/" + name;
    // Only the last dot splits the name: "a.b.jpg" at attempt 2 gives "a.b-2.jpg". A leading dot
    // starts no extension, so ".x" gives ".x-2".
    size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    return folder + "/" + stem + "-" + std::to_string(attempt) + ext;
}

}
