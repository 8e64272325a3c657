/*
 * Maps the names used in an interface file to a controller's members and methods. The controller
 * fills the table through the public calls, and the interface builder, a friend, looks names up
 * and runs what it finds. Each entry hides the member's concrete type behind a function taking a
 * base pointer, and checks that type when the object arrives. Entries for outlets refer to the
 * members themselves, so the controller must outlive the use of the table.
 */
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/InterfaceError.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Sender.h"
#include "platform/ui/View.h"

namespace ui {

// The table a view controller declares of what its interface file may connect: outlets (views,
// layout constraints, gesture recognisers, or collections of views) and actions (methods taking
// the sender, or none).
class InterfaceBindings {
public:
    template <class T>
    void outlet(const std::string& name, std::shared_ptr<T>& strong)
    {
        add<T>(name, [&strong](std::shared_ptr<T> v) { strong = std::move(v); });
    }
    template <class T>
    void outlet(const std::string& name, std::weak_ptr<T>& weak)
    {
        // The member does not keep the view alive; the view tree or another owner must.
        add<T>(name, [&weak](std::shared_ptr<T> v) { weak = v; });
    }
    template <class T>
    void outletCollection(const std::string& name, std::vector<std::shared_ptr<T>>& list)
    {
        static_assert(std::is_base_of_v<View, T>);
        // Each matching view is appended, so the list follows the order in which views are built
        // and is not cleared first.
        collections_[name] = [&list](const std::shared_ptr<View>& v) {
            auto typed = std::dynamic_pointer_cast<T>(v);
            if (!typed)
                return false;
            list.push_back(typed);
            return true;
        };
    }
    // Declaring a name again replaces the earlier method.
    void action(const std::string& name, std::function<void(Sender&)> method) { actions_[name] = std::move(method); }
    void action(const std::string& name, std::function<void()> method)
    {
        // Wrapped to take and ignore the sender, so lookups deal with one signature.
        actions_[name] = [m = std::move(method)](Sender&) { m(); };
    }

private:
    friend class InterfaceBuilder;
    // What the loader looks up. A binder returns false when the object is of the wrong kind.
    using ViewBinder = std::function<bool(const std::shared_ptr<View>&)>;
    using ConstraintBinder = std::function<void(const std::shared_ptr<LayoutConstraint>&)>;
    using RecognizerBinder = std::function<bool(const std::shared_ptr<GestureRecognizer>&)>;
    const ViewBinder* viewOutlet(const std::string& name) const { return find(viewOutlets_, name); }
    const ViewBinder* collection(const std::string& name) const { return find(collections_, name); }
    const ConstraintBinder* constraintOutlet(const std::string& name) const { return find(constraintOutlets_, name); }
    const RecognizerBinder* recognizerOutlet(const std::string& name) const { return find(recognizerOutlets_, name); }
    const std::function<void(Sender&)>* actionNamed(const std::string& name) const { return find(actions_, name); }

    // Returns a pointer into the map, or null for an unknown name. It is good as long as the table
    // lives and the entry is not removed.
    template <class M>
    static const typename M::mapped_type* find(const M& map, const std::string& name)
    {
        auto it = map.find(name);
        return it == map.end() ? nullptr : &it->second;
    }

    template <class T, class F>
    void add(const std::string& name, F set)
    {
        // The outlet's static type picks the map at compile time, so one outlet call serves the
        // three kinds.
        if constexpr (std::is_base_of_v<View, T>) {
            viewOutlets_[name] = [set](const std::shared_ptr<View>& v) {
                // A view of another class leaves the member as it was and returns false, which the
                // loader turns into an error.
                auto typed = std::dynamic_pointer_cast<T>(v);
                if (!typed)
                    return false;
                set(typed);
                return true;
            };
        } else if constexpr (std::is_same_v<T, LayoutConstraint>) {
            // The type is exactly LayoutConstraint, so no cast can fail and the binder returns
            // nothing.
            constraintOutlets_[name] = [set](const std::shared_ptr<LayoutConstraint>& c) { set(c); };
        } else {
            static_assert(std::is_base_of_v<GestureRecognizer, T>, "outlets are views, constraints or recognisers");
            recognizerOutlets_[name] = [set](const std::shared_ptr<GestureRecognizer>& r) {
                auto typed = std::dynamic_pointer_cast<T>(r);
                if (!typed)
                    return false;
                set(typed);
                return true;
            };
        }
    }

    // Kept apart by kind, so a name declared as a view outlet is not found when a gesture or
    // constraint asks for it.
    std::map<std::string, ViewBinder> viewOutlets_;
    std::map<std::string, ViewBinder> collections_;
    std::map<std::string, ConstraintBinder> constraintOutlets_;
    std::map<std::string, RecognizerBinder> recognizerOutlets_;
    std::map<std::string, std::function<void(Sender&)>> actions_;
};

}  // namespace ui
