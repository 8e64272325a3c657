/*
 * Declares a list of fixed values with one mark, and the interface through which it reports a
 * choice by row number. The creator sets delegate, settingIndex, initialValue and the title before
 * the screen is pushed; the texts are filled in when the view loads. The delegate, the outlets and
 * the popover are held weakly, so this screen keeps none of them alive and has to lock them before
 * use.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/SettingsTableStyle.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace app {

// Told which row of a checkmark list the user chose.
class SettingsDetailViewControllerDelegate {
public:
    virtual ~SettingsDetailViewControllerDelegate() = default;
    // Does nothing unless overridden; rows count from 0.
    virtual void selectedRowIs(int64_t /*row*/) {}
};

// A checkmark list: one value picked from the looks (settingIndex 0) or the editor controls (3).
class SettingsDetailViewController : public ui::ViewController, public SettingsTableSource {
    UI_CREATABLE(SettingsDetailViewController)
public:
    static constexpr int64_t kLooksList = 0;
    static constexpr int64_t kControlsList = 3;

    std::weak_ptr<SettingsDetailViewControllerDelegate> delegate;
    // The row that starts with the mark, counted from 0; a value outside the list marks none.
    int64_t initialValue = 0;
    // Read in viewDidLoad to choose which texts to fill, so switching to the other list after that
    // would leave the rows blank.
    int64_t settingIndex = 0;
    std::vector<std::string> effectNames;
    std::vector<std::string> showSliderPresetsValues;
    std::weak_ptr<ui::Button> backButton;
    std::weak_ptr<ui::ImageView> arrowImage;
    std::weak_ptr<ui::TableView> tableView;
    std::weak_ptr<ui::PopoverController> parentPopOverController;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void BackButtonClicked(ui::Sender& sender);

    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeaderInSection(ui::TableView&, long section) override;
    void didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    void didDeselectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;

protected:
    SettingsDetailViewController() : ViewController("SettingsDetailViewController") {}
    void declareInterface(ui::InterfaceBindings& b) override;

private:
    double scale() const;
    const std::vector<std::string>& rowTexts() const;
};

}  // namespace app
