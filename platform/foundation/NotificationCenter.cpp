#include "platform/foundation/NotificationCenter.h"

namespace foundation {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* observer, std::string name, Handler handler, const void* sender)
{
    auto registration = std::make_shared<Registration>(Registration {observer, std::move(name), sender, std::move(handler)});
    std::lock_guard guard(lock_);
    registrations_.push_back(std::move(registration));
}

void NotificationCenter::removeObserver(const void* observer)
{
    std::lock_guard guard(lock_);
    std::erase_if(registrations_, [&](auto& r) {
        if (r->observer != observer)
            return false;
        r->removed = true;
        return true;
    });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name)
{
    std::lock_guard guard(lock_);
    std::erase_if(registrations_, [&](auto& r) {
        if (r->observer != observer || r->name != name)
            return false;
        r->removed = true;
        return true;
    });
}

void NotificationCenter::post(const std::string& name, const void* object)
{
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard guard(lock_);
        for (auto& r : registrations_) {
            if (r->name == name && (!r->sender || r->sender == object))
                matching.push_back(r);
        }
    }
    Notification notification {name, object};
    for (auto& r : matching) {
        // A handler may remove a later observer; that one is skipped.
        {
            std::lock_guard guard(lock_);
            if (r->removed)
                continue;
        }
        r->handler(notification);
    }
}

}
