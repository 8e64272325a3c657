/*
 * Drives the first screen: declareInterface ties the interface's names to members and handlers,
 * and the handlers update the value label, fade the overlay or push the detail screen. Layout has
 * two forms, chosen on each pass from the view's bounds; both start from the upright frames saved
 * in upright_ on the first complete pass. makeShowcase settles the resource folder before it
 * creates the controller.
 */
#include "examples/showcase/ShowcaseViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "examples/showcase/ShowcaseDetailViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/Device.h"
#include "platform/ui/InterfaceBindings.h"

namespace ui::showcase {

void ShowcaseViewController::declareInterface(InterfaceBindings& b)
{
    b.outlet("band", band);
    b.outlet("valueLabel", valueLabel);
    b.outlet("slider", slider);
    b.outlet("photo", photo);
    b.outlet("fadeButton", fadeButton);
    b.outlet("nextButton", nextButton);
    b.outlet("overlay", overlay);
    b.outlet("toolbarHeight", toolbarHeight);
    b.action("sliderChanged:", [this](Sender& s) { sliderChanged(s); });
    b.action("fadeClicked", [this] { fadeClicked(); });
    b.action("nextClicked", [this] { nextClicked(); });
    b.action("overlayTapped:", [this] { overlayTapped(); });
}

void ShowcaseViewController::viewDidLoad()
{
    setTitle("Showcase");
    // Runs the handler once by hand, so the label shows the slider's starting value before it is
    // moved.
    if (auto s = slider.lock())
        sliderChanged(*s);
    foundation::SystemLog::write("Showcase loaded");
}

void ShowcaseViewController::viewWillAppear(bool)
{
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
}

void ShowcaseViewController::viewDidLayoutSubviews()
{
    auto p = photo.lock();
    auto v = valueLabel.lock();
    auto s = slider.lock();
    auto f = fadeButton.lock();
    auto n = nextButton.lock();
    auto top = band.lock();
    // Layout waits until all the pieces are there. The toolbar is reached only through its height
    // constraint, whose first item is used as the toolbar view below.
    if (!p || !v || !s || !f || !n || !top || !toolbarHeight || !toolbarHeight->firstItem())
        return;
    // Saved once, before this method moves anything. Taken later, the frames could be the sideways
    // ones, and turning back would not restore the upright layout.
    if (!upright_)
        upright_ = Frames{p->frame(), v->frame(), s->frame(), f->frame(), n->frame()};
    const Frames& u = *upright_;
    Rect bounds = view()->bounds();
    if (bounds.width() <= bounds.height()) {
        p->setFrame(u.photo);
        v->setFrame(u.value);
        s->setFrame(u.slider);
        f->setFrame(u.fade);
        n->setFrame(u.next);
        return;
    }
    // Between the band and the toolbar: the picture at its upright size where it fits (else
    // smaller, keeping its shape), centred in the height, and the controls in a column beside it
    // with their upright spacing, centred on the picture.
    double margin = Device::currentDevice().isTablet() ? 32 : 20;
    double above = top->frame().maxY();
    double below = toolbarHeight->firstItem()->frame().minY();
    // For example, with margin 20, above 64 and below 276, the room is 212 and the height at most
    // 188. A photo of 280 by 210 then becomes 251 by 188, placed at y 76.
    double height = std::min(u.photo.height(), below - above - 1.2 * margin);
    double width = std::round(height * u.photo.width() / u.photo.height());
    Rect picture(margin, std::round(above + (below - above - height) / 2), width, height);
    p->setFrame(picture);
    double column = picture.maxX() + margin;
    // What is left between the picture and the right margin: in a view 480 wide, a picture 251
    // wide at margin 20 puts the column at 291 with a width of 169.
    double columnWidth = bounds.width() - margin - column;
    double sliderGap = u.slider.minY() - u.value.maxY();
    double buttonGap = u.fade.minY() - u.slider.maxY();
    // Total height of label, slider and buttons with their upright gaps; half of it above the
    // picture's middle gives the starting y.
    double block = u.value.height() + sliderGap + u.slider.height() + buttonGap + u.fade.height();
    double y = std::round(picture.midY() - block / 2);
    v->setFrame(Rect(column, y, columnWidth, u.value.height()));
    y += u.value.height() + sliderGap;
    s->setFrame(Rect(column, y, columnWidth, u.slider.height()));
    y += u.slider.height() + buttonGap;
    double between = u.next.minX() - u.fade.maxX();
    // The two buttons share the column equally around their upright gap: 169 wide with a gap of 9
    // gives 80 each.
    double buttonWidth = (columnWidth - between) / 2;
    f->setFrame(Rect(column, y, buttonWidth, u.fade.height()));
    n->setFrame(Rect(column + buttonWidth + between, y, buttonWidth, u.next.height()));
}

void ShowcaseViewController::sliderChanged(Sender& sender)
{
    auto* s = sender.as<Slider>();
    if (!s)
        return;
    char text[32];
    // The cast cuts the fraction off instead of rounding, so 49.9 shows as 49.
    snprintf(text, sizeof text, "Value: %d", static_cast<int>(s->value()));
    if (auto l = valueLabel.lock())
        l->setText(text);
}

void ShowcaseViewController::fadeClicked()
{
    if (!overlay)
        return;
    overlay->setHidden(false);
    // Set outside the animation, so the fade starts from fully transparent whatever alpha the
    // overlay had.
    overlay->setAlpha(0);
    View::animateWithDuration(0.5, [this] { overlay->setAlpha(1); });
}

void ShowcaseViewController::overlayTapped()
{
    // The closures hold their own reference to the view, so it outlives the fade even if this
    // controller goes first.
    auto o = overlay;
    View::animateWithDuration(
        0.3, [o] { o->setAlpha(0); },
        [o](bool finished) {
            // The overlay is hidden only after a completed fade; one that was cut short leaves it
            // unhidden.
            if (finished)
                o->setHidden(true);
        });
}

void ShowcaseViewController::nextClicked()
{
    if (auto* nav = navigationController())
        nav->pushViewController(ShowcaseDetailViewController::create(), true);
}

std::shared_ptr<NavigationController> makeShowcase()
{
    // An empty LUMAREX_RESOURCES counts as unset, so the built-in folder is used then too.
    if (const char* folder = std::getenv("LUMAREX_RESOURCES"); !folder || !*folder)
        foundation::Bundle::main().setResourceFolder(LUMAREX_SHOWCASE_RESOURCES);
    return NavigationController::create(ShowcaseViewController::create());
}

}  // namespace ui::showcase
