/*
 * Lists the output sizes for inputResolution, one per row, and reports the tapped one to the
 * delegate in whole pixels. The opener must set inputResolution before the view loads: viewDidLoad
 * builds outputSizes once, and the row count, cells and selection all work from it.
 */
#include "sharing/ShareAndSaveDetailViewController.h"

#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/InterfaceBindings.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "sharing/ShareAndSaveStyle.h"
#include "sharing/output_sizes.h"

namespace sharing {

void ShareAndSaveDetailViewController::declareInterface(ui::InterfaceBindings& b)
{
    b.outlet("tableView", tableView);
    b.outlet("backButton", backButton);
    b.outlet("arrowImage", arrowImage);
    b.action("BackButtonClicked:", [this] {
        if (auto* nav = navigationController())
            nav->popViewControllerAnimated(true);
    });
}

void ShareAndSaveDetailViewController::viewDidLoad()
{
    if (!ui::Device::currentDevice().isTablet()) {
        if (auto b = backButton.lock())
            b->setHidden(true);
        if (auto a = arrowImage.lock())
            a->setHidden(true);
    }
    if (auto t = tableView.lock()) {
        applyShareAndSaveTableStyle(*t);
        // Darker than the 70 of 255 behind the cells, so the lines show against them.
        t->setSeparatorColor(ui::Color::grey(55 / 255.0));
    }
    outputSizes = outputSizeList(inputResolution);
}

void ShareAndSaveDetailViewController::viewDidLayoutSubviews()
{
    // Runs on each layout pass, so the scrolling that applyShareAndSaveTableStyle switched off is
    // decided anew when the table's size changes.
    if (auto t = tableView.lock()) {
        t->setSeparatorInset({});
        t->setLayoutMargins({});
        // The list stays put, unless a phone turned on its side shows only part of it.
        t->setScrollEnabled(t->contentSize().height > t->bounds().height());
    }
}

std::shared_ptr<ui::TableViewCell> ShareAndSaveDetailViewController::cellForRowAtIndexPath(ui::TableView&,
    ui::IndexPath indexPath)
{
    auto cell = makeShareAndSaveCell(ui::TableViewCellStyle::Subtitle, "TableCell", 1);
    // A row outside the list gets a styled cell without text instead of an access past the end.
    if (indexPath.row >= 0 && indexPath.row < long(outputSizes.size()))
        cell->textLabel()->setText(outputSizeRowText(outputSizes[size_t(indexPath.row)]));
    return cell;
}

std::shared_ptr<ui::View> ShareAndSaveDetailViewController::viewForHeaderInSection(ui::TableView& table, long section)
{
    auto header = ui::View::create();
    auto label = ui::Label::create(ui::Rect(14, 18, 320, 20));
    label->setFont(ui::Font::boldSystemFontOfSize(18));
    label->setTextColor(ui::Color::white());
    // The header repeats the controller's title, which the opener sets.
    label->setText(titleForHeaderInSection(table, section).value_or(""));
    header->addSubview(label);
    return header;
}

void ShareAndSaveDetailViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath)
{
    // Goes with the zero insets given to the table in viewDidLayoutSubviews: the separators start
    // at the very edge, and the cell does not take margins from its superview.
    cell.setSeparatorInset({});
    cell.setPreservesSuperviewLayoutMargins(false);
    cell.setLayoutMargins({});
}

void ShareAndSaveDetailViewController::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= long(outputSizes.size()))
        return;
    // Fractions are dropped here, so an entry of 1032.75 is reported as 1032.
    const OutputPixels chosen = outputPixels(outputSizes[size_t(indexPath.row)]);
    // Held across the pop, which releases this screen.
    auto self = std::static_pointer_cast<ShareAndSaveDetailViewController>(shared_from_this());
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
    // Told only after the pop: ShareAndSaveViewController::selectedWidth pops once more, and that
    // second pop is meant for the opener's own screen.
    if (auto d = delegate.lock())
        d->selectedWidth(chosen.width, chosen.height);
}

void ShareAndSaveDetailViewController::didDeselectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    // The table may have no cell for the row, and then there is nothing to clear.
    if (auto cell = table.cellForRowAtIndexPath(indexPath)) {
        cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
        cell->setAccessoryView(nullptr);
    }
}

}  // namespace sharing
