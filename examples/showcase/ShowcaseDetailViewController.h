#pragma once
#include <memory>

#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/ViewController.h"

namespace ui::showcase {

// The second screen: a switch and its state, a button back and one to the second half's pieces.
class ShowcaseDetailViewController : public ViewController {
    UI_CREATABLE(ShowcaseDetailViewController)
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void switchChanged(Sender& sender);
    void backClicked();
    void moreClicked();

    std::weak_ptr<Label> stateLabel;
    std::weak_ptr<Switch> detailSwitch;

protected:
    ShowcaseDetailViewController() : ViewController("ShowcaseDetailViewController") {}
    void declareInterface(InterfaceBindings& b) override;
};

}  // namespace ui::showcase
