#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>

#include "platform/ui/Creatable.h"
#include "platform/ui/InterfaceValue.h"

namespace ui {

class GestureRecognizer;
class View;

template <class T>
class ViewRegistration;

// The view types and gesture types that interface files may name. Each class registers itself in
// its own .cpp file, so a new view (a screen's custom view) needs no change to the loader:
//
//     UI_REGISTER_VIEW(LooksStripView, ScrollView) {
//         type.property("thumbnailSize", [](LooksStripView& v, const InterfaceValue& value) {
//             v.setThumbnailSize(value.number());
//         });
//     }
//
// A view takes the properties of its own class and of every registered base, the nearest first.
// UI_REGISTER_VIEW_PROPERTIES registers properties of a class that files cannot name as a type
// (Control). Write the registration in the class's namespace, in a file that is linked: a static
// library drops an object file that nothing names, so a class only a file names belongs in a
// library linked whole (as platform_ui is) or is named by the program (an outlet's type will do).
//
//     UI_REGISTER_GESTURE(TapGestureRecognizer, "tap") { return TapGestureRecognizer::create(); }
//
// A gesture's body gets the gesture's entry of the file as `spec`.
class InterfaceRegistry {
public:
    using ViewFactory = std::function<std::shared_ptr<View>(const InterfaceValue& properties)>;
    using PropertySetter = std::function<void(View&, const InterfaceValue& value)>;
    using GestureFactory = std::function<std::shared_ptr<GestureRecognizer>(const InterfaceValue& spec)>;

    static InterfaceRegistry& shared();

    // `name` empty: properties only. The root class names itself as its base.
    template <Creatable T, class Base>
    bool addView(const char* name, void (*describe)(ViewRegistration<T>&));
    bool addGesture(const std::string& name, GestureFactory make);

    // The view of a registered type made from its "properties" (an object, possibly empty), or
    // null when no class registered the name.
    std::shared_ptr<View> makeView(const std::string& type, const InterfaceValue& properties) const;
    // The setter of a property of a registered type (or of its bases), or null.
    const PropertySetter* property(const std::string& type, const std::string& key) const;
    std::shared_ptr<GestureRecognizer> makeGesture(const std::string& type, const InterfaceValue& spec) const;
    bool hasGesture(const std::string& type) const { return gestures_.count(type) != 0; }

private:
    template <class T>
    friend class ViewRegistration;

    struct ViewClass {
        std::type_index base = typeid(void);
        ViewFactory make;
        std::map<std::string, PropertySetter> properties;
    };
    ViewClass& classFor(std::type_index type, std::type_index base, const std::string& name);

    std::map<std::type_index, ViewClass> classes_;
    std::map<std::string, std::type_index> names_;
    std::map<std::string, GestureFactory> gestures_;
};

// What a registration body fills in for the class T, through the name `type`.
template <class T>
class ViewRegistration {
public:
    // A property that files may set on a T and on its subclasses.
    void property(const std::string& name, std::function<void(T&, const InterfaceValue&)> set)
    {
        class_.properties[name] = [set = std::move(set)](View& view, const InterfaceValue& value) {
            set(static_cast<T&>(view), value);
        };
    }
    // A property read when the view is made (see make); setting it afterwards does nothing.
    void constructionProperty(const std::string& name)
    {
        class_.properties[name] = [](View&, const InterfaceValue&) {};
    }
    // How the view is made from its "properties"; by default T::create().
    void make(std::function<std::shared_ptr<T>(const InterfaceValue& properties)> make)
    {
        class_.make = [make = std::move(make)](const InterfaceValue& p) -> std::shared_ptr<View> { return make(p); };
    }

private:
    friend class InterfaceRegistry;
    explicit ViewRegistration(InterfaceRegistry::ViewClass& c) : class_(c) {}
    InterfaceRegistry::ViewClass& class_;
};

template <Creatable T, class Base>
bool InterfaceRegistry::addView(const char* name, void (*describe)(ViewRegistration<T>&))
{
    static_assert(std::is_base_of_v<View, T> && std::is_base_of_v<Base, T>, "a view class registers with its base");
    std::type_index base = std::is_same_v<T, Base> ? std::type_index(typeid(void)) : std::type_index(typeid(Base));
    ViewClass& c = classFor(typeid(T), base, name);
    if (*name)
        c.make = [](const InterfaceValue&) -> std::shared_ptr<View> { return T::create(); };
    ViewRegistration<T> registration(c);
    describe(registration);
    return true;
}

}  // namespace ui

#define UI_REGISTER_VIEW_AS_(Class, Base, name)                                                                        \
    static void uiDescribe##Class(::ui::ViewRegistration<Class>& type);                                                \
    [[maybe_unused]] static const bool uiRegistered##Class =                                                           \
        ::ui::InterfaceRegistry::shared().addView<Class, Base>(name, uiDescribe##Class);                               \
    static void uiDescribe##Class([[maybe_unused]] ::ui::ViewRegistration<Class>& type)

#define UI_REGISTER_VIEW(Class, Base) UI_REGISTER_VIEW_AS_(Class, Base, #Class)
#define UI_REGISTER_VIEW_PROPERTIES(Class, Base) UI_REGISTER_VIEW_AS_(Class, Base, "")

#define UI_REGISTER_GESTURE(Class, name)                                                                               \
    static std::shared_ptr<::ui::GestureRecognizer> uiMake##Class(const ::ui::InterfaceValue& spec);                   \
    [[maybe_unused]] static const bool uiRegistered##Class =                                                           \
        ::ui::InterfaceRegistry::shared().addGesture(name, uiMake##Class);                                             \
    static std::shared_ptr<::ui::GestureRecognizer> uiMake##Class([[maybe_unused]] const ::ui::InterfaceValue& spec)
