/*
 * Writes go to a uniquely named temporary file, which is flushed, closed and renamed over the
 * target; a failure on the way unlinks it. Reads take in a regular file up to a byte limit and
 * report the kind and text of a refusal through an optional pointer. What a killed process left
 * behind is swept by a separate call, which tells live temporaries from dead ones by the process
 * id in their names.
 */
#include "platform/foundation/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

namespace {

std::atomic<long long> crashAfter{-1};
std::atomic<unsigned> temporaryCounter{0};

// A temporary file is PATH.tmp-PID-N.
constexpr const char* temporaryInfix = ".tmp-";

// Signal 0 only tests for existence; EPERM means the process exists but belongs to another user.
bool processRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

bool writeAll(int fd, std::string_view bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 counts as failure, or the loop could spin without progress.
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
    std::string temporary =
        path + temporaryInfix + std::to_string(::getpid()) + "-" + std::to_string(++temporaryCounter);
    // O_EXCL fails on a name already in use instead of overwriting that file.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    bool ok;
    // A limit of 10 stops an 11-byte write after 10 bytes but lets a 10-byte write finish.
    if (long long limit = crashAfter; limit >= 0 && static_cast<size_t>(limit) < bytes.size()) {
        writeAll(fd, bytes.substr(0, static_cast<size_t>(limit)));
        ::_exit(3);
    }
    // The data must reach the disk before the rename, or a power cut could leave the target's name
    // on an incomplete file.
    ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // close comes first so that the descriptor is released even when ok is already false.
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

std::optional<std::string> AtomicFile::read(const std::string& path, size_t maxBytes, ReadProblem* problem)
{
    auto refuse = [&](ReadProblem::Kind kind, std::string reason) -> std::optional<std::string> {
        if (problem)
            *problem = {kind, std::move(reason)};
        return std::nullopt;
    };
    // Non-blocking, so that opening a FIFO returns at once; fstat then refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        int error = errno;
        bool missing = error == ENOENT || error == ENOTDIR;
        return refuse(missing ? ReadProblem::Kind::Missing : ReadProblem::Kind::Unreadable, std::strerror(error));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return refuse(ReadProblem::Kind::Unreadable, std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return refuse(ReadProblem::Kind::NotRegular, "not a regular file");
    auto tooLarge = [&] {
        return refuse(ReadProblem::Kind::TooLarge, "larger than " + std::to_string(maxBytes) + " bytes");
    };
    if (static_cast<uint64_t>(status.st_size) > maxBytes)
        return tooLarge();

    // The size is a hint only: the file may grow or shrink while it is read.
    std::string contents;
    contents.reserve(static_cast<size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(ReadProblem::Kind::Unreadable, std::strerror(errno));
        if (n == 0)
            break;
        // contents never exceeds maxBytes, so the subtraction cannot wrap. With a limit of 100000,
        // a first read of 65536 leaves 34464 for the rest.
        if (static_cast<size_t>(n) > maxBytes - contents.size())
            return tooLarge();
        contents.append(buffer, static_cast<size_t>(n));
    }
    return contents;
}

void AtomicFile::removeStaleTemporaries(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path target(path);
    std::string prefix = target.filename().string() + temporaryInfix;
    std::error_code error;
    for (fs::directory_iterator it(target.parent_path().empty() ? "." : target.parent_path(), error), end;
         !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // For "a.json.tmp-412-7" atol reads 412 and stops at the dash; a name with no number there
        // gives 0 and is removed.
        pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + prefix.size()));
        if (pid > 0 && processRuns(pid))
            continue;
        std::error_code ignored;
        fs::remove(it->path(), ignored);
    }
}

}
