#include "examples/showcase/ShowcaseViewController.h"

#include <cstdio>
#include <cstdlib>

#include "examples/showcase/ShowcaseDetailViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/InterfaceBindings.h"

namespace ui::showcase {

void ShowcaseViewController::declareInterface(InterfaceBindings& b) {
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

void ShowcaseViewController::viewDidLoad() {
    setTitle("Showcase");
    if (auto s = slider.lock()) sliderChanged(*s);
    foundation::SystemLog::write("Showcase loaded");
}

void ShowcaseViewController::viewWillAppear(bool) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void ShowcaseViewController::sliderChanged(Sender& sender) {
    auto* s = sender.as<Slider>();
    if (!s) return;
    char text[32];
    snprintf(text, sizeof text, "Value: %d", static_cast<int>(s->value()));
    if (auto l = valueLabel.lock()) l->setText(text);
}

void ShowcaseViewController::fadeClicked() {
    if (!overlay) return;
    overlay->setHidden(false);
    overlay->setAlpha(0);
    View::animateWithDuration(0.5, [this] { overlay->setAlpha(1); });
}

void ShowcaseViewController::overlayTapped() {
    auto o = overlay;
    View::animateWithDuration(0.3, [o] { o->setAlpha(0); }, [o](bool finished) {
        if (finished) o->setHidden(true);
    });
}

void ShowcaseViewController::nextClicked() {
    if (auto* nav = navigationController()) nav->pushViewController(ShowcaseDetailViewController::create(), true);
}

std::shared_ptr<NavigationController> makeShowcase() {
    if (const char* folder = std::getenv("LUMAREX_RESOURCES"); !folder || !*folder)
        foundation::Bundle::main().setResourceFolder(LUMAREX_SHOWCASE_RESOURCES);
    return NavigationController::create(ShowcaseViewController::create());
}

}  // namespace ui::showcase
