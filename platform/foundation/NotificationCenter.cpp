/*
 * Keeps registrations in one locked list, owned by the centre and reached weakly by its tokens.
 * Adding appends to the list, a token's removal marks and erases its entry, and posting copies the
 * matches under the lock, then calls them in registration order without it. Handlers can therefore
 * post, add or remove observers themselves.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace foundation {

struct ObserverToken::Registration {
    std::string name;
    const void* sender;
    NotificationCenter::Handler handler;
    bool removed = false;  // guarded by State::lock
};

// Shared by the centre and its tokens, so that a token can tell whether its centre still exists.
struct ObserverToken::State {
    std::mutex lock;
    std::vector<std::shared_ptr<Registration>> registrations;
};

ObserverToken::ObserverToken(std::weak_ptr<State> state, std::shared_ptr<Registration> registration)
    : state_(std::move(state)), registration_(std::move(registration))
{
}

ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : state_(std::move(other.state_)), registration_(std::move(other.registration_))
{
}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept
{
    // Without this test, assigning a token to itself would end its registration.
    if (this != &other) {
        remove();
        state_ = std::move(other.state_);
        registration_ = std::move(other.registration_);
    }
    return *this;
}

void ObserverToken::remove()
{
    auto registration = std::move(registration_);
    registration_.reset();
    auto state = state_.lock();
    state_.reset();
    if (!registration || !state)
        return;
    // Locals are destroyed in reverse order: the lock is released before state can free it, and
    // before the handler and whatever it captured may be destroyed.
    std::lock_guard guard(state->lock);
    // post may already hold a copy of this entry, which erasing does not reach; the flag makes it
    // skip the call.
    registration->removed = true;
    std::erase(state->registrations, registration);
}

bool ObserverToken::isActive() const
{
    auto state = state_.lock();
    if (!registration_ || !state)
        return false;
    std::lock_guard guard(state->lock);
    return !registration_->removed;
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<ObserverToken::State>()) {}

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

ObserverToken NotificationCenter::addObserver(std::string name, Handler handler, const void* sender)
{
    auto registration = std::make_shared<ObserverToken::Registration>(
        ObserverToken::Registration{std::move(name), sender, std::move(handler)});
    std::lock_guard guard(state_->lock);
    state_->registrations.push_back(registration);
    return ObserverToken(state_, registration);
}

void NotificationCenter::post(const std::string& name, const void* object)
{
    // Shared pointers keep a handler alive while it runs, even if it removes itself. Observers
    // added meanwhile miss this post.
    std::vector<std::shared_ptr<ObserverToken::Registration>> matching;
    {
        std::lock_guard guard(state_->lock);
        for (auto& r : state_->registrations) {
            if (r->name == name && (!r->sender || r->sender == object))
                matching.push_back(r);
        }
    }
    Notification notification{name, object};
    for (auto& r : matching) {
        // A handler may remove a later observer; that one is skipped.
        {
            std::lock_guard guard(state_->lock);
            if (r->removed)
                continue;
        }
        r->handler(notification);
    }
}

}
