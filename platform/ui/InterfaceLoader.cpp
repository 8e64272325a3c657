#include "platform/ui/InterfaceLoader.h"

#include "platform/foundation/Bundle.h"

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Slider.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewController.h"

namespace ui {

using nlohmann::json;

namespace {

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Everything one load needs, so that errors can name the file and the view.
class Builder {
public:
    Builder(std::string file, ViewController& owner) : file_(std::move(file)), owner_(owner) {
        owner_.declareInterface(bindings_);
    }

    std::shared_ptr<View> build(const json& doc) {
        if (!doc.is_object() || !doc.contains("views") || !doc["views"].is_array() || doc["views"].empty())
            fail("", "the file needs a non-empty \"views\" list");
        std::vector<std::shared_ptr<View>> tops;
        for (auto& v : doc["views"]) tops.push_back(makeView(v, nullptr, "views"));
        // Constraints and gestures can name any view, so they come once the whole tree exists.
        for (auto& pending : pendingConstraints_) addConstraint(pending);
        std::shared_ptr<View> root = tops.front();
        if (doc.contains("view")) {
            std::string name = doc["view"].get<std::string>();
            auto it = named_.find(name);
            if (it == named_.end()) fail("", "\"view\" names '" + name + "', which no view has as id or outlet");
            root = it->second;
        }
        return root;
    }

private:
    struct PendingConstraint {
        std::shared_ptr<View> view;
        std::string where;
        json spec;
    };

    [[noreturn]] void fail(const std::string& where, const std::string& message) const {
        std::string text = "interface file " + file_;
        if (!where.empty()) text += ", view " + where;
        throw InterfaceError(text + ": " + message);
    }

    static std::string quoted(const std::string& name) { return "'" + name + "'"; }

    static std::string describe(const json& spec, const std::string& path) {
        if (spec.contains("outlet")) return quoted(spec["outlet"].get<std::string>());
        if (spec.contains("id")) return quoted(spec["id"].get<std::string>());
        return path;
    }

    Color color(const json& j, const std::string& where, const std::string& key) const {
        if (j.is_string()) {
            std::string s = j.get<std::string>();
            if (s == "clear") return Color::clear();
            if (s == "black") return Color::black();
            if (s == "white") return Color::white();
            if (s.size() == 7 || s.size() == 9) {
                if (s[0] == '#') {
                    unsigned long v = std::stoul(s.substr(1), nullptr, 16);
                    if (s.size() == 7) v = (v << 8) | 0xFF;
                    return Color::rgb(((v >> 24) & 255) / 255.0, ((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0,
                                      (v & 255) / 255.0);
                }
            }
        } else if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
            return Color::rgb(j[0].get<double>(), j[1].get<double>(), j[2].get<double>(), j.size() == 4 ? j[3].get<double>() : 1);
        } else if (j.is_object() && j.contains("white")) {
            return Color::grey(j["white"].get<double>(), j.value("alpha", 1.0));
        }
        fail(where, "property '" + key + "' is not a colour (a name, \"#rrggbb\", [r, g, b, a] or {\"white\": w, \"alpha\": a})");
    }

    Font font(const json& j, const std::string& where) const {
        if (!j.is_object() || !j.contains("size")) fail(where, "a font is {\"size\": points, \"bold\": true|false}");
        double size = j["size"].get<double>();
        return j.value("bold", false) ? Font::boldSystemFontOfSize(size) : Font::systemFontOfSize(size);
    }

    // Texts are keys of the main bundle's string table (a key without an entry shows as written).
    static std::string shown(const json& j) { return foundation::Bundle::main().localizedString(j.get<std::string>(), ""); }

    std::shared_ptr<const Image> image(const json& j, const std::string& where) const {
        std::string name = j.get<std::string>();
        auto img = imageNamed(name);
        if (!img) fail(where, "no image named '" + name + "' in the resources");
        return img;
    }

    unsigned controlState(const std::string& s, const std::string& where) const {
        if (s == "normal") return ControlStateNormal;
        if (s == "highlighted") return ControlStateHighlighted;
        if (s == "selected") return ControlStateSelected;
        if (s == "disabled") return ControlStateDisabled;
        fail(where, "unknown control state '" + s + "'");
    }

    // A per-state value: either one value for the normal state or {"normal": v, "highlighted": v}.
    template <class F>
    void perState(const json& j, const std::string& where, F set) const {
        if (j.is_object() && !j.contains("white")) {
            for (auto& [state, v] : j.items()) set(v, controlState(state, where));
        } else {
            set(j, ControlStateNormal);
        }
    }

    static LayoutAttribute attribute(const std::string& s) {
        static const std::map<std::string, LayoutAttribute> names = {
            {"left", LayoutAttribute::Left}, {"right", LayoutAttribute::Right}, {"top", LayoutAttribute::Top},
            {"bottom", LayoutAttribute::Bottom}, {"leading", LayoutAttribute::Leading},
            {"trailing", LayoutAttribute::Trailing}, {"width", LayoutAttribute::Width},
            {"height", LayoutAttribute::Height}, {"centerX", LayoutAttribute::CenterX},
            {"centerY", LayoutAttribute::CenterY}};
        auto it = names.find(s);
        return it == names.end() ? LayoutAttribute::NotAnAttribute : it->second;
    }

    std::shared_ptr<View> create(const json& spec, const std::string& type, const std::string& where) const {
        if (type == "View") return std::make_shared<View>();
        if (type == "Label") return std::make_shared<Label>();
        if (type == "Button") {
            std::string kind = spec.contains("properties") ? spec["properties"].value("buttonType", "custom") : "custom";
            if (kind != "custom" && kind != "system") fail(where, "unknown button type '" + kind + "'");
            return std::make_shared<Button>(Rect{}, kind == "system" ? ButtonType::System : ButtonType::Custom);
        }
        if (type == "ImageView") return std::make_shared<ImageView>();
        if (type == "Slider") return std::make_shared<Slider>();
        if (type == "Switch") return std::make_shared<Switch>();
        if (type == "ScrollView") return std::make_shared<ScrollView>();
        if (type == "TableView") {
            std::string style = spec.contains("properties") ? spec["properties"].value("style", "plain") : "plain";
            if (style != "plain" && style != "grouped") fail(where, "unknown table style '" + style + "'");
            return std::make_shared<TableView>(Rect{}, style == "grouped" ? TableViewStyle::Grouped : TableViewStyle::Plain);
        }
        if (type == "PickerView") return std::make_shared<PickerView>();
        if (type == "ActivityIndicatorView") {
            std::string style = spec.contains("properties") ? spec["properties"].value("style", "white") : "white";
            if (style == "whiteLarge") return std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
            if (style == "gray") return std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
            if (style != "white") fail(where, "unknown activity indicator style '" + style + "'");
            return std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
        }
        fail(where, "unknown view type '" + type + "'");
    }

    void setProperty(View& view, const std::string& key, const json& v, const std::string& where) {
        auto* label = dynamic_cast<Label*>(&view);
        auto* button = dynamic_cast<Button*>(&view);
        auto* imageView = dynamic_cast<ImageView*>(&view);
        auto* slider = dynamic_cast<Slider*>(&view);
        auto* sw = dynamic_cast<Switch*>(&view);
        auto* control = dynamic_cast<Control*>(&view);
        auto* scroll = dynamic_cast<ScrollView*>(&view);
        auto* table = dynamic_cast<TableView*>(&view);
        auto* picker = dynamic_cast<PickerView*>(&view);
        auto* spinner = dynamic_cast<ActivityIndicatorView*>(&view);
        try {
            if (key == "backgroundColor") view.setBackgroundColor(color(v, where, key));
            else if (key == "alpha") view.setAlpha(v.get<double>());
            else if (key == "hidden") view.setHidden(v.get<bool>());
            else if (key == "tag") view.setTag(v.get<long>());
            else if (key == "userInteractionEnabled") view.setUserInteractionEnabled(v.get<bool>());
            else if (key == "clipsToBounds") view.setClipsToBounds(v.get<bool>());
            else if (key == "accessibilityLabel") view.setAccessibilityLabel(v.get<std::string>());
            else if (key == "translatesAutoresizingMaskIntoConstraints") view.setTranslatesAutoresizingMaskIntoConstraints(v.get<bool>());
            else if (key == "autoresizingMask") {
                static const std::map<std::string, unsigned> masks = {
                    {"flexibleLeftMargin", AutoresizingFlexibleLeftMargin}, {"flexibleWidth", AutoresizingFlexibleWidth},
                    {"flexibleRightMargin", AutoresizingFlexibleRightMargin}, {"flexibleTopMargin", AutoresizingFlexibleTopMargin},
                    {"flexibleHeight", AutoresizingFlexibleHeight}, {"flexibleBottomMargin", AutoresizingFlexibleBottomMargin}};
                unsigned m = 0;
                for (auto& n : v) {
                    auto it = masks.find(n.get<std::string>());
                    if (it == masks.end()) fail(where, "unknown autoresizing flag '" + n.get<std::string>() + "'");
                    m |= it->second;
                }
                view.setAutoresizingMask(m);
            }
            else if (key == "enabled" && control) control->setEnabled(v.get<bool>());
            else if (key == "selected" && control) control->setSelected(v.get<bool>());
            else if (key == "text" && label) label->setText(shown(v));
            else if (key == "textColor" && label) label->setTextColor(color(v, where, key));
            else if (key == "font" && label) label->setFont(font(v, where));
            else if (key == "numberOfLines" && label) label->setNumberOfLines(v.get<int>());
            else if (key == "shadowColor" && label) label->setShadowColor(color(v, where, key));
            else if (key == "shadowOffset" && label) label->setShadowOffset({v[0].get<double>(), v[1].get<double>()});
            else if (key == "textAlignment" && label) {
                std::string a = v.get<std::string>();
                if (a == "left") label->setTextAlignment(TextAlignment::Left);
                else if (a == "center") label->setTextAlignment(TextAlignment::Center);
                else if (a == "right") label->setTextAlignment(TextAlignment::Right);
                else fail(where, "unknown text alignment '" + a + "'");
            }
            else if (key == "buttonType" && button) {}  // chosen when the button is made
            else if (key == "title" && button) perState(v, where, [&](const json& t, unsigned s) { button->setTitle(shown(t), s); });
            else if (key == "titleColor" && button) perState(v, where, [&](const json& c, unsigned s) { button->setTitleColor(color(c, where, key), s); });
            else if (key == "image" && button) perState(v, where, [&](const json& i, unsigned s) { button->setImage(image(i, where), s); });
            else if (key == "backgroundImage" && button) perState(v, where, [&](const json& i, unsigned s) { button->setBackgroundImage(image(i, where), s); });
            else if (key == "font" && button) button->setTitleFont(font(v, where));
            else if (key == "tintColor" && button) button->setTintColor(color(v, where, key));
            else if (key == "image" && imageView) imageView->setImage(image(v, where));
            else if (key == "contentMode" && imageView) {
                std::string m = v.get<std::string>();
                if (m == "scaleToFill") imageView->setContentMode(ContentMode::ScaleToFill);
                else if (m == "aspectFit") imageView->setContentMode(ContentMode::ScaleAspectFit);
                else if (m == "aspectFill") imageView->setContentMode(ContentMode::ScaleAspectFill);
                else if (m == "center") imageView->setContentMode(ContentMode::Center);
                else if (m == "left") imageView->setContentMode(ContentMode::Left);
                else fail(where, "unknown content mode '" + m + "'");
            }
            else if (key == "minimumValue" && slider) slider->setMinimumValue(v.get<double>());
            else if (key == "maximumValue" && slider) slider->setMaximumValue(v.get<double>());
            else if (key == "value" && slider) slider->setValue(v.get<double>());
            else if (key == "continuous" && slider) slider->setContinuous(v.get<bool>());
            else if (key == "minimumTrackTintColor" && slider) slider->setMinimumTrackTintColor(color(v, where, key));
            else if (key == "maximumTrackTintColor" && slider) slider->setMaximumTrackTintColor(color(v, where, key));
            else if (key == "thumbTintColor" && slider) slider->setThumbTintColor(color(v, where, key));
            else if (key == "on" && sw) sw->setOn(v.get<bool>());
            else if (key == "onTintColor" && sw) sw->setOnTintColor(color(v, where, key));
            else if (key == "style" && (table || spinner)) {}  // chosen when the view is made
            else if ((key == "dataSource" || key == "delegate") && (scroll || picker)) connectToOwner(view, key, v, where);
            else if (key == "contentSize" && scroll) scroll->setContentSize({v[0].get<double>(), v[1].get<double>()});
            else if (key == "bounces" && scroll) scroll->setBounces(v.get<bool>());
            else if (key == "scrollEnabled" && scroll) scroll->setScrollEnabled(v.get<bool>());
            else if (key == "alwaysBounceVertical" && scroll) scroll->setAlwaysBounceVertical(v.get<bool>());
            else if (key == "alwaysBounceHorizontal" && scroll) scroll->setAlwaysBounceHorizontal(v.get<bool>());
            else if (key == "rowHeight" && table) table->setRowHeight(v.get<double>());
            else if (key == "sectionHeaderHeight" && table) table->setSectionHeaderHeight(v.get<double>());
            else if (key == "separatorColor" && table) table->setSeparatorColor(color(v, where, key));
            else if (key == "separatorStyle" && table) {
                std::string st = v.get<std::string>();
                if (st == "none") table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
                else if (st == "singleLine") table->setSeparatorStyle(TableViewCellSeparatorStyle::SingleLine);
                else fail(where, "unknown separator style '" + st + "'");
            }
            else if (key == "showsSelectionIndicator" && picker) picker->setShowsSelectionIndicator(v.get<bool>());
            else if (key == "textColor" && picker) picker->setTextColor(color(v, where, key));
            else if (key == "hidesWhenStopped" && spinner) spinner->setHidesWhenStopped(v.get<bool>());
            else if (key == "animating" && spinner) { if (v.get<bool>()) spinner->startAnimating(); else spinner->stopAnimating(); }
            else if (key == "color" && spinner) spinner->setColor(color(v, where, key));
            else fail(where, "unknown property '" + key + "'");
        } catch (const json::exception& e) {
            fail(where, "property '" + key + "' has a value of the wrong kind (" + e.what() + ")");
        }
    }

    // "dataSource": "owner" or "delegate": "owner" makes the controller that loads the file the
    // table's, picker's or scroll view's data source or delegate (held weakly).
    void connectToOwner(View& view, const std::string& key, const json& v, const std::string& where) {
        if (v.get<std::string>() != "owner") fail(where, "'" + key + "' can only be \"owner\"");
        auto owner = owner_.weak_from_this().lock();
        if (!owner) fail(where, "'" + key + "' needs a controller made with std::make_shared");
        auto missing = [&](const char* what) { fail(where, "the controller is not a " + std::string(what)); };
        if (auto* table = dynamic_cast<TableView*>(&view)) {
            if (key == "dataSource") {
                auto d = std::dynamic_pointer_cast<TableViewDataSource>(owner);
                if (!d) missing("table view data source");
                table->setDataSource(d);
            } else {
                auto d = std::dynamic_pointer_cast<TableViewDelegate>(owner);
                if (!d) missing("table view delegate");
                table->setDelegate(d);
            }
        } else if (auto* picker = dynamic_cast<PickerView*>(&view)) {
            if (key == "dataSource") {
                auto d = std::dynamic_pointer_cast<PickerViewDataSource>(owner);
                if (!d) missing("picker view data source");
                picker->setDataSource(d);
            } else {
                auto d = std::dynamic_pointer_cast<PickerViewDelegate>(owner);
                if (!d) missing("picker view delegate");
                picker->setDelegate(d);
            }
        } else if (auto* scroll = dynamic_cast<ScrollView*>(&view); scroll && key == "delegate") {
            auto d = std::dynamic_pointer_cast<ScrollViewDelegate>(owner);
            if (!d) missing("scroll view delegate");
            scroll->setDelegate(d);
        } else {
            fail(where, "unknown property '" + key + "'");
        }
    }

    void setLayerProperty(View& view, const std::string& key, const json& v, const std::string& where) {
        Layer& layer = *view.layer();
        try {
            if (key == "cornerRadius") layer.setCornerRadius(v.get<double>());
            else if (key == "borderWidth") layer.setBorderWidth(v.get<double>());
            else if (key == "borderColor") layer.setBorderColor(color(v, where, key));
            else if (key == "masksToBounds") layer.setMasksToBounds(v.get<bool>());
            else if (key == "shadowColor") layer.setShadowColor(color(v, where, key));
            else if (key == "shadowOpacity") layer.setShadowOpacity(v.get<double>());
            else if (key == "shadowRadius") layer.setShadowRadius(v.get<double>());
            else if (key == "shadowOffset") layer.setShadowOffset({v[0].get<double>(), v[1].get<double>()});
            else if (key == "opacity") layer.setOpacity(v.get<double>());
            else if (key == "gradient") {
                auto g = std::make_shared<GradientLayer>();
                std::vector<Color> colors;
                for (auto& c : v.at("colors")) colors.push_back(color(c, where, "gradient"));
                g->setColors(colors);
                if (v.contains("locations")) g->setLocations(v["locations"].get<std::vector<double>>());
                g->setFrame(view.bounds());
                g->setCornerRadius(layer.cornerRadius());
                layer.insertSublayer(g, 0);
            }
            else fail(where, "unknown layer property '" + key + "'");
        } catch (const json::exception& e) {
            fail(where, "layer property '" + key + "' has a value of the wrong kind (" + e.what() + ")");
        }
    }

    const std::function<void(Sender&)>& action(const std::string& name, const std::string& where) const {
        const auto* a = bindings_.actionNamed(name);
        if (!a) fail(where, "unknown action '" + name + "' (the controller declares no such method)");
        return *a;
    }

    // Actions reach the controller only while it lives.
    Action bound(const std::function<void(Sender&)>& method) const {
        std::weak_ptr<ViewController> weak = owner_.weak_from_this();
        bool owned = !weak.expired();
        return [weak, owned, method](Sender& s) {
            if (owned && weak.expired()) return;
            method(s);
        };
    }

    std::shared_ptr<View> makeView(const json& spec, View* parent, const std::string& path) {
        std::string where = describe(spec, path);
        if (!spec.is_object() || !spec.contains("type")) fail(where, "every view needs a \"type\"");
        static const std::set<std::string> known = {"type", "id", "outlet", "outletCollection", "frame", "properties",
                                                    "layer", "actions", "gestures", "constraints", "subviews"};
        for (auto& [k, _] : spec.items())
            if (!known.count(k)) fail(where, "unknown key '" + k + "'");
        auto view = create(spec, spec["type"].get<std::string>(), where);
        if (spec.contains("frame")) {
            const json& f = spec["frame"];
            if (!f.is_array() || f.size() != 4) fail(where, "a frame is [x, y, width, height]");
            view->setFrame(Rect(f[0].get<double>(), f[1].get<double>(), f[2].get<double>(), f[3].get<double>()));
        }
        if (spec.contains("properties"))
            for (auto& [k, v] : spec["properties"].items()) setProperty(*view, k, v, where);
        if (spec.contains("layer"))
            for (auto& [k, v] : spec["layer"].items()) setLayerProperty(*view, k, v, where);
        if (spec.contains("id")) named_[spec["id"].get<std::string>()] = view;
        if (spec.contains("outlet")) {
            std::string name = spec["outlet"].get<std::string>();
            const auto* binder = bindings_.viewOutlet(name);
            if (!binder) fail(where, "unknown outlet '" + name + "' (the controller declares no such outlet)");
            if (!(*binder)(view)) fail(where, "outlet '" + name + "' expects another kind of view than " + spec["type"].get<std::string>());
            view->setOutletName(name);
            named_[name] = view;
        }
        if (spec.contains("outletCollection")) {
            std::string name = spec["outletCollection"].get<std::string>();
            const auto* binder = bindings_.collection(name);
            if (!binder) fail(where, "unknown outlet collection '" + name + "'");
            if (!(*binder)(view)) fail(where, "outlet collection '" + name + "' expects another kind of view");
        }
        if (spec.contains("actions")) {
            auto control = std::dynamic_pointer_cast<Control>(view);
            if (!control) fail(where, "only controls have actions");
            for (auto& a : spec["actions"]) {
                static const std::map<std::string, unsigned> events = {
                    {"touchDown", ControlEventTouchDown}, {"touchUpInside", ControlEventTouchUpInside},
                    {"touchUpOutside", ControlEventTouchUpOutside}, {"touchCancel", ControlEventTouchCancel},
                    {"touchDragInside", ControlEventTouchDragInside}, {"touchDragOutside", ControlEventTouchDragOutside},
                    {"valueChanged", ControlEventValueChanged}};
                std::string event = a.value("event", "");
                auto it = events.find(event);
                if (it == events.end()) fail(where, "unknown control event '" + event + "'");
                control->addTarget(bound(action(a.value("method", ""), where)), it->second);
            }
        }
        if (spec.contains("gestures")) {
            for (auto& g : spec["gestures"]) {
                std::string type = g.value("type", "");
                std::shared_ptr<GestureRecognizer> r;
                if (type == "tap") r = std::make_shared<TapGestureRecognizer>();
                else if (type == "pan") r = std::make_shared<PanGestureRecognizer>();
                else if (type == "swipe") {
                    auto s = std::make_shared<SwipeGestureRecognizer>();
                    unsigned d = 0;
                    for (auto& n : g.value("direction", json::array({"right"}))) {
                        std::string dn = n.get<std::string>();
                        if (dn == "right") d |= SwipeRight;
                        else if (dn == "left") d |= SwipeLeft;
                        else if (dn == "up") d |= SwipeUp;
                        else if (dn == "down") d |= SwipeDown;
                        else fail(where, "unknown swipe direction '" + dn + "'");
                    }
                    s->setDirection(d);
                    r = s;
                } else {
                    fail(where, "unknown gesture type '" + type + "'");
                }
                if (g.contains("action")) r->addTarget(bound(action(g["action"].get<std::string>(), where)));
                if (g.contains("outlet")) {
                    std::string name = g["outlet"].get<std::string>();
                    const auto* binder = bindings_.recognizerOutlet(name);
                    if (!binder) fail(where, "unknown outlet '" + name + "' for a gesture recogniser");
                    if (!(*binder)(r)) fail(where, "outlet '" + name + "' expects another kind of gesture recogniser");
                }
                view->addGestureRecognizer(r);
            }
        }
        if (parent) parent->addSubview(view);
        if (spec.contains("constraints"))
            for (auto& c : spec["constraints"]) pendingConstraints_.push_back({view, where, c});
        if (spec.contains("subviews")) {
            int i = 0;
            for (auto& s : spec["subviews"]) makeView(s, view.get(), where + "/" + std::to_string(i++));
        }
        return view;
    }

    void addConstraint(const PendingConstraint& p) {
        const json& c = p.spec;
        LayoutAttribute first = attribute(c.value("attribute", ""));
        if (first == LayoutAttribute::NotAnAttribute)
            fail(p.where, "constraint with unknown attribute '" + c.value("attribute", "") + "'");
        std::shared_ptr<View> second;
        LayoutAttribute secondAttr = LayoutAttribute::NotAnAttribute;
        if (c.contains("to")) {
            std::string to = c["to"].get<std::string>();
            if (to == "superview") {
                if (!p.view->superview()) fail(p.where, "constraint to the superview of a top-level view");
                second = p.view->superview()->shared_from_this();
            } else {
                auto it = named_.find(to);
                if (it == named_.end()) fail(p.where, "constraint to '" + to + "', which no view has as id or outlet");
                second = it->second;
            }
            secondAttr = attribute(c.value("toAttribute", c.value("attribute", "")));
            if (secondAttr == LayoutAttribute::NotAnAttribute) fail(p.where, "constraint with unknown toAttribute");
        } else if (first != LayoutAttribute::Width && first != LayoutAttribute::Height) {
            fail(p.where, "a constraint without \"to\" can only fix a width or height");
        }
        auto constraint = LayoutConstraint::constraintWithItem(p.view, first, LayoutRelation::Equal, second, secondAttr,
                                                               c.value("multiplier", 1.0), c.value("constant", 0.0));
        p.view->setTranslatesAutoresizingMaskIntoConstraints(false);
        // Size constants live on the view; relations on the nearest common ancestor.
        View* holder = p.view.get();
        if (second) {
            holder = second.get();
            while (holder && !p.view->isDescendantOfView(holder)) holder = holder->superview();
            if (!holder) fail(p.where, "constraint between views of different trees");
        }
        holder->addConstraint(constraint);
        if (c.contains("outlet")) {
            std::string name = c["outlet"].get<std::string>();
            const auto* binder = bindings_.constraintOutlet(name);
            if (!binder) fail(p.where, "unknown outlet '" + name + "' for a layout constraint");
            (*binder)(constraint);
        }
    }

    std::string file_;
    ViewController& owner_;
    InterfaceBindings bindings_;
    std::map<std::string, std::shared_ptr<View>> named_;
    std::vector<PendingConstraint> pendingConstraints_;
};

}  // namespace

std::string InterfaceLoader::pathFor(const std::string& name) {
    std::string folder = resourceFolder() + "/ui/";
    const char* variant = Device::currentDevice().isTablet() ? "~tablet" : "~phone";
    for (const std::string& candidate : {folder + name + variant + ".json", folder + name + ".json"})
        if (fileExists(candidate)) return candidate;
    return {};
}

std::shared_ptr<View> InterfaceLoader::load(const std::string& name, ViewController& owner) {
    std::string path = pathFor(name);
    if (path.empty()) throw InterfaceError("interface file " + name + ".json: not found in " + resourceFolder() + "/ui");
    return loadFile(path, owner);
}

std::shared_ptr<View> InterfaceLoader::loadFile(const std::string& path, ViewController& owner) {
    std::string shortName = path.substr(path.find_last_of('/') + 1);
    std::ifstream in(path);
    if (!in) throw InterfaceError("interface file " + shortName + ": cannot be read");
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::exception& e) {
        throw InterfaceError("interface file " + shortName + ": not valid JSON (" + e.what() + ")");
    }
    Builder builder(shortName, owner);
    return builder.build(doc);
}

}  // namespace ui
