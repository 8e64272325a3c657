/*
 * Runs a two-section table: the first section is a single choice kept in chosenLook_, the second
 * opens a piece of the toolkit through open(). The table's selection belongs to the chosen look,
 * so a tap on a piece first gives selection and checkmark back, then acts. Results arrive later by
 * callback: the picker's name goes into pickedAdjustment_, and the popover's dismissal drops
 * popover_. Cells are filled from these members, which hold the state.
 */
#include "examples/showcase/ShowcaseListsViewController.h"

#include <chrono>

#include "examples/showcase/ShowcaseDetailListViewController.h"
#include "examples/showcase/ShowcasePickerViewController.h"
#include "examples/showcase/ShowcasePopoverBackgroundView.h"
#include "examples/showcase/ShowcasePopoverContentViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"

namespace ui::showcase {

namespace {

const char* const looks[] = {"None", "Balanced", "Vibrant", "Grunge"};
// The order must match the Piece enum, because rows are compared with its values: "Picker" at
// index 1 is Piece::Picker. A new piece needs an entry in both, at the same place.
const char* const pieces[] = {"Detail list", "Picker", "Popover", "Alert", "Progress overlay"};

}  // namespace

void ShowcaseListsViewController::viewDidLoad() { setTitle("Pieces"); }

void ShowcaseListsViewController::viewWillAppear(bool)
{
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
    // The table knows the checked row as its selection, so that choosing another unchecks it.
    if (auto table = tableView())
        table->selectRowAtIndexPath(IndexPath{Looks, chosenLook_}, false, TableViewScrollPosition::None);
    // The picker's choice shows in its row.
    if (auto table = tableView(); table && table->indexPathsForVisibleRows().size())
        if (auto cell = table->cellForRowAtIndexPath({Pieces, Picker}); cell && cell->detailTextLabel())
            cell->detailTextLabel()->setText(pickedAdjustment_);
}

long ShowcaseListsViewController::numberOfRowsInSection(TableView&, long section)
{
    return section == Looks ? long(std::size(looks)) : long(std::size(pieces));
}

std::optional<std::string> ShowcaseListsViewController::titleForHeaderInSection(TableView&, long section)
{
    return section == Looks ? "START WITH" : "PIECES";
}

std::shared_ptr<TableViewCell> ShowcaseListsViewController::cellForRowAtIndexPath(TableView& table, IndexPath ip)
{
    if (ip.section == Looks) {
        auto cell = table.dequeueReusableCellWithIdentifier("LookCell");
        if (!cell)
            cell = TableViewCell::create(TableViewCellStyle::Default, "LookCell");
        cell->textLabel()->setText(looks[ip.row]);
        // A dequeued cell may still carry the checkmark of the row it showed before, so the
        // accessory is set in both cases, None included.
        cell->setAccessoryType(
            ip.row == chosenLook_ ? TableViewCellAccessoryType::Checkmark : TableViewCellAccessoryType::None);
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        cell->setAccessibilityLabel(looks[ip.row]);
        return cell;
    }
    auto style = ip.row == Overlay ? TableViewCellStyle::Subtitle : TableViewCellStyle::Value1;
    // Piece cells are created afresh on each call, not dequeued, so rows without detail text or a
    // disclosure arrow have nothing old to clear.
    auto cell = TableViewCell::create(style, "");
    cell->textLabel()->setText(pieces[ip.row]);
    cell->setAccessibilityLabel(pieces[ip.row]);
    if (ip.row == DetailList)
        cell->detailTextLabel()->setText("40 rows");
    if (ip.row == Picker)
        cell->detailTextLabel()->setText(pickedAdjustment_);
    if (ip.row == Overlay)
        cell->detailTextLabel()->setText("A spinner and one line of text");
    if (ip.row == DetailList || ip.row == Picker)
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void ShowcaseListsViewController::didSelectRowAtIndexPath(TableView& table, IndexPath ip)
{
    if (ip.section == Looks) {
        chosenLook_ = ip.row;
        // When the table has no cell for the row, nothing is lost: cellForRowAtIndexPath draws the
        // mark from chosenLook_ once the row is built.
        if (auto cell = table.cellForRowAtIndexPath(ip))
            cell->setAccessoryType(TableViewCellAccessoryType::Checkmark);
        foundation::SystemLog::printf("Start with %s", looks[ip.row]);
        return;
    }
    // The table has let the checked row go for this one: the check goes back where it was.
    table.selectRowAtIndexPath(IndexPath{Looks, chosenLook_}, false, TableViewScrollPosition::None);
    // didDeselectRowAtIndexPath takes the mark off but leaves chosenLook_ alone, so the index is
    // still right here. With chosenLook_ at 1, a tap on Picker puts the mark back on "Balanced".
    if (auto cell = table.cellForRowAtIndexPath({Looks, chosenLook_}))
        cell->setAccessoryType(TableViewCellAccessoryType::Checkmark);
    open(ip.row, table, ip);
}

void ShowcaseListsViewController::didDeselectRowAtIndexPath(TableView& table, IndexPath ip)
{
    if (ip.section != Looks)
        return;
    if (auto cell = table.cellForRowAtIndexPath(ip))
        cell->setAccessoryType(TableViewCellAccessoryType::None);
}

// The name is stored before the table is asked for a cell. If there is no table or cell yet, the
// row gets the name from the member later, in cellForRowAtIndexPath or viewWillAppear.
void ShowcaseListsViewController::setPickedAdjustment(std::string name)
{
    pickedAdjustment_ = std::move(name);
    if (auto table = tableView())
        if (auto cell = table->cellForRowAtIndexPath({Pieces, Picker}))
            cell->detailTextLabel()->setText(pickedAdjustment_);
}

void ShowcaseListsViewController::open(long piece, TableView& table, IndexPath ip)
{
    auto* nav = navigationController();
    switch (piece) {
    case DetailList:
        if (nav)
            nav->pushViewController(ShowcaseDetailListViewController::create(), true);
        break;
    case Picker: {
        auto picker = ShowcasePickerViewController::create();
        // The callback holds this controller weakly, so the picker does not keep it alive; a pick
        // made after it has gone is dropped.
        std::weak_ptr<ShowcaseListsViewController> weak = sharedFromThis();
        picker->onPick = [weak](const std::string& name) {
            if (auto self = weak.lock())
                self->setPickedAdjustment(name);
        };
        if (nav)
            nav->pushViewController(picker, true);
        break;
    }
    case Popover: {
        // The popover is anchored to the tapped row's cell, so without a cell there is nothing to
        // point at and none is made.
        auto cell = table.cellForRowAtIndexPath(ip);
        if (!cell)
            return;
        popover_ = PopoverController::create(ShowcasePopoverContentViewController::create());
        popover_->setPopoverBackgroundViewClass<ShowcasePopoverBackgroundView>();
        // The same 240 by 110 as the root view and label frames in
        // ShowcasePopoverContentViewController::loadView; change them together.
        popover_->setPopoverContentSize({240, 110});
        popover_->setDelegate(sharedFromThis());
        popover_->presentPopoverFromRect(cell->textLabel()->frame(), *cell, PopoverArrowDirectionAny, true);
        break;
    }
    case Alert: {
        auto alert = AlertView::create("Lumarex toolkit", "An alert over the whole screen, with two buttons.",
            sharedFromThis(), std::string("Cancel"), std::vector<std::string>{"OK"});
        alert->show();
        break;
    }
    case Overlay: {
        // With a navigation controller the overlay goes over its whole view, not just this table;
        // otherwise it covers this controller's own view.
        View* host = nav ? nav->view().get() : view().get();
        auto overlay = ProgressOverlay::showAddedTo(*host, true);
        overlay->setLabelText("Saving photo to disk...");
        std::weak_ptr<View> weakHost = host->shared_from_this();
        // overlaySeconds is a double, so 1.5 seconds needs an explicit cast to the timer clock's
        // duration. Nothing is really saved meanwhile: this wait alone decides when the overlay
        // goes.
        auto wait = std::chrono::duration_cast<foundation::Timer::Clock::duration>(
            std::chrono::duration<double>(overlaySeconds));
        // The timer holds the host weakly; if that view is gone when it fires, there is nothing to
        // hide.
        foundation::Timer::schedule(foundation::RunLoop::main(), wait, false, [weakHost](foundation::Timer&) {
            if (auto h = weakHost.lock())
                ProgressOverlay::hideForView(*h, true);
        });
        break;
    }
    default: break;
    }
}

void ShowcaseListsViewController::popoverControllerDidDismissPopover(PopoverController&)
{
    foundation::SystemLog::write("Popover dismissed");
    // The member held a reference from the moment the popover was made; from here popover()
    // returns null until the next one is opened.
    popover_.reset();
}

void ShowcaseListsViewController::clickedButtonAtIndex(AlertView&, long index)
{
    foundation::SystemLog::printf("Alert button %ld", index);
}

}  // namespace ui::showcase
