#pragma once
#include <sys/types.h>

#include <string>

// An Xvfb of the test's own on a display it picks itself; stopped when the object goes. The
// display is empty when no server could be started.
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
