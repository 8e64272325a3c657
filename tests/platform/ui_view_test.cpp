/*
 * Builds small trees of views and layers, changes one or more properties and checks the resulting
 * geometry, hit targets, ordering and drawn pixels against exact numbers. Frames are given in the
 * superview's coordinates, so most expected values are sums of nested origins. Autoresizing
 * results are read straight after the parent's frame changes, while constraint results are read
 * after an explicit layout pass. The drawing test goes through a harness and samples pixels from
 * the screen. No test shares state with another, since each builds its own views.
 */
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TestHarness.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

using namespace ui;

namespace {

// root (0,0 320x480) > panel (20,40 200x100) > child (10,10 50x50); overlay over the panel's right.
struct Tree {
    // The numbers matter to the tests below. In root coordinates the child covers x 30 to 80 and y
    // 50 to 100, and the overlay covers x 120 to 220 and y 40 to 140, which is the right half of
    // the panel and clear of the child.
    std::shared_ptr<View> root = View::create(Rect(0, 0, 320, 480));
    std::shared_ptr<View> panel = View::create(Rect(20, 40, 200, 100));
    std::shared_ptr<View> child = View::create(Rect(10, 10, 50, 50));
    std::shared_ptr<View> overlay = View::create(Rect(120, 40, 100, 100));
    Tree()
    {
        root->addSubview(panel);
        panel->addSubview(child);
        // Added after the panel so that it lies in front; the overlap cases in the hit test depend
        // on this order.
        root->addSubview(overlay);
    }
};

}  // namespace

TEST(UiView, ConvertsPointsAndRectsBetweenViews)
{
    Tree t;
    // The child's origin in the root is (20+10, 40+10) = (30, 50), so (5, 5) lands on (35, 55).
    Point p = t.child->convertPoint({5, 5}, t.root.get());
    EXPECT_EQ(p, (Point{35, 55}));
    EXPECT_EQ(t.root->convertPoint({35, 55}, t.child.get()), (Point{5, 5}));
    // Neither view contains the other, so the conversion passes through their shared root: (30,
    // 50) less the overlay's origin (120, 40) gives (-90, 10). Points outside the target are not
    // clamped.
    EXPECT_EQ(t.child->convertPoint({0, 0}, t.overlay.get()), (Point{-90, 10}));
    EXPECT_EQ(t.overlay->convertPointFromView({0, 0}, t.child.get()), (Point{-90, 10}));
    EXPECT_EQ(t.child->convertRect(Rect(1, 2, 3, 4), t.root.get()), Rect(31, 52, 3, 4));
    // A shifted bounds origin moves what the view shows.
    t.panel->setBounds(Rect(5, 0, 200, 100));
    // The bounds origin is subtracted on the way up: x is 20 + 10 - 5 = 25, while y stays 50.
    EXPECT_EQ(t.child->convertPoint({0, 0}, t.root.get()), (Point{25, 50}));
}

TEST(UiView, HitTestingSkipsHiddenTransparentAndInertViews)
{
    struct Case {
        const char* name;
        std::function<void(Tree&)> change;
        Point point;
        const char* expected;  // "child", "panel", "overlay", "root"
    };
    // Point (35, 55) is inside the child. Point (150, 60) is in both panel and overlay but not in
    // the child, so switching the overlay off reveals the panel. In the case with the moved child,
    // it spans x 210 to 260 in the root while the panel ends at 220, so x = 225 is within the
    // child's frame but outside its parent.
    std::vector<Case> cases = {
        {"deepest view wins", [](Tree&) {}, {35, 55}, "child"},
        {"front sibling wins where views overlap", [](Tree&) {}, {150, 60}, "overlay"},
        {"hidden view takes nothing", [](Tree& t) { t.overlay->setHidden(true); }, {150, 60}, "panel"},
        {"transparent view takes nothing", [](Tree& t) { t.overlay->setAlpha(0); }, {150, 60}, "panel"},
        {"non-interactive view takes nothing", [](Tree& t) { t.overlay->setUserInteractionEnabled(false); }, {150, 60},
            "panel"},
        {"non-interactive parent hides its children", [](Tree& t) { t.panel->setUserInteractionEnabled(false); },
            {35, 55}, "root"},
        {"outside the parent a child is not hit", [](Tree& t) { t.child->setFrame(Rect(190, 10, 50, 50)); }, {225, 60},
            "root"},
        {"a half-transparent view is still hit", [](Tree& t) { t.overlay->setAlpha(0.5); }, {150, 60}, "overlay"},
    };
    for (auto& c : cases) {
        // A fresh tree for each case, so that one case's change cannot leak into the next.
        Tree t;
        c.change(t);
        // Built from this case's tree, as the pointers differ each time. A name missing from the
        // map would look up as a null pointer.
        std::map<std::string, View*> names = {{"child", t.child.get()}, {"panel", t.panel.get()},
            {"overlay", t.overlay.get()}, {"root", t.root.get()}};
        EXPECT_EQ(t.root->hitTest(c.point), names[c.expected]) << c.name;
    }
}

TEST(UiView, DisabledControlLetsTouchesThroughToItsSuperview)
{
    Tree t;
    auto button = Button::create(Rect(0, 0, 40, 40));
    t.child->addSubview(button);
    EXPECT_EQ(t.root->hitTest({35, 55}), button.get());
    button->setEnabled(false);
    EXPECT_EQ(t.root->hitTest({35, 55}), t.child.get());
}

TEST(UiView, SubviewOrderAndRemoval)
{
    Tree t;
    EXPECT_EQ(t.child->superview(), t.panel.get());
    t.root->addSubview(t.child);  // moves it
    EXPECT_TRUE(t.panel->subviews().empty());
    EXPECT_EQ(t.root->subviews().back(), t.child);
    // The child is already a subview here, so this reorders it and must not list it twice; the
    // count of 2 after its removal checks that.
    t.root->insertSubview(t.child, 0);
    EXPECT_EQ(t.root->subviews().front(), t.child);
    t.child->removeFromSuperview();
    EXPECT_EQ(t.child->superview(), nullptr);
    EXPECT_EQ(t.root->subviews().size(), 2u);
    t.overlay->setTag(7);
    EXPECT_EQ(t.root->viewWithTag(7), t.overlay.get());
}

TEST(UiView, AutoresizingFollowsTheSuperviewsSize)
{
    auto parent = View::create(Rect(0, 0, 300, 200));
    auto stretch = View::create(Rect(10, 10, 280, 50));
    stretch->setAutoresizingMask(AutoresizingFlexibleWidth);
    auto corner = View::create(Rect(250, 150, 40, 40));
    corner->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleTopMargin);
    auto fixed = View::create(Rect(5, 5, 10, 10));
    parent->addSubview(stretch);
    parent->addSubview(corner);
    parent->addSubview(fixed);
    // The parent grows by 100 both ways. The flexible width takes it all (280 to 380), the
    // flexible left and top margins push the corner view from (250, 150) to (350, 250), and a view
    // without a mask keeps its frame.
    parent->setFrame(Rect(0, 0, 400, 300));
    EXPECT_EQ(stretch->frame(), Rect(10, 10, 380, 50));
    EXPECT_EQ(corner->frame(), Rect(350, 250, 40, 40));
    EXPECT_EQ(fixed->frame(), Rect(5, 5, 10, 10));
}

TEST(UiView, SublayersFollowTheirViewsSizeByTheirMasks)
{
    auto view = View::create(Rect(0, 0, 300, 70));
    auto fill = std::make_shared<GradientLayer>();
    fill->setFrame(view->bounds());
    fill->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    auto inner = std::make_shared<Layer>();
    inner->setFrame(Rect(10, 10, 280, 50));
    inner->setAutoresizingMask(AutoresizingFlexibleWidth);
    fill->addSublayer(inner);
    auto badge = std::make_shared<Layer>();
    badge->setFrame(Rect(5, 5, 20, 20));
    view->layer()->addSublayer(fill);
    view->layer()->addSublayer(badge);
    // The width grows by 268, so the inner layer goes from 280 to 548. Its height stays 50 because
    // only its width is flexible.
    view->setFrame(Rect(0, 0, 568, 100));
    EXPECT_EQ(fill->frame(), Rect(0, 0, 568, 100));
    // A sublayer's own sublayers follow it in turn; one without a mask stays.
    EXPECT_EQ(inner->frame(), Rect(10, 10, 548, 50));
    EXPECT_EQ(badge->frame(), Rect(5, 5, 20, 20));
}

TEST(UiView, PinnedEdgesAndHeightConstraintsFollowAResize)
{
    auto host = View::create(Rect(0, 0, 320, 480));
    auto panel = View::create(Rect(0, 0, 10, 10));
    auto slider = View::create(Rect(0, 0, 10, 30));
    host->addSubview(panel);
    panel->addSubview(slider);
    using A = LayoutAttribute;
    // Makes the rule a.aa = b.ba * 1 + c, so a negative constant on a trailing or bottom edge
    // moves the view inwards.
    auto pin = [](auto a, A aa, auto b, A ba, double c) {
        return LayoutConstraint::constraintWithItem(a, aa, LayoutRelation::Equal, b, ba, 1, c);
    };
    // The panel: full width, bottom edge on the host's, a height kept in an outlet.
    auto height = LayoutConstraint::constraintWithItem(panel, A::Height, LayoutRelation::Equal, nullptr,
        A::NotAnAttribute, 1, 139);
    // The panel itself holds this one, together with the slider's pins, while the panel's edge
    // pins belong to the host. The removal further down relies on that split.
    panel->addConstraint(height);
    host->addConstraints({pin(panel, A::Leading, host, A::Leading, 0), pin(panel, A::Trailing, host, A::Trailing, 0),
        pin(panel, A::Bottom, host, A::Bottom, 0)});
    // The slider inside it: 18 in from each side, 20 above the bottom, own height kept.
    panel->addConstraints({pin(slider, A::Leading, panel, A::Leading, 18),
        pin(slider, A::Trailing, panel, A::Trailing, -18), pin(slider, A::Bottom, panel, A::Bottom, -20)});
    host->layoutIfNeeded();
    EXPECT_EQ(panel->frame(), Rect(0, 341, 320, 139));
    // Width is 320 - 18 - 18 = 284 and the top is 139 - 20 - 30 = 89. No constraint gives the
    // height of 30; it comes from the slider's frame.
    EXPECT_EQ(slider->frame(), Rect(18, 89, 284, 30));

    host->setFrame(Rect(0, 0, 568, 320));
    // Changing the constant on the kept constraint is enough for the next layout: the panel's top
    // becomes 320 - 104 = 216 and the slider's 104 - 20 - 30 = 54.
    height->setConstant(104);
    host->layoutIfNeeded();
    EXPECT_EQ(panel->frame(), Rect(0, 216, 568, 104));
    EXPECT_EQ(slider->frame(), Rect(18, 54, 532, 30));

    // Without its constraints the slider stays where it was put last.
    panel->removeConstraints(panel->constraints());
    host->setFrame(Rect(0, 0, 320, 480));
    host->layoutIfNeeded();
    // The height constraint is gone too, yet the panel keeps its last height of 104, and the
    // host's pins still hold its sides and bottom: 480 - 104 = 376.
    EXPECT_EQ(panel->frame(), Rect(0, 376, 320, 104));
    EXPECT_EQ(slider->frame(), Rect(18, 54, 532, 30));
}

TEST(UiView, RemovingAViewDropsTheConstraintsThatNameIt)
{
    auto host = View::create(Rect(0, 0, 100, 100));
    auto a = View::create();
    host->addSubview(a);
    host->addConstraint(LayoutConstraint::constraintWithItem(a, LayoutAttribute::Top, LayoutRelation::Equal, host,
        LayoutAttribute::Top, 1, 5));
    // The local pointer keeps the view alive, so the constraint must go because of the removal and
    // not because the view was destroyed.
    a->removeFromSuperview();
    EXPECT_TRUE(host->constraints().empty());
}

TEST(UiView, LayerSublayersInsertAndRemove)
{
    auto v = View::create(Rect(0, 0, 50, 50));
    auto first = std::make_shared<Layer>();
    auto second = std::make_shared<Layer>();
    v->layer()->addSublayer(first);
    v->layer()->insertSublayer(second, 0);
    // Stops the test here on a wrong count, since the next line indexes the list.
    ASSERT_EQ(v->layer()->sublayers().size(), 2u);
    EXPECT_EQ(v->layer()->sublayers()[0], second);
    second->removeFromSuperlayer();
    EXPECT_EQ(v->layer()->sublayers().size(), 1u);
    EXPECT_EQ(second->superlayer(), nullptr);
    EXPECT_EQ(v->layer()->bounds(), Rect(0, 0, 50, 50));
}

TEST(UiView, DrawsBackgroundBorderCornersAndClipping)
{
    TestHarness h;
    auto controller = ViewController::create();
    h.setRootViewController(controller);
    auto& root = controller->view();
    root->setBackgroundColor(Color::white());
    auto box = View::create(Rect(20, 20, 100, 100));
    box->setBackgroundColor(Color::rgb(1, 0, 0));
    box->layer()->setBorderWidth(4);
    box->layer()->setBorderColor(Color::rgb(0, 0, 1));
    box->layer()->setCornerRadius(20);
    box->setClipsToBounds(true);
    // Covers 70 to 170 in the root both ways, while the box ends at 120.
    auto inner = View::create(Rect(50, 50, 100, 100));  // sticks out of the box
    inner->setBackgroundColor(Color::rgb(0, 1, 0));
    box->addSubview(inner);
    root->addSubview(box);
    auto px = [&](double x, double y) { return h.pixelAt({x, y}); };
    EXPECT_EQ(px(70, 40).r, 255);  // red inside
    EXPECT_EQ(px(70, 21).b, 255);  // blue border
    // The corner's arc is centred on (40, 40) with radius 20, and (21, 21) is about 27 away from
    // it.
    EXPECT_EQ(px(21, 21).r, 255);  // white: the corner is cut
    EXPECT_EQ(px(21, 21).g, 255);
    EXPECT_EQ(px(100, 100).g, 255);  // the green subview inside the box
    EXPECT_EQ(px(100, 100).r, 0);
    EXPECT_EQ(px(140, 140).r, 255);  // clipped: white outside the box
    EXPECT_EQ(px(140, 140).g, 255);
}
