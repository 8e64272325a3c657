/*
 * Holds the tables that turn type names from interface files into factories and property setters.
 * Registrations fill them through the one shared instance. A view lookup goes from name to C++
 * type to class entry, and an unregistered name comes back as null, so the caller decides how to
 * report it.
 */
#include "platform/ui/InterfaceRegistry.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace ui {

InterfaceRegistry& InterfaceRegistry::shared()
{
    // Made on first use, so registrations in any file's static initialisers find it.
    static InterfaceRegistry registry;
    return registry;
}

InterfaceRegistry::ViewClass& InterfaceRegistry::classFor(std::type_index type, std::type_index base,
    const std::string& name)
{
    // An existing entry keeps its properties. The returned reference survives later registrations,
    // since std::map nodes do not move.
    ViewClass& c = classes_[type];
    c.base = base;
    // type_index has no default constructor, so operator[] would not compile here.
    if (!name.empty())
        names_.insert_or_assign(name, type);
    return c;
}

bool InterfaceRegistry::addGesture(const std::string& name, GestureFactory make)
{
    gestures_[name] = std::move(make);
    return true;
}

std::shared_ptr<View> InterfaceRegistry::makeView(const std::string& type, const InterfaceValue& properties) const
{
    auto it = names_.find(type);
    if (it == names_.end())
        return nullptr;
    return classes_.at(it->second).make(properties);
}

const InterfaceRegistry::PropertySetter* InterfaceRegistry::property(const std::string& type,
    const std::string& key) const
{
    auto name = names_.find(type);
    if (name == names_.end())
        return nullptr;
    // The class itself, then its bases; bases are looked up now, so registration order is free.
    for (auto c = classes_.find(name->second); c != classes_.end(); c = classes_.find(c->second.base)) {
        auto p = c->second.properties.find(key);
        if (p != c->second.properties.end())
            return &p->second;
    }
    // The walk ends at a base without an entry, such as the void base addView gives a root class.
    return nullptr;
}

std::shared_ptr<GestureRecognizer> InterfaceRegistry::makeGesture(const std::string& type,
    const InterfaceValue& spec) const
{
    auto it = gestures_.find(type);
    return it == gestures_.end() ? nullptr : it->second(spec);
}

}  // namespace ui
