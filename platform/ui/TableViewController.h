#pragma once
#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace ui {

// A screen that is one table, of which it is the data source and the delegate. Subclasses answer
// the table's questions.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    UI_CREATABLE(TableViewController)
public:
    // Loads the view on first use.
    std::shared_ptr<TableView> tableView();

    void loadView() override;
    long numberOfRowsInSection(TableView&, long) override { return 0; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) override { return nullptr; }

protected:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain) : style_(style) {}

private:
    TableViewStyle style_;
};

}  // namespace ui
