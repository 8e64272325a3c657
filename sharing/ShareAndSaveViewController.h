// The phone's Share / Save screen, pushed by the editor's save button. Its "Save Photo" header opens
// the list of output sizes; the chosen size goes back to the editor. (The network buttons and the
// hand-off to other applications join it with the sharing work.)
#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/Size.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "sharing/ShareAndSaveDetailViewController.h"

namespace sharing {

class ShareAndSaveViewControllerDelegate {
public:
    virtual ~ShareAndSaveViewControllerDelegate() = default;
    virtual void saveImageWithOutputWidth(int32_t width, int32_t height) = 0;
};

class ShareAndSaveViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public ShareAndSaveDetailViewControllerDelegate {
    UI_CREATABLE(ShareAndSaveViewController)
public:
    enum Section : long { SharePhotoSection = 0, SavePhotoSection = 1, OpenInOtherAppSection = 2 };

    std::weak_ptr<ShareAndSaveViewControllerDelegate> delegate;
    gfx::Size inputResolution;
    std::weak_ptr<ui::TableView> tableView;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void sectionTapped(ui::Sender& sender);
    void selectedWidth(int64_t width, int64_t height) override;

    long numberOfSectionsInTableView(ui::TableView&) override { return 3; }
    long numberOfRowsInSection(ui::TableView&, long) override { return 0; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return nullptr; }
    std::optional<std::string> titleForHeaderInSection(ui::TableView&, long section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& table, long section) override;
    bool shouldHighlightRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return false; }

    static constexpr double kHeaderHeight = 57;

protected:
    ShareAndSaveViewController() : ViewController("ShareAndSaveViewController") {}
    void declareInterface(ui::InterfaceBindings& b) override;
};

}  // namespace sharing
