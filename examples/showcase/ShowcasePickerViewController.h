/*
 * Declares a screen that is its own picker's data source and delegate, and hands each selected
 * name to whoever set onPick.
 */
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ViewController.h"

namespace ui::showcase {

// A wheel of the five adjustments; the row it settles on is shown under it and reported.
class ShowcasePickerViewController : public ViewController, public PickerViewDataSource, public PickerViewDelegate {
    UI_CREATABLE(ShowcasePickerViewController)
public:
    void loadView() override;
    void viewDidLoad() override;

    // With a single component, the component arguments of the other methods carry no information
    // and are ignored.
    long numberOfComponentsInPickerView(PickerView&) override { return 1; }
    long numberOfRowsInComponent(PickerView&, long) override;
    std::optional<std::string> titleForRow(PickerView&, long row, long component) override;
    std::optional<double> rowHeightForComponent(PickerView&, long) override { return 42; }
    void didSelectRow(PickerView&, long row, long component) override;

    // Set by the owner, may stay empty; called with the adjustment's name, not its row.
    std::function<void(const std::string&)> onPick;
    // Null until loadView has run, like chosenLabel.
    std::shared_ptr<PickerView> picker;
    std::shared_ptr<Label> chosenLabel;

protected:
    ShowcasePickerViewController() = default;
};

}  // namespace ui::showcase
