#pragma once
#include <functional>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsTypes.h"
#include "platform/ui/InterfaceError.h"
#include "platform/ui/ViewController.h"

namespace ui {

// One value of an interface file with where it stands (the file, the view, the key), read the way
// every interface file writes colours, fonts, images, flags and per-state values. A mistake
// throws an InterfaceError that names the file, the view and the key; a value of the wrong JSON
// kind throws nlohmann::json's exception, which the loader reports as a value of the wrong kind.
class InterfaceValue {
public:
    InterfaceValue(nlohmann::json value, std::string key, std::string file, std::string view, ViewController* owner);

    const nlohmann::json& raw() const { return value_; }
    const std::string& key() const { return key_; }

    std::string string() const { return value_.get<std::string>(); }
    // A text shown to the user: the value is its key in the main bundle's string table (a key
    // without an entry shows as written).
    std::string text() const;
    double number() const { return value_.get<double>(); }
    long integer() const { return value_.get<long>(); }
    bool boolean() const { return value_.get<bool>(); }
    // [width, height].
    Size size() const { return {value_.at(0).get<double>(), value_.at(1).get<double>()}; }
    // A name, "#rrggbb", "#rrggbbaa", [r, g, b, a] or {"white": w, "alpha": a}.
    Color color() const;
    // {"size": points, "bold": true|false}.
    Font font() const;
    // The name of an image in the resources.
    std::shared_ptr<const Image> image() const;
    // One of a set of names, e.g. named("text alignment", {{"left", TextAlignment::Left}, ...}).
    template <class T>
    T named(const std::string& what, std::initializer_list<std::pair<const char*, T>> names) const
    {
        std::string name = string();
        for (auto& [n, v] : names)
            if (name == n)
                return v;
        fail("unknown " + what + " '" + name + "'");
    }
    // A list of names whose values are or'ed together.
    unsigned flags(const std::string& what, std::initializer_list<std::pair<const char*, unsigned>> names) const;
    // A per-state value: one value for the normal state, or {"normal": v, "highlighted": v,
    // "selected": v, "disabled": v}.
    void perState(const std::function<void(const InterfaceValue& value, unsigned state)>& set) const;

    // A member of an object value, or `fallback` when the value is not an object or lacks it.
    InterfaceValue member(const std::string& name, nlohmann::json fallback) const;
    // The same place with another value, e.g. each colour of a gradient.
    InterfaceValue with(nlohmann::json value) const;

    // "owner": the controller that loads the file, as the delegate or data source kind D
    // (`what` names D in the error when the controller is not one).
    template <class D>
    std::shared_ptr<D> owner(const std::string& what) const
    {
        auto d = std::dynamic_pointer_cast<D>(ownerController());
        if (!d)
            fail("the controller is not a " + what);
        return d;
    }

    [[noreturn]] void fail(const std::string& message) const;

private:
    std::shared_ptr<ViewController> ownerController() const;

    nlohmann::json value_;
    std::string key_;
    std::string file_;
    std::string view_;
    ViewController* owner_;
};

}  // namespace ui
