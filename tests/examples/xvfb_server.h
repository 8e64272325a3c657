#pragma once
#include <sys/types.h>

#include <string>

// An Xvfb of the test's own on a display it picks itself; stopped when the object goes. The
// display is empty when no server could be started.
// Waits for a child process for at most `seconds`; kills it when it takes longer. Returns its
// exit code, or -1 when it was killed or did not exit normally.
int wait_for_child(pid_t child, int seconds);

class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};
