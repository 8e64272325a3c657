/*
 * Passes a line of text from a newly started process to the one already running, over a Unix
 * stream socket. The sender writes the line and waits for "ok"; the listener serves one connection
 * at a time on its own thread and posts the text to the main run loop. A pipe beside the socket
 * lets the destructor wake that thread, which otherwise waits without a time limit. The thread
 * reads the listener's members without a lock, so they are set before it starts and closed after
 * it has ended.
 */
#include "app/InstanceSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"

namespace app {

namespace {

constexpr const char* kSocketName = "lumarex-fx.socket";
// A peer has this long to send its line and take the answer.
constexpr int kPeerTimeoutMs = 2000;

// The path must fit with its terminating zero: where sun_path has 108 bytes, as on Linux, the
// longest path accepted is 107 bytes.
bool addressFor(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int connectTo(const std::string& path)
{
    sockaddr_un address;
    if (!addressFor(path, address))
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One send may take only part of the text, so the loop goes on from the bytes already sent.
// MSG_NOSIGNAL turns a closed peer into an error result instead of a SIGPIPE that would end the
// process.
bool writeAll(int fd, const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// Reads up to a newline within the time-out; none when the peer sends none, too much or nothing.
std::optional<std::string> readLine(int fd, size_t limit)
{
    std::string line;
    char c;
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kPeerTimeoutMs) <= 0)
            return std::nullopt;
        ssize_t n = recv(fd, &c, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        if (c == '\n')
            return line;
        // The newline is tested first, so a line of exactly `limit` bytes is still taken; one byte
        // more ends the reading.
        if (line.size() >= limit)
            return std::nullopt;
        line.push_back(c);
    }
}

}  // namespace

std::optional<std::string> instanceSocketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return std::nullopt;
    return std::string(runtime) + "/" + kSocketName;
}

bool sendToRunningInstance(const std::string& path, const std::string& text)
{
    // A newline inside the text would end the line early at the listener, and kMaxLine is the
    // limit the listener reads with, so such texts are refused before connecting.
    if (text.find('\n') != std::string::npos || text.size() > InstanceListener::kMaxLine)
        return false;
    int fd = connectTo(path);
    if (fd < 0)
        return false;
    // The "ok" says that the line was read whole, not that the handler has run. A missing answer
    // compares unequal and counts as not taken.
    const bool taken = writeAll(fd, text + "\n") && readLine(fd, 16) == "ok";
    close(fd);
    return taken;
}

InstanceListener::~InstanceListener()
{
    // The thread exists only after a successful listen. It must end before the descriptors are
    // closed, since it polls them.
    if (thread_.joinable()) {
        char stop = 1;
        (void)!write(wake_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {socket_, wake_[0], wake_[1]})
        if (fd >= 0)
            close(fd);
    // socket_ is set only when listen succeeds, so a listener that was refused does not remove the
    // other instance's socket file.
    if (socket_ >= 0)
        unlink(path_.c_str());
}

bool InstanceListener::listen(const std::string& path, Handler received)
{
    sockaddr_un address;
    if (!addressFor(path, address)) {
        error_ = "the socket path is too long: " + path;
        return false;
    }
    // A socket that no instance answers any more is left from one that ended abruptly.
    if (int other = connectTo(path); other >= 0) {
        close(other);
        error_ = "another instance listens at " + path;
        return false;
    }
    // bind fails on a path that exists, so the leftover file goes first. This is reached only when
    // connecting to it has failed.
    unlink(path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = std::string("no socket: ") + std::strerror(errno);
        return false;
    }
    // Made with no access for others from the start, not narrowed afterwards.
    const mode_t previous = umask(0177);
    const int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    // The mask holds for the whole process, so the earlier one returns right after bind. While it
    // is set, 0777 without 0177 leaves 0600.
    umask(previous);
    if (bound != 0 || ::listen(fd, 8) != 0) {
        error_ = "cannot listen at " + path + ": " + std::strerror(bound != 0 ? bindError : errno);
        close(fd);
        return false;
    }
    chmod(path.c_str(), 0600);
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        error_ = std::string("no pipe: ") + std::strerror(errno);
        // The destructor does not clean up here, since socket_ is still -1; the bound socket and
        // its file are removed on the spot.
        close(fd);
        unlink(path.c_str());
        return false;
    }
    socket_ = fd;
    path_ = path;
    received_ = std::move(received);
    thread_ = std::thread([this] { serve(); });
    return true;
}

void InstanceListener::serve()
{
    while (true) {
        pollfd p[2] = {{socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the socket, so that a waiting connection does not delay the stop.
        if (p[1].revents)
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        int connection = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        handle(connection);
        close(connection);
    }
}

void InstanceListener::handle(int connection)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies the peer's user id, so it does not depend on anything the peer sends.
    if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
        foundation::SystemLog::printf("Turned away a process of another user (uid %u) at the instance socket",
            unsigned(peer.uid));
        return;
    }
    auto line = readLine(connection, kMaxLine);
    if (!line) {
        foundation::SystemLog::printf("Dropped a message at the instance socket: no line of at most %zu bytes",
            kMaxLine);
        return;
    }
    // The result is not used: a line read whole is delivered even when the sender has gone before
    // the answer.
    writeAll(connection, "ok\n");
    // The task carries copies of the handler and the text, so it does not need the listener or
    // this connection when it runs.
    foundation::RunLoop::main().post([handler = received_, text = *line] { handler(text); });
}

}  // namespace app
