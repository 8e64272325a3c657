#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/SettingsDetailViewController.h"
#include "platform/foundation/Url.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace app {

// The store page of the application: itms-apps://HOST/app/idID, from the bundle's settings
// "StoreHost" and "StoreAppId"; none when either is missing or the two make no URL.
std::optional<foundation::Url> storeRatingURL(const std::string& host, const std::string& appId);
std::optional<foundation::Url> storeRatingURL();

// The settings screen: the look a photo opens with, the editor's controls, geotagging and the
// store rating. Its values are written whenever it leaves the screen.
class SettingsViewController : public ui::ViewController,
                               public SettingsTableSource,
                               public SettingsDetailViewControllerDelegate {
    UI_CREATABLE(SettingsViewController)
public:
    static constexpr int64_t kNoList = -1;

    std::weak_ptr<ui::TableView> tableView;
    std::weak_ptr<ui::PopoverController> parentPopOverController;
    std::weak_ptr<ui::Switch> geotaggingSwitch;
    int64_t defaultEffect = 0;
    int64_t showSliderPresets = 0;
    int64_t settingIdx = kNoList;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void ReadStickySettings();
    void SaveStickySettings();
    void selectedRowIs(int64_t value) override;

    long numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeaderInSection(ui::TableView&, long section) override;
    void didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;

protected:
    SettingsViewController() : ViewController("SettingsViewController") {}
    void declareInterface(ui::InterfaceBindings& b) override;

private:
    void openList(int64_t index, const std::string& title, int64_t initial, ui::Size popoverSize);
    void rateApp();
};

}  // namespace app
