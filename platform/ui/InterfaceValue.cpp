/*
 * Converts one JSON value into the type a property setter needs, carrying its file, view and key
 * so that an error can say where it arose. Composite values are split by wrapping each part with
 * the same place and reading it through the scalar readers. Errors found here go through fail,
 * which throws, while a wrong JSON kind surfaces as the JSON library's own exception.
 */
#include "platform/ui/InterfaceValue.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Control.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ViewController.h"

namespace ui {

using nlohmann::json;

InterfaceValue::InterfaceValue(json value, std::string key, std::string file, std::string view, ViewController* owner)
    : value_(std::move(value)), key_(std::move(key)), file_(std::move(file)), view_(std::move(view)), owner_(owner)
{
}

void InterfaceValue::fail(const std::string& message) const
{
    std::string text = "interface file " + file_;
    if (!view_.empty())
        text += ", view " + view_;
    throw InterfaceError(text + ": " + message);
}

InterfaceValue InterfaceValue::with(json value) const { return {std::move(value), key_, file_, view_, owner_}; }

InterfaceValue InterfaceValue::member(const std::string& name, json fallback) const
{
    // The is_object test comes first because operator[] with a name throws on other kinds of
    // value.
    if (value_.is_object() && value_.contains(name))
        return with(value_[name]);
    return with(std::move(fallback));
}

Color InterfaceValue::color() const
{
    const json& j = value_;
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s == "clear")
            return Color::clear();
        if (s == "black")
            return Color::black();
        if (s == "white")
            return Color::white();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            unsigned long v = std::stoul(s.substr(1), nullptr, 16);
            // Six digits carry no alpha, so an opaque byte is appended: "#336699" becomes
            // 0x336699FF, giving 0.2, 0.4, 0.6 and alpha 1.
            if (s.size() == 7)
                v = (v << 8) | 0xFF;
            return Color::rgb(((v >> 24) & 255) / 255.0, ((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0,
                (v & 255) / 255.0);
        }
    } else if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        // Array components are passed on as written, not divided by 255 as the hex digits are; a
        // missing fourth one means opaque.
        return Color::rgb(j[0].get<double>(), j[1].get<double>(), j[2].get<double>(),
            j.size() == 4 ? j[3].get<double>() : 1);
    } else if (j.is_object() && j.contains("white")) {
        return Color::grey(j["white"].get<double>(), j.value("alpha", 1.0));
    }
    fail("property '" + key_ + "' is not a colour (a name, \"#rrggbb\", [r, g, b, a] or {\"white\": w, \"alpha\": a})");
}

Font InterfaceValue::font() const
{
    if (!value_.is_object() || !value_.contains("size"))
        fail("a font is {\"size\": points, \"bold\": true|false}");
    double size = value_["size"].get<double>();
    return value_.value("bold", false) ? Font::boldSystemFontOfSize(size) : Font::systemFontOfSize(size);
}

std::string InterfaceValue::text() const { return foundation::Bundle::main().localizedString(string(), ""); }

std::shared_ptr<const Image> InterfaceValue::image() const
{
    std::string name = string();
    auto img = imageNamed(name);
    if (!img)
        fail("no image named '" + name + "' in the resources");
    return img;
}

unsigned InterfaceValue::flags(const std::string& what,
    std::initializer_list<std::pair<const char*, unsigned>> names) const
{
    unsigned result = 0;
    // An empty list gives 0, and one unknown name fails the whole value.
    for (auto& n : value_)
        result |= with(n).named(what, names);
    return result;
}

void InterfaceValue::perState(const std::function<void(const InterfaceValue&, unsigned)>& set) const
{
    // An object with "white" is a single grey colour, not a map of states, so it goes whole to the
    // normal state.
    if (!value_.is_object() || value_.contains("white")) {
        set(*this, ControlStateNormal);
        return;
    }
    for (auto& [state, v] : value_.items()) {
        // The state's name is wrapped as a value itself so that named can match it and reject an
        // unknown one.
        unsigned s = with(state).named<unsigned>("control state",
            {{"normal", ControlStateNormal}, {"highlighted", ControlStateHighlighted},
                {"selected", ControlStateSelected}, {"disabled", ControlStateDisabled}});
        set(with(v), s);
    }
}

std::shared_ptr<ViewController> InterfaceValue::ownerController() const
{
    if (string() != "owner")
        fail("'" + key_ + "' can only be \"owner\"");
    // weak_from_this yields an empty pointer when no shared_ptr owns the controller, where
    // shared_from_this would throw, so both a null owner and an unshared one reach the same error.
    auto owner = owner_ ? owner_->weak_from_this().lock() : nullptr;
    if (!owner)
        fail("'" + key_ + "' needs a controller held by a std::shared_ptr (made with create())");
    return owner;
}

}  // namespace ui
