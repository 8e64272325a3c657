#include "editor/HelpOverlayViewController.h"

#include "platform/ui/InterfaceBindings.h"

HelpOverlayViewController::HelpOverlayViewController() : ui::ViewController("HelpOverlayViewController") {}

void HelpOverlayViewController::declareInterface(ui::InterfaceBindings& b)
{
    b.action("dismissButtonClicked", [this] { dismissButtonClicked(); });
}

void HelpOverlayViewController::dismissButtonClicked()
{
    willMoveToParentViewController(nullptr);
    // Keep this screen alive until it has left its parent.
    auto self = shared_from_this();
    view()->removeFromSuperview();
    removeFromParentViewController();
}
