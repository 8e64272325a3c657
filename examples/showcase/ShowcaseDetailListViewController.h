/*
 * Declares a table screen whose row count and row height are fixed, leaving cell contents and
 * selection to the source file.
 */
#pragma once
#include "platform/ui/TableViewController.h"

namespace ui::showcase {

// A plain list of forty photos in subtitle cells, scrolled with reused cells.
class ShowcaseDetailListViewController : public TableViewController {
    UI_CREATABLE(ShowcaseDetailListViewController)
public:
    static constexpr long rowCount = 40;

    void viewDidLoad() override;
    // The section is ignored, so any section asked about reports forty rows.
    long numberOfRowsInSection(TableView&, long) override { return rowCount; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath indexPath) override;
    // The same height for each row, whatever its cell holds.
    std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath) override { return 56; }
    void didSelectRowAtIndexPath(TableView& table, IndexPath indexPath) override;

protected:
    ShowcaseDetailListViewController() : TableViewController(TableViewStyle::Plain) {}
};

}  // namespace ui::showcase
