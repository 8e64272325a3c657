/*
 * Puts a child screen over a host and takes it off again. showHelpOverlay adds the controller to
 * the host first, then its view, the edge constraints and the fade. The button action bound in
 * declareInterface runs dismissButtonClicked, which removes the view and then detaches the
 * controller.
 */
#include "editor/HelpOverlayViewController.h"

#include "platform/ui/InterfaceBindings.h"
#include "platform/ui/LayoutConstraint.h"

HelpOverlayViewController::HelpOverlayViewController() : ui::ViewController("HelpOverlayViewController") {}

void HelpOverlayViewController::declareInterface(ui::InterfaceBindings& b)
{
    b.action("dismissButtonClicked", [this] { dismissButtonClicked(); });
}

void HelpOverlayViewController::dismissButtonClicked()
{
    // The null parent announces the departure, so this comes before the removal, just as the
    // didMove call in showHelpOverlay comes after the adding.
    willMoveToParentViewController(nullptr);
    // Keep this screen alive until it has left its parent.
    auto self = shared_from_this();
    view()->removeFromSuperview();
    removeFromParentViewController();
}

void showHelpOverlay(ui::ViewController& host)
{
    auto help = HelpOverlayViewController::create();
    host.addChildViewController(help);
    auto hostView = host.view();
    auto overlay = help->view();
    overlay->setFrame(hostView->bounds());
    // Otherwise the frame set above would be turned into constraints too, and these could conflict
    // with the edge constraints added below.
    overlay->setTranslatesAutoresizingMaskIntoConstraints(false);
    hostView->addSubview(overlay);
    using ui::LayoutAttribute;
    for (auto [mine, theirs] : {std::pair{LayoutAttribute::Leading, LayoutAttribute::Left},
             {LayoutAttribute::Trailing, LayoutAttribute::Right}, {LayoutAttribute::Top, LayoutAttribute::Top},
             {LayoutAttribute::Bottom, LayoutAttribute::Bottom}})
        hostView->addConstraint(
            ui::LayoutConstraint::constraintWithItem(overlay, mine, ui::LayoutRelation::Equal, hostView, theirs, 1, 0));
    help->didMoveToParentViewController(host.shared_from_this());
    // The fade needs this fully transparent white as its starting point; the animation then
    // changes only the alpha.
    overlay->setBackgroundColor(gfx::Color::white().withAlpha(0));
    ui::View::animateWithDuration(0.5, [overlay] { overlay->setBackgroundColor(gfx::Color::white().withAlpha(0.7)); });
}
