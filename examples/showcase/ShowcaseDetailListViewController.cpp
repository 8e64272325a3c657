/*
 * Fills and styles a photo table: the table asks for a cell per row, and a tapped row is logged
 * and then deselected.
 */
#include "examples/showcase/ShowcaseDetailListViewController.h"

#include "platform/foundation/SystemLog.h"
#include "platform/ui/Label.h"

namespace ui::showcase {

void ShowcaseDetailListViewController::viewDidLoad()
{
    setTitle("Detail list");
    tableView()->setSeparatorColor(Color::grey(0.85));
}

std::shared_ptr<TableViewCell> ShowcaseDetailListViewController::cellForRowAtIndexPath(TableView& table, IndexPath ip)
{
    auto cell = table.dequeueReusableCellWithIdentifier("PhotoCell");
    // A cell is created only when none can be reused, under the same identifier the lookup uses. A
    // reused cell still holds its former row's texts, so all of them are set below.
    if (!cell)
        cell = TableViewCell::create(TableViewCellStyle::Subtitle, "PhotoCell");
    cell->textLabel()->setText("Photo " + std::to_string(ip.row + 1));
    // Rows count from zero: row 0, shown as "Photo 1", takes the second text.
    cell->detailTextLabel()->setText(ip.row % 2 ? "Camera Roll" : "Lumarex Effects");
    cell->setAccessibilityLabel("Photo " + std::to_string(ip.row + 1));
    return cell;
}

void ShowcaseDetailListViewController::didSelectRowAtIndexPath(TableView& table, IndexPath ip)
{
    foundation::SystemLog::printf("Photo %ld chosen", ip.row + 1);
    table.deselectRowAtIndexPath(ip, true);
}

}  // namespace ui::showcase
