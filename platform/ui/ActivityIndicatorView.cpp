/*
 * Shows a ring of twelve spokes whose brightness is worked out from the shared animation clock at
 * each draw, so no rotation state is stored. startAnimating sets up a repeating main-loop timer
 * that does nothing but ask for a redraw, and stopAnimating ends it. The hidden state follows from
 * two flags, whether the spinner runs and whether it hides when stopped. The registration at the
 * end lets interface descriptions create the view and set its properties through the same public
 * setters.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <chrono>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Renderer.h"

namespace ui {

namespace {

Size sizeFor(ActivityIndicatorViewStyle s)
{
    return s == ActivityIndicatorViewStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

}  // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect({0, 0}, sizeFor(style))), style_(style),
      color_(style == ActivityIndicatorViewStyle::Gray ? Color::grey(0.5) : Color::white())
{
    setUserInteractionEnabled(false);
    // Matches the defaults of a stopped spinner that hides when stopped.
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView()
{
    if (timer_)
        timer_->invalidate();
}

void ActivityIndicatorView::setStyle(ActivityIndicatorViewStyle style)
{
    style_ = style;
    // Replaces a colour given earlier through setColor, so a custom colour has to be set after the
    // style.
    color_ = style == ActivityIndicatorViewStyle::Gray ? Color::grey(0.5) : Color::white();
    setFrame(Rect(frame().origin, sizeFor(style)));
}

void ActivityIndicatorView::setHidesWhenStopped(bool h)
{
    hidesWhenStopped_ = h;
    // A running spinner stays visible whatever the flag says; stopAnimating applies it later.
    if (!animating_)
        setHidden(h);
}

void ActivityIndicatorView::startAnimating()
{
    // A second start would otherwise replace timer_ without invalidating the first timer.
    if (animating_)
        return;
    animating_ = true;
    setHidden(false);
    // The timer repeats, so a strong pointer in its handler could keep the view alive for as long
    // as it ran.
    std::weak_ptr<View> weak = weak_from_this();
    auto step = std::chrono::duration_cast<foundation::Timer::Clock::duration>(
        std::chrono::duration<double>(1 / stepsPerSecond));
    timer_ = foundation::Timer::schedule(foundation::RunLoop::main(), step, true, [weak](foundation::Timer&) {
        if (auto v = weak.lock())
            v->setNeedsDisplay();
    });
}

void ActivityIndicatorView::stopAnimating()
{
    if (!animating_)
        return;
    animating_ = false;
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    if (hidesWhenStopped_)
        setHidden(true);
    setNeedsDisplay();
}

Size ActivityIndicatorView::intrinsicContentSize() const { return sizeFor(style_); }

void ActivityIndicatorView::draw(cairo_t* cr) const
{
    Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    double cx = b.midX(), cy = b.midY();
    // The brightest spoke moves one place per step of the animation clock.
    int lead = animating_ ? int(std::floor(Animator::shared().now() * stepsPerSecond)) % 12 : 0;
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Scales with the radius but never goes below 2: a 37-point view has r = 18.5 and lines about
    // 3.3 wide, while a 20-point one would get 1.8 and is raised to 2.
    cairo_set_line_width(cr, std::max(2.0, r * 0.18));
    for (int i = 0; i < 12; ++i) {
        // Spoke 0 points straight up, and the others follow clockwise at 30 degrees, because y
        // grows downwards.
        double angle = i * M_PI / 6 - M_PI / 2;
        // Steps since the lead passed this spoke. Adding 12 keeps it from being negative: lead 2
        // and spoke 5 give -3, then 9, so opacity is 1 - 0.63 = 0.37. The oldest spoke, at 11,
        // still shows at 0.23.
        int age = ((lead - i) % 12 + 12) % 12;
        renderer::setSource(cr, color_, 1 - age * 0.07);
        cairo_move_to(cr, cx + std::cos(angle) * r * 0.45, cy + std::sin(angle) * r * 0.45);
        cairo_line_to(cr, cx + std::cos(angle) * r * 0.9, cy + std::sin(angle) * r * 0.9);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

UI_REGISTER_VIEW(ActivityIndicatorView, View)
{
    type.make([](const InterfaceValue& properties) {
        return ActivityIndicatorView::create(
            properties.member("style", "white")
                .named<ActivityIndicatorViewStyle>("activity indicator style",
                    {{"whiteLarge", ActivityIndicatorViewStyle::WhiteLarge},
                        {"white", ActivityIndicatorViewStyle::White}, {"gray", ActivityIndicatorViewStyle::Gray}}));
    });
    type.constructionProperty("style");
    type.property("hidesWhenStopped",
        [](ActivityIndicatorView& a, const InterfaceValue& value) { a.setHidesWhenStopped(value.boolean()); });
    type.property("animating", [](ActivityIndicatorView& a, const InterfaceValue& value) {
        // Repeating the same value is harmless, since both methods return early when nothing
        // changes.
        if (value.boolean())
            a.startAnimating();
        else
            a.stopAnimating();
    });
    type.property("color", [](ActivityIndicatorView& a, const InterfaceValue& value) { a.setColor(value.color()); });
}

}  // namespace ui
