/*
 * Loads JSON interface files into view trees and checks the result, the bindings to a controller
 * and the error messages. A controller names its file in the constructor; the first call of view()
 * reads that file, builds the views and ties names in it to the members and handlers given in
 * declareInterface. A test writes the files it needs into the fixture's folder, and errorOf turns
 * a failed load into its message. Later tests add view and gesture classes through registration
 * macros and load them by their type names.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceBindings.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TestHarness.h"
#include "platform/ui/ViewController.h"
#include "interface_folder.h"
#include "support/testdata.h"

using namespace ui;

namespace {

// A controller with a few outlets and actions, as a screen declares them.
class Screen : public ViewController {
public:
    explicit Screen(std::string name) : ViewController(std::move(name)) {}
    // The names here must equal the strings in the file, colon included; a name in the file that
    // is not declared here is a load error. The outlets are bound to the members themselves, which
    // the load fills in, so before the load they are empty. The action handlers hold a plain this
    // and must not run once the controller is gone.
    void declareInterface(InterfaceBindings& b) override
    {
        b.outlet("titleLabel", titleLabel);
        b.outlet("goButton", goButton);
        b.outlet("panelHeight", panelHeight);
        b.outlet("pan", pan);
        b.outletCollection("captions", captions);
        b.action("goClicked:", [this](Sender& s) { clicks.push_back(&s); });
        b.action("dragged:", [this] { drags++; });
    }
    // An outlet may be weak, as here, when the view tree is to own the view, or shared as in the
    // members below.
    std::weak_ptr<Label> titleLabel;
    std::shared_ptr<Button> goButton;
    std::shared_ptr<LayoutConstraint> panelHeight;
    std::shared_ptr<PanGestureRecognizer> pan;
    std::vector<std::shared_ptr<Label>> captions;
    std::vector<Sender*> clicks;
    int drags = 0;
};

struct Interfaces : InterfaceFolder {
    // The message of the error that loading NAME gives, or "" when it loads.
    std::string errorOf(const std::string& name)
    {
        // view() sets off the load. Only InterfaceError is caught, so another kind of exception
        // passes through to the caller, which the test of malformed values relies on to tell the
        // two apart.
        auto s = std::make_shared<Screen>(name);
        try {
            s->view();
        } catch (const InterfaceError& e) {
            return e.what();
        }
        return "";
    }
};

// The panel's frame says y 300 and height 100, while its constraints ask for the bottom edge and
// height 139; the test can thus see which of them placed it. The root is written 480 points high
// and grows to the 568 of the test window.
const char* goodFile = R"({"views": [{"type": "View", "frame": [0, 0, 320, 480], "subviews": [
    {"type": "Label", "outlet": "titleLabel", "frame": [10, 10, 200, 30],
     "properties": {"text": "Hello", "textColor": {"white": 0.6}, "font": {"size": 18, "bold": true}}},
    {"type": "Button", "outlet": "goButton", "frame": [10, 50, 100, 44],
     "properties": {"title": {"normal": "Go", "highlighted": "Going"}, "titleColor": "#f8c96d"},
     "actions": [{"event": "touchUpInside", "method": "goClicked:"}]},
    {"type": "Label", "outletCollection": "captions", "frame": [200, 100, 50, 20]},
    {"type": "Label", "outletCollection": "captions", "frame": [100, 100, 50, 20]},
    {"type": "View", "id": "panel", "frame": [0, 300, 320, 100],
     "gestures": [{"type": "pan", "action": "dragged:", "outlet": "pan"}],
     "constraints": [{"attribute": "leading", "to": "superview"}, {"attribute": "trailing", "to": "superview"},
                     {"attribute": "bottom", "to": "superview"},
                     {"attribute": "height", "constant": 139, "outlet": "panelHeight"}]}
]}]})";

}  // namespace

TEST_F(Interfaces, BuildsTheTreeAndBindsOutletsActionsAndConstraints)
{
    write("Screen.json", goodFile);
    TestHarness h;
    auto s = std::make_shared<Screen>("Screen");
    h.setRootViewController(s);
    auto label = s->titleLabel.lock();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Hello");
    EXPECT_EQ(label->textColor(), Color::grey(0.6));
    EXPECT_TRUE(label->font().isBold());
    ASSERT_TRUE(s->goButton);
    EXPECT_EQ(s->goButton->titleForState(ControlStateHighlighted), "Going");
    // #f8c96d is 0xF8 = 248, 0xC9 = 201 and 0x6D = 109, each out of 255.
    EXPECT_EQ(s->goButton->titleColorForState(ControlStateNormal), Color::rgb(248 / 255.0, 201 / 255.0, 109 / 255.0));
    EXPECT_EQ(s->captions.size(), 2u);
    ASSERT_TRUE(s->panelHeight);
    EXPECT_EQ(s->panelHeight->constant(), 139);
    h.tap(*s->goButton);
    ASSERT_EQ(s->clicks.size(), 1u);
    EXPECT_EQ(s->clicks[0], s->goButton.get());
    // The pinned panel sits on the bottom edge at the constraint's height, and follows it.
    auto panel = s->pan->view();
    // 568 - 139 = 429 for the top edge; the leading and trailing constraints give the full width
    // of 320.
    EXPECT_EQ(panel->frame(), Rect(0, 568 - 139, 320, 139));
    s->panelHeight->setConstant(104);
    h.runUntilIdle();
    EXPECT_EQ(panel->frame(), Rect(0, 568 - 104, 320, 104));
    // With the panel's top now at 568 - 104 = 464, the drag at y 500 starts inside it. It gives at
    // least a began and an ended call, hence two or more.
    h.drag({{100, 500}, {200, 500}});
    EXPECT_GE(s->drags, 2);
    EXPECT_EQ(h.findView("titleLabel"), label);
}

TEST_F(Interfaces, MistakesAreClearErrorsNamingTheFileAndTheView)
{
    struct Case {
        const char* what;
        const char* view;
        const char* expected;
    };
    // A view is named in a message by its id or, in the first case, by its outlet. Expected texts
    // are fragments, so wording around them may change without breaking a case.
    std::vector<Case> cases = {
        {"wrong outlet", R"({"type": "Label", "outlet": "titelLabel"})",
            "view 'titelLabel': unknown outlet 'titelLabel'"},
        {"outlet of another kind", R"({"type": "View", "outlet": "goButton"})",
            "outlet 'goButton' expects another kind of view"},
        {"unknown action",
            R"({"type": "Button", "id": "b", "actions": [{"event": "touchUpInside", "method": "gone:"}]})",
            "view 'b': unknown action 'gone:'"},
        {"unknown event", R"({"type": "Button", "id": "b", "actions": [{"event": "tapped", "method": "goClicked:"}]})",
            "unknown control event 'tapped'"},
        {"unknown property", R"({"type": "Label", "id": "l", "properties": {"colour": "white"}})",
            "view 'l': unknown property 'colour'"},
        {"property of another type", R"({"type": "View", "id": "v", "properties": {"text": "x"}})",
            "unknown property 'text'"},
        {"wrong value", R"({"type": "View", "id": "v", "properties": {"alpha": "high"}})",
            "property 'alpha' has a value of the wrong kind"},
        {"bad colour", R"({"type": "View", "id": "v", "properties": {"backgroundColor": "mauve"}})",
            "property 'backgroundColor' is not a colour"},
        {"unknown type", R"({"type": "Canvas", "id": "c"})", "unknown view type 'Canvas'"},
        {"unknown key", R"({"type": "View", "id": "v", "outlets": "x"})", "unknown key 'outlets'"},
        {"constraint to nothing",
            R"({"type": "View", "id": "v", "constraints": [{"attribute": "top", "to": "ghost"}]})",
            "constraint to 'ghost'"},
        {"missing image", R"({"type": "ImageView", "id": "i", "properties": {"image": "no_such_picture"}})",
            "no image named 'no_such_picture'"},
    };
    for (auto& c : cases) {
        // The case's view is set inside a plain root view, so its own mistake is the one that
        // stops the load. The same file name is written again for each case, so the loader must
        // read it afresh and not keep it by name.
        write("Broken.json", std::string(R"({"views": [{"type": "View", "subviews": [)") + c.view + "]}]}");
        std::string message = errorOf("Broken");
        EXPECT_NE(message.find("interface file Broken.json"), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
    }
    write("NotJson.json", "{ views: ");
    EXPECT_NE(errorOf("NotJson").find("not valid JSON"), std::string::npos);
    EXPECT_NE(errorOf("Missing").find("Missing.json: not found"), std::string::npos);
}

// Values of the wrong shape anywhere in a file are InterfaceErrors too, never a crash or another
// exception.
TEST_F(Interfaces, MalformedValuesAreInterfaceErrors)
{
    struct Case {
        const char* what;
        std::string file;
        const char* expected;
    };
    // Wraps a view as the sole child of a root view. The case with a numeric "view" key spells out
    // the whole file, as its fault lies in the outermost object.
    auto inside = [](const std::string& view) {
        return R"({"views": [{"type": "View", "subviews": [)" + view + "]}]}";
    };
    const Case cases[] = {
        {"empty shadow offset", inside(R"({"type": "Label", "id": "l", "properties": {"shadowOffset": []}})"),
            "view 'l'"},
        {"short shadow offset", inside(R"({"type": "Label", "id": "l", "properties": {"shadowOffset": [1]}})"),
            "view 'l'"},
        {"empty layer shadow offset", inside(R"({"type": "View", "id": "v", "layer": {"shadowOffset": []}})"),
            "view 'v'"},
        {"root named by a number", R"({"view": 5, "views": [{"type": "View"}]})", "\"view\""},
        {"id a number", inside(R"({"type": "View", "id": 7})"), "'id'"},
        {"outlet a number", inside(R"({"type": "View", "outlet": 7})"), "'outlet'"},
        {"type a number", inside(R"({"type": 7})"), "'type'"},
        {"colour not hex", inside(R"({"type": "View", "id": "v", "properties": {"backgroundColor": "#zzzzzz"}})"),
            "is not a colour"},
        {"colour half hex", inside(R"({"type": "View", "id": "v", "properties": {"backgroundColor": "#12zz56"}})"),
            "is not a colour"},
        {"colour signed", inside(R"({"type": "View", "id": "v", "properties": {"backgroundColor": "#-12345"}})"),
            "is not a colour"},
        {"properties a number", inside(R"({"type": "View", "id": "v", "properties": 5})"), "'properties'"},
        {"layer a list", inside(R"({"type": "View", "id": "v", "layer": [1]})"), "'layer'"},
        {"frame of text", inside(R"({"type": "View", "id": "v", "frame": ["a", 0, 0, 0]})"), "view 'v'"},
        {"actions a number", inside(R"({"type": "Button", "id": "b", "actions": 5})"), "'actions'"},
        {"an action a number", inside(R"({"type": "Button", "id": "b", "actions": [5]})"), "view 'b'"},
        {"a gesture a string", inside(R"({"type": "View", "id": "v", "gestures": ["tap"]})"), "view 'v'"},
        {"a constraint a number", inside(R"({"type": "View", "id": "v", "constraints": [5]})"), "view 'v'"},
        {"a constraint to a number",
            inside(R"({"type": "View", "id": "v", "constraints": [{"attribute": "top", "to": 3}]})"), "view 'v'"},
        {"subviews an object", inside(R"({"type": "View", "id": "v", "subviews": {"type": "View"}})"), "'subviews'"},
        {"gradient colours a number", inside(R"({"type": "View", "id": "v", "layer": {"gradient": {"colors": 4}}})"),
            "view 'v'"},
    };
    for (auto& c : cases) {
        write("Broken.json", c.file);
        std::string message;
        try {
            // An exception of another type would end the whole test here; catching it marks this
            // case as failed and lets the others run.
            message = errorOf("Broken");
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.what << ": not an InterfaceError: " << e.what();
            continue;
        }
        EXPECT_NE(message.find("interface file Broken.json"), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
    }
}

// Only regular files of sane size and depth are read: a FIFO would block, a link to /dev/zero grow
// without end, and 20,000 nested views overflow the stack.
TEST_F(Interfaces, FilesThatAreNoInterfaceFileAreRefused)
{
    std::string views;
    // The brackets are balanced, 20,000 openings around one innermost view and 20,000 closings, so
    // the text is valid JSON and its depth is the sole reason to refuse it.
    for (int i = 0; i < 20'000; ++i)
        views += R"({"type": "View", "subviews": [)";
    views += R"({"type": "View"})";
    for (int i = 0; i < 20'000; ++i)
        views += "]}";
    write("Deep.json", R"({"views": [)" + views + "]}");
    EXPECT_NE(errorOf("Deep").find("Deep.json: nested deeper than"), std::string::npos) << errorOf("Deep");

    // 5 << 20 is 5,242,880 characters of text in an otherwise proper file, so its size is what
    // gets it refused.
    write("Large.json",
        R"({"views": [{"type": "Label", "properties": {"text": ")" + std::string(5 << 20, 'x') + "\"}}]}");
    EXPECT_NE(errorOf("Large").find("Large.json: cannot be read (larger than"), std::string::npos) << errorOf("Large");

    ASSERT_EQ(::mkfifo((folder + "/ui/Fifo.json").c_str(), 0644), 0);
    EXPECT_NE(errorOf("Fifo").find("Fifo.json: cannot be read (not a regular file)"), std::string::npos)
        << errorOf("Fifo");
    std::filesystem::create_symlink("/dev/zero", folder + "/ui/Zero.json");
    EXPECT_NE(errorOf("Zero").find("Zero.json: cannot be read (not a regular file)"), std::string::npos)
        << errorOf("Zero");
}

TEST_F(Interfaces, PicksThePhoneOrTabletVariant)
{
    // The two files differ in the root's width, 1 or 2, which tells which one was loaded.
    write("Screen.json", R"({"views": [{"type": "View", "frame": [0, 0, 1, 1]}]})");
    write("Screen~tablet.json", R"({"views": [{"type": "View", "frame": [0, 0, 2, 2]}]})");
    {
        // The harness sets the idiom, and the file is chosen when view() loads it, so the harness
        // has to exist first.
        TestHarness phone(UserInterfaceIdiom::Phone);
        EXPECT_EQ(std::make_shared<Screen>("Screen")->view()->frame().width(), 1);
    }
    {
        TestHarness tablet(UserInterfaceIdiom::Pad);
        EXPECT_EQ(std::make_shared<Screen>("Screen")->view()->frame().width(), 2);
    }
    {
        // Neither phone nor tablet counts as a phone.
        TestHarness other(UserInterfaceIdiom::Unspecified);
        EXPECT_EQ(std::make_shared<Screen>("Screen")->view()->frame().width(), 1);
        EXPECT_EQ(other.window()->frame().size, (Size{320, 568}));
    }
}

TEST_F(Interfaces, ActionsDoNotOutliveTheirController)
{
    write("Screen.json", goodFile);
    TestHarness h;
    auto s = std::make_shared<Screen>("Screen");
    // The view tree and the button are held on their own, so they outlive the controller.
    auto view = s->view();
    auto button = s->goButton;
    // Drops the test's last reference to the controller. Its handler captured a plain this and
    // would write to clicks in freed memory, so the button must not call it any more; the test
    // passes by getting through the next line unharmed.
    s.reset();
    button->sendActionsForControlEvents(ControlEventTouchUpInside);  // must not reach the dead controller
    SUCCEED();
}

namespace {

// Views and a gesture the toolkit does not know, registered beside their classes the way a
// screen's own views are.
class Meter : public View {
    // With the constructor protected, objects come from the create() that this macro adds, as in
    // Gauges::create() below.
    UI_CREATABLE(Meter)
public:
    double level = 0;

protected:
    Meter() = default;
};

// The second argument names the base type, whose properties the loader falls back on; the body
// adds those of Meter alone. The class name doubles as the type name in the file.
UI_REGISTER_VIEW(Meter, View)
{
    // number() refuses a value that is not a number, which gives the "wrong kind" error for "full"
    // below.
    type.property("level", [](Meter& m, const InterfaceValue& value) { m.level = value.number(); });
}

class Stepper : public Button {
    UI_CREATABLE(Stepper)
public:
    long step = 1;

protected:
    Stepper() = default;
};

// Based on Button, so a Stepper takes title as well, and through Button's own bases enabled and
// tag.
UI_REGISTER_VIEW(Stepper, Button)
{
    type.property("step", [](Stepper& s, const InterfaceValue& value) { s.step = value.integer(); });
}

class LongPress : public TapGestureRecognizer {
    UI_CREATABLE(LongPress)
public:
    double seconds = 0;

protected:
    LongPress() = default;
};

// A gesture is registered under a type name of its own, here not the class name, and the body
// builds the recogniser from the file's entry.
UI_REGISTER_GESTURE(LongPress, "longPress")
{
    auto press = LongPress::create();
    // 0.5 applies when the file gives no seconds; the test's file gives 2.
    press->seconds = spec.member("seconds", 0.5).number();
    return press;
}

class Gauges : public ViewController {
    UI_CREATABLE(Gauges)
public:
    std::shared_ptr<Meter> meter;
    std::shared_ptr<Stepper> stepper;
    std::shared_ptr<LongPress> press;

protected:
    Gauges() : ViewController("Gauges") {}
    void declareInterface(InterfaceBindings& b) override
    {
        b.outlet("meter", meter);
        b.outlet("stepper", stepper);
        b.outlet("press", press);
    }
};

}  // namespace

TEST_F(Interfaces, RegisteredViewClassesLoadWithTheirOwnAndTheirBasesProperties)
{
    write("Gauges.json", R"({"views": [{"type": "View", "subviews": [
        {"type": "Meter", "outlet": "meter", "frame": [0, 0, 100, 20], "properties": {"level": 0.75, "alpha": 0.5},
         "gestures": [{"type": "longPress", "seconds": 2, "outlet": "press"}]},
        {"type": "Stepper", "outlet": "stepper",
         "properties": {"step": 5, "title": {"normal": "+", "highlighted": "++"}, "enabled": false, "tag": 7}}]}]})");
    auto screen = Gauges::create();
    screen->view();
    ASSERT_TRUE(screen->meter && screen->stepper && screen->press);
    EXPECT_EQ(screen->meter->level, 0.75);
    EXPECT_EQ(screen->meter->alpha(), 0.5);
    EXPECT_EQ(screen->press->seconds, 2);
    EXPECT_EQ(screen->press->view(), screen->meter.get());
    // Its own, its base's, the control's and the view's properties, in that order of lookup.
    EXPECT_EQ(screen->stepper->step, 5);
    EXPECT_EQ(screen->stepper->titleForState(ControlStateHighlighted), "++");
    EXPECT_FALSE(screen->stepper->isEnabled());
    EXPECT_EQ(screen->stepper->tag(), 7);

    struct Case {
        const char* view;
        const char* expected;
    };
    // Lookup goes from a type to its bases and not the other way or sideways: Meter, a View, does
    // not know Button's title, and a plain View does not know Stepper's step.
    for (const Case& c : std::vector<Case>{
             {R"({"type": "Meter", "id": "m", "properties": {"title": "x"}})", "view 'm': unknown property 'title'"},
             {R"({"type": "Meter", "id": "m", "properties": {"level": "full"}})",
                 "property 'level' has a value of the wrong kind"},
             {R"({"type": "View", "id": "v", "properties": {"step": 2}})", "view 'v': unknown property 'step'"},
             {R"({"type": "View", "id": "v", "gestures": [{"type": "hold"}]})", "unknown gesture type 'hold'"},
         }) {
        write("Gauges.json", std::string(R"({"views": [{"type": "View", "subviews": [)") + c.view + "]}]}");
        // Stays empty when the load succeeds, which makes both checks below fail.
        std::string message;
        try {
            Gauges::create()->view();
        } catch (const InterfaceError& e) {
            message = e.what();
        }
        EXPECT_NE(message.find("interface file Gauges.json"), std::string::npos) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.expected << ": " << message;
    }
}
