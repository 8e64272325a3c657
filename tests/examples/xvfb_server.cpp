/*
 * Starts a private X server as a child process, learns its display number through a pipe and stops
 * it in the destructor; a separate helper waits for other children with a time limit.
 */
#include "xvfb_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

XvfbServer::XvfbServer()
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1280x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
        _exit(127);
    }
    // With this copy of the write end open, read would never see the end when the server dies.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    // Xvfb writes the display number once it is ready (nothing when it cannot start).
    char buffer[32] = {};
    ssize_t n = 0, got;
    // Reads on until the newline, since the number may come in pieces; "99\n" becomes ":99".
    while (n < 31 && (got = read(fds[0], buffer + n, 31 - n)) > 0) {
        n += got;
        if (buffer[n - 1] == '\n')
            break;
    }
    close(fds[0]);
    if (n > 0 && buffer[0] >= '0' && buffer[0] <= '9')
        display_ = std::string(":").append(buffer, strcspn(buffer, "\n"));
}

XvfbServer::~XvfbServer()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Reaps the server, so no zombie stays behind.
        waitpid(pid_, nullptr, 0);
    }
}

int wait_for_child(pid_t child, int seconds)
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Death by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
