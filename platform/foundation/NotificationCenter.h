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

class NotificationCenter;

// One registration with a notification centre, held by whoever observes: it ends when the token
// is destroyed or reset, or on remove() (a post already calling the handler on another thread
// finishes that call). A token outliving its centre does nothing. Move-only.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken() { remove(); }

    void remove();
    bool isActive() const;

private:
    friend class NotificationCenter;
    struct Registration;
    struct State;
    ObserverToken(std::weak_ptr<State> state, std::shared_ptr<Registration> registration);

    std::weak_ptr<State> state_;
    std::shared_ptr<Registration> registration_;
};

// Named broadcasts within the process. An observer registers a handler per name and keeps the
// token it gets back; posting calls the matching handlers at once, on the posting thread.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    static NotificationCenter& defaultCenter();

    // Calls handler for every post of name while the token lives; with a sender, only for posts
    // whose object is it.
    [[nodiscard]] ObserverToken addObserver(std::string name, Handler handler, const void* sender = nullptr);

    void post(const std::string& name, const void* object = nullptr);

private:
    std::shared_ptr<ObserverToken::State> state_;
};

}
