// The phone's list of output sizes, opened from the Share / Save screen's "Save Photo" header. It
// reports the tapped size and leaves the saving to its opener.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/Size.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace sharing {

class ShareAndSaveDetailViewControllerDelegate {
public:
    virtual ~ShareAndSaveDetailViewControllerDelegate() = default;
    virtual void selectedWidth(int64_t /*width*/, int64_t /*height*/) {}
};

class ShareAndSaveDetailViewController : public ui::ViewController,
                                         public ui::TableViewDataSource,
                                         public ui::TableViewDelegate {
    UI_CREATABLE(ShareAndSaveDetailViewController)
public:
    std::weak_ptr<ShareAndSaveDetailViewControllerDelegate> delegate;
    gfx::Size inputResolution;
    int64_t settingIndex = 0;
    std::vector<gfx::Size> outputSizes;
    std::weak_ptr<ui::TableView> tableView;
    std::weak_ptr<ui::Button> backButton;
    std::weak_ptr<ui::ImageView> arrowImage;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    long numberOfRowsInSection(ui::TableView&, long) override { return long(outputSizes.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeaderInSection(ui::TableView&, long) override { return title(); }
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override { return 45; }
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& table, long section) override;
    void willDisplayCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath) override;
    void didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    void didDeselectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;

protected:
    // The settings' checkmark list's interface file: a table, and a back button with its arrow that
    // a phone hides (its navigation bar has a back control).
    ShareAndSaveDetailViewController() : ViewController("SettingsDetailViewController") {}
    void declareInterface(ui::InterfaceBindings& b) override;
};

}  // namespace sharing
