/*
 * Fills a table with the sizes derived from inputResolution and reports the tapped one to the
 * delegate. viewDidLoad builds the list, and the row count, the cells and the taps all read it by
 * row index. inputResolution must therefore be set before the view loads, as a later change does
 * not reach the list by itself.
 */
#include "editor/OutputSizeTableViewController.h"

#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "sharing/output_sizes.h"

void OutputSizeTableViewController::viewDidLoad()
{
    if (!ui::Device::currentDevice().isTablet())
        if (auto* nav = navigationController())
            nav->setNavigationBarHidden(false, false);
    outputSizes = outputSizeList(inputResolution);
}

void OutputSizeTableViewController::viewWillAppear(bool)
{
    setPreferredContentSize(kContentSize);
    auto table = tableView();
    table->setBounces(false);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    if (!ui::Device::currentDevice().isTablet())
        if (auto* nav = navigationController())
            nav->setNavigationBarHidden(false, false);
}

std::shared_ptr<ui::TableViewCell> OutputSizeTableViewController::cellForRowAtIndexPath(ui::TableView& table,
    ui::IndexPath indexPath)
{
    // A reused cell still carries the text of its former row, which is replaced below.
    auto cell = table.dequeueReusableCellWithIdentifier("SharePhotoCellID");
    if (!cell)
        cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, "SharePhotoCellID");
    if (indexPath.row >= 0 && indexPath.row < long(outputSizes.size()))
        cell->textLabel()->setText(outputSizeRowText(outputSizes[size_t(indexPath.row)]));
    return cell;
}

void OutputSizeTableViewController::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath)
{
    // The row is signed, so a negative one must be caught before the cast to size_t would make it
    // huge.
    if (indexPath.row < 0 || indexPath.row >= long(outputSizes.size()))
        return;
    const OutputPixels chosen = outputPixels(outputSizes[size_t(indexPath.row)]);
    // The delegate is not kept alive by this list; once it has gone, a tap does nothing.
    if (auto d = delegate.lock())
        d->saveImageWithOutputWidth(chosen.width, chosen.height);
}
