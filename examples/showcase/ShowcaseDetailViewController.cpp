/*
 * Binds a switch screen's controls by name and answers their events. A change of the switch writes
 * On or Off into the label and the log; one button pops the screen and the other pushes
 * ShowcaseListsViewController. The label and switch are held weakly, and the button handlers do
 * nothing when there is no navigation controller.
 */
#include "examples/showcase/ShowcaseDetailViewController.h"

#include "examples/showcase/ShowcaseListsViewController.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/InterfaceBindings.h"
#include "platform/ui/NavigationController.h"

namespace ui::showcase {

void ShowcaseDetailViewController::declareInterface(InterfaceBindings& b)
{
    b.outlet("stateLabel", stateLabel);
    b.outlet("detailSwitch", detailSwitch);
    b.action("switchChanged:", [this](Sender& s) { switchChanged(s); });
    b.action("backClicked", [this] { backClicked(); });
    b.action("moreClicked", [this] { moreClicked(); });
}

void ShowcaseDetailViewController::viewDidLoad() { setTitle("Details"); }

void ShowcaseDetailViewController::viewWillAppear(bool) {}

void ShowcaseDetailViewController::switchChanged(Sender& sender)
{
    auto* sw = sender.as<Switch>();
    if (!sw)
        return;
    bool on = sw->isOn();
    // A label that is gone is skipped, while the log line below is still written.
    if (auto l = stateLabel.lock())
        l->setText(on ? "On" : "Off");
    foundation::SystemLog::printf("Switch turned %s", on ? "on" : "off");
}

void ShowcaseDetailViewController::backClicked()
{
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void ShowcaseDetailViewController::moreClicked()
{
    if (auto* nav = navigationController())
        nav->pushViewController(ShowcaseListsViewController::create(), true);
}

}  // namespace ui::showcase
