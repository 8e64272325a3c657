// The tablet's list of output sizes, in a popover at the save button: the photo's full size and
// its smaller steps. A tap reports the size and leaves the list open.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/Size.h"
#include "platform/ui/TableViewController.h"

class OutputSizeControllerDelegate {
public:
    virtual ~OutputSizeControllerDelegate() = default;
    virtual void saveImageWithOutputWidth(int32_t width, int32_t height) = 0;
};

class OutputSizeTableViewController : public ui::TableViewController {
    UI_CREATABLE(OutputSizeTableViewController)
public:
    std::weak_ptr<OutputSizeControllerDelegate> delegate;
    gfx::Size inputResolution;
    std::vector<gfx::Size> outputSizes;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    long numberOfRowsInSection(ui::TableView&, long) override { return long(outputSizes.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;

    // The popover's size.
    static constexpr ui::Size kContentSize{320, 235};

protected:
    OutputSizeTableViewController() : TableViewController(ui::TableViewStyle::Plain) {}
};
