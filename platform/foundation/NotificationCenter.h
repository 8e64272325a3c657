#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace foundation {

struct Notification {
    std::string name;
    // The sender, compared by identity only.
    const void* object = nullptr;
};

// Named broadcasts within the process. An observer is any object, identified by its address, that
// registers a handler per name; posting calls the matching handlers at once, on the posting thread.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // Calls handler for every post of name; with a sender, only for posts whose object is it.
    void addObserver(const void* observer, std::string name, Handler handler, const void* sender = nullptr);
    // Removes the observer's registrations for every name (a post already calling it on another
    // thread finishes that call).
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);

    void post(const std::string& name, const void* object = nullptr);

private:
    struct Registration {
        const void* observer;
        std::string name;
        const void* sender;
        Handler handler;
        bool removed = false; // guarded by lock_
    };

    std::mutex lock_;
    std::vector<std::shared_ptr<Registration>> registrations_;
};

}
