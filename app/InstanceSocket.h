#pragma once
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace app {

// Where the running application listens for URLs opened while it runs: a Unix socket in
// $XDG_RUNTIME_DIR; none when the variable is unset or not absolute.
std::optional<std::string> instanceSocketPath();

// Hands a URL's text to the instance listening at `path`. False when no instance listens there
// or it did not take the text.
bool sendToRunningInstance(const std::string& path, const std::string& text);

// The running instance's side: a socket at the path, readable and writable by the user only, that
// takes one line from each connecting process of the same user (others are turned away with a log
// line) and hands it to `received` on the main run loop. Stops and removes the socket when it goes.
class InstanceListener {
public:
    using Handler = std::function<void(const std::string& text)>;

    InstanceListener() = default;
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    // False, with the reason in error(), when the socket cannot be made, or when another instance
    // already listens at the path.
    bool listen(const std::string& path, Handler received);
    const std::string& error() const { return error_; }

    // The longest line taken; longer ones are dropped.
    static constexpr size_t kMaxLine = 8192;

private:
    void serve();
    void handle(int connection);

    std::string path_;
    std::string error_;
    Handler received_;
    int socket_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace app
