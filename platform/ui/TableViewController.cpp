/*
 * Makes a table the controller's view, with the controller as its data source and delegate.
 */
#include "platform/ui/TableViewController.h"

namespace ui {

// Null when the controller's view is not a TableView.
std::shared_ptr<TableView> TableViewController::tableView() { return std::dynamic_pointer_cast<TableView>(view()); }

void TableViewController::loadView()
{
    auto table = TableView::create(Rect(0, 0, 320, 480), style_);
    table->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    table->setDataSource(sharedFromThis());
    table->setDelegate(sharedFromThis());
    setView(table);
}

}  // namespace ui
