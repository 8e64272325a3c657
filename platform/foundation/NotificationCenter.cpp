#include "platform/foundation/NotificationCenter.h"

namespace foundation {

NotificationCenter& NotificationCenter::default_center()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::add_observer(const void* observer, std::string name, Handler handler, const void* sender)
{
    auto registration = std::make_shared<Registration>(Registration {observer, std::move(name), sender, std::move(handler)});
    std::lock_guard guard(m_lock);
    m_registrations.push_back(std::move(registration));
}

void NotificationCenter::remove_observer(const void* observer)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_registrations, [&](auto& r) {
        if (r->observer != observer)
            return false;
        r->removed = true;
        return true;
    });
}

void NotificationCenter::remove_observer(const void* observer, const std::string& name)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_registrations, [&](auto& r) {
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
        std::lock_guard guard(m_lock);
        for (auto& r : m_registrations) {
            if (r->name == name && (!r->sender || r->sender == object))
                matching.push_back(r);
        }
    }
    Notification notification {name, object};
    for (auto& r : matching) {
        // A handler may remove a later observer; that one is skipped.
        {
            std::lock_guard guard(m_lock);
            if (r->removed)
                continue;
        }
        r->handler(notification);
    }
}

}
