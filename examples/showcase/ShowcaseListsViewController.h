#pragma once
#include <memory>

#include "platform/ui/AlertView.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableViewController.h"

namespace ui::showcase {

// The second half of the toolkit: a grouped table whose first section is a checkmark list and
// whose second opens a longer list, a picker, a popover with its own frame, an alert and the
// progress overlay.
class ShowcaseListsViewController : public TableViewController,
                                    public PopoverControllerDelegate,
                                    public AlertViewDelegate {
    UI_CREATABLE(ShowcaseListsViewController)
public:
    enum Section : long { Looks, Pieces };
    enum Piece : long { DetailList, Picker, Popover, Alert, Overlay };
    static constexpr double overlaySeconds = 1.5;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    long numberOfSectionsInTableView(TableView&) override { return 2; }
    long numberOfRowsInSection(TableView&, long section) override;
    std::optional<std::string> titleForHeaderInSection(TableView&, long section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView& table, IndexPath indexPath) override;
    void didDeselectRowAtIndexPath(TableView& table, IndexPath indexPath) override;

    void popoverControllerDidDismissPopover(PopoverController&) override;
    void clickedButtonAtIndex(AlertView&, long buttonIndex) override;

    long chosenLook() const { return chosenLook_; }
    const std::shared_ptr<PopoverController>& popover() const { return popover_; }
    const std::string& pickedAdjustment() const { return pickedAdjustment_; }
    void setPickedAdjustment(std::string name);

protected:
    ShowcaseListsViewController() : TableViewController(TableViewStyle::Grouped) {}

private:
    void open(long piece, TableView& table, IndexPath indexPath);

    long chosenLook_ = 1;
    std::string pickedAdjustment_ = "Brightness";
    std::shared_ptr<PopoverController> popover_;
};

}  // namespace ui::showcase
