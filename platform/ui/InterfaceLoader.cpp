/*
 * Turns a JSON interface file into a view tree connected to its controller. The loader picks the
 * file for the device, limits its size and nesting, parses it and hands it to a builder that lives
 * for that one load. The builder first asks the controller for its bindings, then makes the views
 * from the top down, setting properties, outlets, actions and gestures on the way. Constraints are
 * queued and added at the end, since they may name views that come later in the file. Mistakes
 * surface as an InterfaceError that names the file.
 */
#include "platform/ui/InterfaceLoader.h"

#include <sys/stat.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Control.h"
#include "platform/ui/Device.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/InterfaceValue.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ViewController.h"

namespace ui {

using nlohmann::json;

namespace {

bool fileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// An interface file is a few kilobytes; a larger one is a mistake, not a screen.
constexpr size_t maxFileBytes = 4 << 20;

}  // namespace

// Everything one load needs, so that errors can name the file and the view.
class InterfaceBuilder {
public:
    InterfaceBuilder(std::string file, ViewController& owner) : file_(std::move(file)), owner_(owner)
    {
        // The table must be filled before build, which looks up outlets and actions while it makes
        // the views.
        owner_.declareInterface(bindings_);
    }

    std::shared_ptr<View> build(const json& doc)
    {
        if (!doc.is_object() || !doc.contains("views") || !doc["views"].is_array() || doc["views"].empty())
            fail("", "the file needs a non-empty \"views\" list");
        // Keeps the top-level views alive during the build. Just one root is returned, so another
        // top-level view lives on after that only if something else holds it, such as a strong
        // outlet.
        std::vector<std::shared_ptr<View>> tops;
        for (auto& v : doc["views"])
            tops.push_back(makeView(v, nullptr, "views"));
        // Constraints and gestures can name any view, so they come once the whole tree exists.
        for (auto& pending : pendingConstraints_)
            addConstraint(pending);
        // Without a "view" key the first entry of "views" is the root.
        std::shared_ptr<View> root = tops.front();
        if (doc.contains("view")) {
            if (!doc["view"].is_string())
                fail("", "\"view\" names a view by its id or outlet, a string");
            std::string name = doc["view"].get<std::string>();
            // Ids and outlet names share this map, so either can name the root, and so can a view
            // further down the tree.
            auto it = named_.find(name);
            if (it == named_.end())
                fail("", "\"view\" names '" + name + "', which no view has as id or outlet");
            root = it->second;
        }
        return root;
    }

private:
    // A constraint waiting for the tree to be complete, with the view it was written under and
    // that view's name for errors.
    struct PendingConstraint {
        std::shared_ptr<View> view;
        std::string where;
        json spec;
    };

    // Errors go through InterfaceValue so that they carry the file and view like errors in single
    // values. Callers use pointers right after a failed check, so this must not return.
    [[noreturn]] void fail(const std::string& where, const std::string& message) const
    {
        value(json(), "", where).fail(message);
    }

    InterfaceValue value(const json& v, const std::string& key, const std::string& where) const
    {
        return InterfaceValue(v, key, file_, where, &owner_);
    }

    static std::string quoted(const std::string& name) { return "'" + name + "'"; }

    // Names a view in errors by its outlet, else its id, else its place in the file. The second
    // child of an unnamed top-level view is views/1, and the first child of one called header is
    // 'header'/0.
    static std::string describe(const json& spec, const std::string& path)
    {
        for (const char* name : {"outlet", "id"})
            if (spec.is_object() && spec.contains(name) && spec[name].is_string())
                return quoted(spec[name].get<std::string>());
        return path;
    }

    // The keys of a view and the kind of JSON value each must be.
    void checkKinds(const json& spec, const std::string& where) const
    {
        // The list is complete: a key not in it is an error, so a misspelt one such as "subview"
        // stops the load and is not silently skipped.
        static const std::map<std::string, json::value_t> kinds = {{"type", json::value_t::string},
            {"id", json::value_t::string}, {"outlet", json::value_t::string},
            {"outletCollection", json::value_t::string}, {"frame", json::value_t::array},
            {"properties", json::value_t::object}, {"layer", json::value_t::object}, {"actions", json::value_t::array},
            {"gestures", json::value_t::array}, {"constraints", json::value_t::array},
            {"subviews", json::value_t::array}};
        for (auto& [k, v] : spec.items()) {
            auto kind = kinds.find(k);
            if (kind == kinds.end())
                fail(where, "unknown key '" + k + "'");
            // Kinds are compared exactly, so a null value is refused too.
            if (v.type() != kind->second)
                fail(where,
                    "'" + k + "' must be " +
                        (kind->second == json::value_t::string         ? "a string"
                                : kind->second == json::value_t::array ? "a list"
                                                                       : "an object"));
        }
    }

    static LayoutAttribute attribute(const std::string& s)
    {
        static const std::map<std::string, LayoutAttribute> names = {{"left", LayoutAttribute::Left},
            {"right", LayoutAttribute::Right}, {"top", LayoutAttribute::Top}, {"bottom", LayoutAttribute::Bottom},
            {"leading", LayoutAttribute::Leading}, {"trailing", LayoutAttribute::Trailing},
            {"width", LayoutAttribute::Width}, {"height", LayoutAttribute::Height},
            {"centerX", LayoutAttribute::CenterX}, {"centerY", LayoutAttribute::CenterY}};
        // An unknown name becomes NotAnAttribute, which the callers report with the constraint at
        // hand.
        auto it = names.find(s);
        return it == names.end() ? LayoutAttribute::NotAnAttribute : it->second;
    }

    std::shared_ptr<View> create(const json& spec, const std::string& type, const std::string& where) const
    {
        // The factory sees the properties too, for types that need some of them at creation. An
        // absent key becomes an empty object, so the factory gets an object in either case.
        json properties = spec.contains("properties") ? spec["properties"] : json::object();
        std::shared_ptr<View> view;
        try {
            view = InterfaceRegistry::shared().makeView(type, value(properties, "", where));
        } catch (const json::exception& e) {
            fail(where, "a property read to make the " + type + " has a value of the wrong kind (" + e.what() + ")");
        }
        // The registry answers an unknown type with null.
        if (!view)
            fail(where, "unknown view type '" + type + "'");
        return view;
    }

    void setProperty(View& view, const std::string& type, const std::string& key, const json& v,
        const std::string& where)
    {
        // Properties are looked up by the view's type as written in the file. Keys the factory has
        // already read come through here as well, so they must be registered too.
        const auto* set = InterfaceRegistry::shared().property(type, key);
        if (!set)
            fail(where, "unknown property '" + key + "'");
        try {
            (*set)(view, value(v, key, where));
        } catch (const json::exception& e) {
            fail(where, "property '" + key + "' has a value of the wrong kind (" + e.what() + ")");
        }
    }

    void setLayerProperty(View& view, const std::string& key, const json& v, const std::string& where)
    {
        Layer& layer = *view.layer();
        InterfaceValue val = value(v, key, where);
        try {
            if (key == "cornerRadius")
                layer.setCornerRadius(val.number());
            else if (key == "borderWidth")
                layer.setBorderWidth(val.number());
            else if (key == "borderColor")
                layer.setBorderColor(val.color());
            else if (key == "masksToBounds")
                layer.setMasksToBounds(val.boolean());
            else if (key == "shadowColor")
                layer.setShadowColor(val.color());
            else if (key == "shadowOpacity")
                layer.setShadowOpacity(val.number());
            else if (key == "shadowRadius")
                layer.setShadowRadius(val.number());
            else if (key == "shadowOffset")
                layer.setShadowOffset(val.size());
            else if (key == "opacity")
                layer.setOpacity(val.number());
            else if (key == "gradient") {
                // The gradient is a sublayer of its own and takes the bounds the view has now,
                // which is why makeCheckedView sets the frame first. The mask makes it follow
                // later size changes.
                auto g = std::make_shared<GradientLayer>();
                std::vector<Color> colors;
                for (auto& c : v.at("colors"))
                    colors.push_back(val.with(c).color());
                g->setColors(colors);
                // Locations are optional; without them the gradient layer keeps its own default.
                if (v.contains("locations"))
                    g->setLocations(v["locations"].get<std::vector<double>>());
                g->setFrame(view.bounds());
                g->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
                // The loop over a JSON object goes in alphabetical key order, so cornerRadius has
                // been applied by the time gradient is reached, whatever their order in the file.
                g->setCornerRadius(layer.cornerRadius());
                // Index 0 puts the gradient behind the other sublayers.
                layer.insertSublayer(g, 0);
            } else
                fail(where, "unknown layer property '" + key + "'");
        } catch (const json::exception& e) {
            fail(where, "layer property '" + key + "' has a value of the wrong kind (" + e.what() + ")");
        }
    }

    const std::function<void(Sender&)>& action(const std::string& name, const std::string& where) const
    {
        const auto* a = bindings_.actionNamed(name);
        if (!a)
            fail(where, "unknown action '" + name + "' (the controller declares no such method)");
        return *a;
    }

    // Actions reach the controller only while it lives.
    Action bound(const std::function<void(Sender&)>& method) const
    {
        // The weak pointer is already expired here when no shared_ptr owns the controller. The
        // flag records that, so the action still runs for such a controller and is dropped just
        // for one that was shared and has since gone.
        std::weak_ptr<ViewController> weak = owner_.weak_from_this();
        bool owned = !weak.expired();
        // The method is captured by copy, because the table it comes from is destroyed with the
        // builder.
        return [weak, owned, method](Sender& s) {
            if (owned && weak.expired())
                return;
            method(s);
        };
    }

    void addActions(View& view, const json& actions, const std::string& where)
    {
        // Control events exist on Control alone, so an "actions" list on a plain view is an error
        // even when it is empty.
        auto* control = dynamic_cast<Control*>(&view);
        if (!control)
            fail(where, "only controls have actions");
        for (auto& a : actions) {
            // A missing event reads as an empty name and must pass the lookup like one written
            // out. An entry that is no object makes value() throw, and makeView turns that into an
            // InterfaceError.
            std::string event = a.value("event", "");
            auto e = controlEventNamed(event);
            if (!e)
                fail(where, "unknown control event '" + event + "'");
            control->addTarget(bound(action(a.value("method", ""), where)), *e);
        }
    }

    void addGestures(View& view, const json& gestures, const std::string& where)
    {
        for (auto& g : gestures) {
            std::string type = g.value("type", "");
            // Checked first, so makeGesture is called with known types only.
            if (!InterfaceRegistry::shared().hasGesture(type))
                fail(where, "unknown gesture type '" + type + "'");
            auto r = InterfaceRegistry::shared().makeGesture(type, value(g, "gestures", where));
            // The action is optional: a recogniser may be connected through its outlet alone, or
            // through both.
            if (g.contains("action"))
                r->addTarget(bound(action(g["action"].get<std::string>(), where)));
            if (g.contains("outlet")) {
                std::string name = g["outlet"].get<std::string>();
                const auto* binder = bindings_.recognizerOutlet(name);
                if (!binder)
                    fail(where, "unknown outlet '" + name + "' for a gesture recogniser");
                // The binder sets the controller's member and refuses a recogniser of another
                // class.
                if (!(*binder)(r))
                    fail(where, "outlet '" + name + "' expects another kind of gesture recogniser");
            }
            view.addGestureRecognizer(r);
        }
    }

    // Makes one view with all its descendants; parent is null for a top-level view. Works with
    // makeCheckedView in mutual recursion, one round per level of the file.
    std::shared_ptr<View> makeView(const json& spec, View* parent, const std::string& path)
    {
        std::string where = describe(spec, path);
        if (!spec.is_object() || !spec.contains("type"))
            fail(where, "every view needs a \"type\"");
        // Runs before the view is made, so the steps after it can rely on the kind of each key's
        // value and have only the contents left to check.
        checkKinds(spec, where);
        try {
            // Catches just JSON errors. A fail deeper in the tree throws InterfaceError, which
            // passes through untouched, so the message keeps the name of the innermost view.
            return makeCheckedView(spec, parent, where);
        } catch (const json::exception& e) {
            fail(where, std::string("a value of the wrong kind (") + e.what() + ")");
        }
    }

    std::shared_ptr<View> makeCheckedView(const json& spec, View* parent, const std::string& where)
    {
        std::string type = spec["type"].get<std::string>();
        // The order from here on matters: the frame comes before the layer, which may copy the
        // bounds, and the view joins its parent before its own subviews are made.
        auto view = create(spec, type, where);
        if (spec.contains("frame")) {
            const json& f = spec["frame"];
            if (!f.is_array() || f.size() != 4)
                fail(where, "a frame is [x, y, width, height]");
            // An element that is no number makes get throw, which makeView reports for this view.
            view->setFrame(Rect(f[0].get<double>(), f[1].get<double>(), f[2].get<double>(), f[3].get<double>()));
        }
        if (spec.contains("properties"))
            for (auto& [k, v] : spec["properties"].items())
                setProperty(*view, type, k, v, where);
        if (spec.contains("layer"))
            for (auto& [k, v] : spec["layer"].items())
                setLayerProperty(*view, k, v, where);
        // Names are shared by the whole file, and a later view with the same id or outlet takes
        // the name over.
        if (spec.contains("id"))
            named_[spec["id"].get<std::string>()] = view;
        if (spec.contains("outlet")) {
            std::string name = spec["outlet"].get<std::string>();
            const auto* binder = bindings_.viewOutlet(name);
            if (!binder)
                fail(where, "unknown outlet '" + name + "' (the controller declares no such outlet)");
            // Sets the controller's member at once, while the rest of the tree is still to be
            // made.
            if (!(*binder)(view))
                fail(where, "outlet '" + name + "' expects another kind of view than " + type);
            view->setOutletName(name);
            // An outlet name also serves as an id, so constraints can refer to the view without a
            // separate one.
            named_[name] = view;
        }
        if (spec.contains("outletCollection")) {
            std::string name = spec["outletCollection"].get<std::string>();
            const auto* binder = bindings_.collection(name);
            if (!binder)
                fail(where, "unknown outlet collection '" + name + "'");
            if (!(*binder)(view))
                fail(where, "outlet collection '" + name + "' expects another kind of view");
        }
        if (spec.contains("actions"))
            addActions(*view, spec["actions"], where);
        if (spec.contains("gestures"))
            addGestures(*view, spec["gestures"], where);
        if (parent)
            parent->addSubview(view);
        // Queued, not added: the view named by "to" may be a later sibling that does not exist
        // yet.
        if (spec.contains("constraints"))
            for (auto& c : spec["constraints"])
                pendingConstraints_.push_back({view, where, c});
        if (spec.contains("subviews")) {
            int i = 0;
            // The result is not needed, because each child adds itself to the parent passed in.
            // The index in the path counts from 0.
            for (auto& s : spec["subviews"])
                makeView(s, view.get(), where + "/" + std::to_string(i++));
        }
        return view;
    }

    void addConstraint(const PendingConstraint& p)
    {
        try {
            addCheckedConstraint(p);
        } catch (const json::exception& e) {
            fail(p.where, std::string("a constraint with a value of the wrong kind (") + e.what() + ")");
        }
    }

    void addCheckedConstraint(const PendingConstraint& p)
    {
        const json& c = p.spec;
        // A missing attribute ends in the same error as an unknown one.
        LayoutAttribute first = attribute(c.value("attribute", ""));
        if (first == LayoutAttribute::NotAnAttribute)
            fail(p.where, "constraint with unknown attribute '" + c.value("attribute", "") + "'");
        // Stays null for a constraint without "to", which is how the code below tells a fixed size
        // from a relation.
        std::shared_ptr<View> second;
        LayoutAttribute secondAttr = LayoutAttribute::NotAnAttribute;
        if (c.contains("to")) {
            std::string to = c["to"].get<std::string>();
            // This word is tested before the names, so a view with the id superview cannot be
            // reached from a constraint.
            if (to == "superview") {
                if (!p.view->superview())
                    fail(p.where, "constraint to the superview of a top-level view");
                // superview() gives a plain pointer, while the constraint takes a shared one.
                second = p.view->superview()->shared_from_this();
            } else {
                auto it = named_.find(to);
                if (it == named_.end())
                    fail(p.where, "constraint to '" + to + "', which no view has as id or outlet");
                second = it->second;
            }
            // The other side defaults to the same attribute: "attribute": "left" with "to":
            // "superview" ties left to left.
            secondAttr = attribute(c.value("toAttribute", c.value("attribute", "")));
            if (secondAttr == LayoutAttribute::NotAnAttribute)
                fail(p.where, "constraint with unknown toAttribute");
        } else if (first != LayoutAttribute::Width && first != LayoutAttribute::Height) {
            fail(p.where, "a constraint without \"to\" can only fix a width or height");
        }
        // The relation is equality in each case; left out, the multiplier is 1 and the constant 0.
        auto constraint = LayoutConstraint::constraintWithItem(p.view, first, LayoutRelation::Equal, second, secondAttr,
            c.value("multiplier", 1.0), c.value("constant", 0.0));
        // Otherwise the view's frame and resizing mask would be turned into constraints that
        // compete with the ones from the file. The view at the other end is left as it is.
        p.view->setTranslatesAutoresizingMaskIntoConstraints(false);
        // Size constants live on the view; relations on the nearest common ancestor.
        View* holder = p.view.get();
        if (second) {
            // Climbs from the second view until it meets an ancestor of the first. For two
            // siblings the second does not contain the first, so the climb stops one step up, at
            // their parent. Running out of superviews means the views sit under different
            // top-level views.
            holder = second.get();
            while (holder && !p.view->isDescendantOfView(holder))
                holder = holder->superview();
            if (!holder)
                fail(p.where, "constraint between views of different trees");
        }
        holder->addConstraint(constraint);
        // Bound after the constraint is in place, so the controller can change it later through
        // its member.
        if (c.contains("outlet")) {
            std::string name = c["outlet"].get<std::string>();
            const auto* binder = bindings_.constraintOutlet(name);
            if (!binder)
                fail(p.where, "unknown outlet '" + name + "' for a layout constraint");
            (*binder)(constraint);
        }
    }

    std::string file_;
    // Held by reference: the controller must outlive the load.
    ViewController& owner_;
    InterfaceBindings bindings_;
    // Views by id and by outlet name, filled while the tree is built and read by the constraints
    // and the "view" key.
    std::map<std::string, std::shared_ptr<View>> named_;
    // In file order, a view's own constraints before those of its subviews.
    std::vector<PendingConstraint> pendingConstraints_;
};

std::string InterfaceLoader::pathFor(const std::string& name)
{
    std::string folder = resourceFolder() + "/ui/";
    const char* variant = Device::currentDevice().isTablet() ? "~tablet" : "~phone";
    // The variant for the device wins over the common file. For Home on a tablet, Home~tablet.json
    // is tried and then Home.json; a phone variant is not considered there. An empty result means
    // that neither exists.
    for (const std::string& candidate : {folder + name + variant + ".json", folder + name + ".json"})
        if (fileExists(candidate))
            return candidate;
    return {};
}

std::shared_ptr<View> InterfaceLoader::load(const std::string& name, ViewController& owner)
{
    // Looked up anew on each load, so nothing is cached between calls.
    std::string path = pathFor(name);
    if (path.empty())
        throw InterfaceError("interface file " + name + ".json: not found in " + resourceFolder() + "/ui");
    return loadFile(path, owner);
}

std::shared_ptr<View> InterfaceLoader::loadFile(const std::string& path, ViewController& owner)
{
    // Errors show the bare file name. A path without a slash is kept whole, because npos + 1 wraps
    // round to 0.
    std::string shortName = path.substr(path.find_last_of('/') + 1);
    foundation::AtomicFile::ReadProblem problem;
    // An empty result covers a file over the size limit as well as one that cannot be opened, and
    // the reason goes into the message.
    auto text = foundation::AtomicFile::read(path, maxFileBytes, &problem);
    if (!text)
        throw InterfaceError("interface file " + shortName + ": cannot be read (" + problem.reason + ")");
    // The views are built by recursion, one level per nesting.
    if (foundation::jsonNestingDepth(*text) > foundation::maxJsonDepth)
        throw InterfaceError("interface file " + shortName + ": nested deeper than " +
            std::to_string(foundation::maxJsonDepth) + " levels");
    // Parsed only once the nesting depth has been measured on the raw text, so a file that is too
    // deep never becomes a document.
    json doc;
    try {
        doc = json::parse(*text);
    } catch (const json::exception& e) {
        throw InterfaceError("interface file " + shortName + ": not valid JSON (" + e.what() + ")");
    }
    // The builder's names and queued constraints end with this call; the tree, the outlets and the
    // bound actions remain.
    InterfaceBuilder builder(shortName, owner);
    return builder.build(doc);
}

}  // namespace ui
