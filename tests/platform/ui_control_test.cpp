/*
 * Drives controls with simulated touches and compares the events they send, in order, with the
 * expected list. The fixture hosts a root view in the harness and can attach a recorder to a
 * control, which appends a line of text for each event to one shared list. Tests add their
 * controls to the root, start recording, touch, and then check the list together with the
 * control's state. The image view test at the end needs no harness, as it only asks for computed
 * rectangles.
 */
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TestHarness.h"
#include "platform/ui/ViewController.h"

using namespace ui;

namespace {

struct Fixture : ::testing::Test {
    TestHarness h;
    std::shared_ptr<ViewController> controller = ViewController::create();
    std::vector<std::string> events;
    void SetUp() override { h.setRootViewController(controller); }
    View& root() { return *controller->view(); }
    // Registers one target for each of five event kinds. The control is held by reference, so it
    // must outlive any event it sends. A sender other than the control itself is marked in the
    // text, which makes the comparison fail.
    void record(Control& c, const std::string& name)
    {
        auto add = [&](unsigned e, std::string what) {
            // The text is copied into the target because the parameter is gone by the time an
            // event arrives.
            c.addTarget([this, what, &c](Sender& s) { events.push_back(what + (&s == &c ? "" : " (wrong sender)")); },
                e);
        };
        add(ControlEventTouchDown, name + " touchDown");
        add(ControlEventTouchUpInside, name + " touchUpInside");
        add(ControlEventTouchUpOutside, name + " touchUpOutside");
        add(ControlEventValueChanged, name + " valueChanged");
        add(ControlEventTouchCancel, name + " touchCancel");
    }
};

}  // namespace

TEST_F(Fixture, ButtonSendsTouchDownThenTouchUpInsideToItsTargets)
{
    auto a = Button::create(Rect(10, 10, 100, 40));
    auto b = Button::create(Rect(10, 100, 100, 40));
    root().addSubview(a);
    root().addSubview(b);
    record(*a, "a");
    // The second button is never touched; recording it would show events that went to the wrong
    // control.
    record(*b, "b");
    h.touchDown(TestHarness::centerOf(*a));
    EXPECT_TRUE(a->isHighlighted());
    h.touchUp(TestHarness::centerOf(*a));
    EXPECT_FALSE(a->isHighlighted());
    EXPECT_EQ(events, (std::vector<std::string>{"a touchDown", "a touchUpInside"}));
}

TEST_F(Fixture, LiftingOutsideTheButtonIsTouchUpOutside)
{
    auto a = Button::create(Rect(10, 10, 100, 40));
    root().addSubview(a);
    record(*a, "a");
    // The button covers x 10 to 110 and y 10 to 50, so the lift at (200, 300) is well outside.
    h.drag({TestHarness::centerOf(*a), {200, 300}});
    EXPECT_EQ(events, (std::vector<std::string>{"a touchDown", "a touchUpOutside"}));
    EXPECT_FALSE(a->isHighlighted());
}

TEST_F(Fixture, DisabledButtonSendsNothing)
{
    auto a = Button::create(Rect(10, 10, 100, 40));
    root().addSubview(a);
    record(*a, "a");
    a->setEnabled(false);
    h.tap(*a);
    // Not even the touch down is reported.
    EXPECT_TRUE(events.empty());
}

TEST_F(Fixture, ButtonInsideATappableViewKeepsTheTap)
{
    auto holder = View::create(Rect(0, 0, 300, 300));
    int taps = 0;
    holder->addGestureRecognizer(TapGestureRecognizer::create([&](Sender&) { taps++; }));
    auto a = Button::create(Rect(10, 10, 100, 40));
    holder->addSubview(a);
    root().addSubview(holder);
    record(*a, "a");
    h.tap(*a);
    EXPECT_EQ(events, (std::vector<std::string>{"a touchDown", "a touchUpInside"}));
    // The button takes the touch, so the recogniser of the view around it must not count it as
    // well.
    EXPECT_EQ(taps, 0);
    // This point is in the holder but off the button. It proves that the recogniser works, so the
    // zero above is meaningful.
    h.tap(Point{200, 200});
    EXPECT_EQ(taps, 1);
}

TEST_F(Fixture, ButtonStateValuesFallBackToNormal)
{
    auto b = Button::create(Rect(0, 0, 10, 10));
    b->setTitle("Go", ControlStateNormal);
    b->setTitle("Going", ControlStateHighlighted);
    b->setTitleColor(Color::grey(0.6), ControlStateNormal);
    b->setTitleColor(Color::white(), ControlStateSelected);
    EXPECT_EQ(b->currentTitle(), "Go");
    b->setHighlighted(true);
    EXPECT_EQ(b->currentTitle(), "Going");
    b->setHighlighted(false);
    b->setSelected(true);
    // No title was set for the selected state, so the normal one is used.
    EXPECT_EQ(b->currentTitle(), "Go");
    EXPECT_EQ(b->currentTitleColor(), Color::white());
    b->setHighlighted(true);  // selected and highlighted: the highlighted title, the selected colour
    EXPECT_EQ(b->currentTitle(), "Going");
    EXPECT_EQ(b->currentTitleColor(), Color::white());
    b->setEnabled(false);
    b->setHighlighted(false);
    b->setSelected(false);
    // No colour was set for the disabled state either, so this gives the normal grey.
    EXPECT_EQ(b->titleColorForState(ControlStateDisabled), Color::grey(0.6));
}

TEST_F(Fixture, SliderTracksTheThumbAndReportsContinuously)
{
    auto s = Slider::create(Rect(20, 100, 228, 40));
    s->setMinimumValue(0);
    s->setMaximumValue(100);
    s->setValue(50);
    root().addSubview(s);
    std::vector<double> values;
    s->addTarget([&](Sender& sender) { values.push_back(sender.as<Slider>()->value()); }, ControlEventValueChanged);
    record(*s, "s");
    Rect b = s->bounds();
    Rect track = s->trackRectForBounds(b);
    // The track is centred in the height: (40 - 4) / 2 = 18. The thumb likewise sits at (40 - 28)
    // / 2 = 6.
    EXPECT_EQ(track, Rect(0, 18, 228, 4));
    Rect thumb = s->thumbRectForBounds(b, track, 50);
    EXPECT_EQ(thumb, Rect(100, 6, 28, 28));  // (228 - 28) / 2
    Point start = TestHarness::pointIn(*s, {thumb.midX(), thumb.midY()});
    // 50 points right of the thumb's centre on a 200-point travel is 25 more.
    h.drag({start, {start.x + 50, start.y}}, 0.2, 5);
    // Five moves of 10 points, each worth 5, give 55, 60, 65, 70 and 75. Touching the thumb
    // without moving it reports no value.
    ASSERT_EQ(values.size(), 5u);
    EXPECT_DOUBLE_EQ(values.front(), 55);
    EXPECT_DOUBLE_EQ(values.back(), 75);
    EXPECT_DOUBLE_EQ(s->value(), 75);
    EXPECT_EQ(events.front(), "s touchDown");
    EXPECT_EQ(events.back(), "s touchUpInside");
    // Far past the end the value stops at the maximum.
    values.clear();
    // The thumb has moved to x = 150, so its place is worked out again; a drag has to begin on the
    // thumb to have an effect.
    thumb = s->thumbRectForBounds(b, track, s->value());
    start = TestHarness::pointIn(*s, {thumb.midX(), thumb.midY()});
    // 400 points would be worth 200 more, giving 275, but the value is held at 100.
    h.drag({start, {start.x + 400, start.y}}, 0.1, 2);
    EXPECT_DOUBLE_EQ(s->value(), 100);
}

TEST_F(Fixture, SliderIgnoresATouchAwayFromTheThumbAndClampsSetValue)
{
    auto s = Slider::create(Rect(20, 100, 228, 40));
    root().addSubview(s);
    s->setValue(0.2);
    record(*s, "s");
    // At 0.2 the thumb spans x 40 to 68, so a touch at 200 misses it, and moving to 150 does not
    // pick it up.
    h.drag({TestHarness::pointIn(*s, {200, 20}), TestHarness::pointIn(*s, {150, 20})});
    EXPECT_DOUBLE_EQ(s->value(), 0.2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "s valueChanged"), 0);
    // No range was set here, so the limits are the defaults, 0 and 1.
    s->setValue(7);
    EXPECT_DOUBLE_EQ(s->value(), 1);
    s->setValue(-7);
    EXPECT_DOUBLE_EQ(s->value(), 0);
}

TEST_F(Fixture, SwitchFlipsOnTap)
{
    auto sw = Switch::create(Rect(10, 10, 0, 0));
    root().addSubview(sw);
    record(*sw, "sw");
    // The switch has a fixed size and ignores the zero size it was created with.
    EXPECT_EQ(sw->frame().size, (Size{51, 31}));
    h.tap(*sw);
    EXPECT_TRUE(sw->isOn());
    // The value changes on release, after the touch down and just before the touch up is reported.
    EXPECT_EQ(events, (std::vector<std::string>{"sw touchDown", "sw valueChanged", "sw touchUpInside"}));
}

TEST(UiImageView, ContentModesPlaceTheImage)
{
    std::vector<uint8_t> px(40 * 20 * 4, 255);
    // A row takes 40 x 4 = 160 bytes.
    auto img = Image::create({40, 20, 160, gfx::PhotoBitmapInfo}, px);
    auto v = ImageView::create(Rect(0, 0, 100, 100));
    v->setImage(img);
    v->setContentMode(ContentMode::ScaleToFill);
    EXPECT_EQ(v->imageRect(), Rect(0, 0, 100, 100));
    v->setContentMode(ContentMode::ScaleAspectFit);
    // Fitting uses the smaller scale, 100 / 40 = 2.5, which gives 100 x 50 and leaves (100 - 50) /
    // 2 = 25 above.
    EXPECT_EQ(v->imageRect(), Rect(0, 25, 100, 50));
    v->setContentMode(ContentMode::Center);
    // Unscaled and centred: (100 - 40) / 2 = 30 across and (100 - 20) / 2 = 40 down.
    EXPECT_EQ(v->imageRect(), Rect(30, 40, 40, 20));
    v->setContentMode(ContentMode::Left);
    EXPECT_EQ(v->imageRect(), Rect(0, 40, 40, 20));
    v->setContentMode(ContentMode::ScaleAspectFill);
    // Filling uses the larger scale, 100 / 20 = 5, which gives 200 x 100. The extra width hangs
    // over equally, so x is negative.
    EXPECT_EQ(v->imageRect(), Rect(-50, 0, 200, 100));
}
