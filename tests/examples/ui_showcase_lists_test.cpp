// The showcase's second half, driven by taps as a person would: the checkmark list, the longer
// list, the picker, the popover, the alert and the progress overlay, each against its reference
// picture.
#include <gtest/gtest.h>

#include <algorithm>
#include "examples/showcase/ShowcaseListsViewController.h"
#include "examples/showcase/ShowcasePickerViewController.h"
#include "examples/showcase/ShowcaseViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TestHarness.h"
#include "support/reference_picture.h"
#include "support/testdata.h"

using namespace ui;
using showcase::ShowcaseListsViewController;

namespace {

// Looks for a whole log line, not a part of one, so the expected text must match exactly.
bool logged(const TestHarness& h, const std::string& line)
{
    auto lines = h.logLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Keeps the harness, the navigation controller and the lists screen alive for a test. open must
// run first, as row and the test bodies use all three.
struct Lists : ::testing::Test {
    std::unique_ptr<TestHarness> h;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<ShowcaseListsViewController> lists;

    // Reaches the lists by tapping through the screens before it, so those taps are tested too.
    // Each runUntilIdle lets a push finish before the next view is looked up.
    void open(UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone)
    {
        h = std::make_unique<TestHarness>(idiom);
        nav = showcase::makeShowcase();
        h->setRootViewController(nav);
        h->runUntilIdle();
        h->tap(*h->findView("nextButton"));
        h->runUntilIdle();
        h->tap(*h->findView("More pieces"));
        h->runUntilIdle();
        // The cast gives null if the taps ended on some other screen, which the next line reports.
        lists = std::dynamic_pointer_cast<ShowcaseListsViewController>(nav->topViewController());
        ASSERT_TRUE(lists);
    }
    // Looks the cell up afresh on each call, so a check after a tap sees the current cell. The row
    // must have a cell at that moment, because the result is dereferenced.
    TableViewCell& row(long section, long r) { return *lists->tableView()->cellForRowAtIndexPath({section, r}); }
};

}  // namespace

TEST_F(Lists, TheChecklistMovesItsCheckmark)
{
    open();
    EXPECT_EQ(nav->navigationBar()->title(), "Pieces");
    // Taken before the first tap, since the reference shows the checkmark at its starting row.
    expectMatchesReference(h->snapshotScreen(), "ui_showcase_lists_phone.png");
    EXPECT_EQ(row(0, 1).accessoryType(), TableViewCellAccessoryType::Checkmark);
    h->tap(row(0, 2));
    EXPECT_EQ(lists->chosenLook(), 2);
    EXPECT_EQ(row(0, 2).accessoryType(), TableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(row(0, 1).accessoryType(), TableViewCellAccessoryType::None);
    EXPECT_TRUE(logged(*h, "Start with Vibrant"));
}

TEST_F(Lists, TheDetailListScrollsWithFewCells)
{
    open();
    h->tap(row(1, ShowcaseListsViewController::DetailList));
    h->runUntilIdle();
    auto table = std::dynamic_pointer_cast<TableView>(nav->topViewController()->view());
    ASSERT_TRUE(table);
    // 524 points of 56-point rows.
    EXPECT_EQ(table->visibleCells().size(), 10u);
    // 560 points are exactly ten rows, so row 10 comes to the top and the count stays at ten.
    // Stopping 40 points into a row would bring an eleventh into view.
    h->wheel({160, 300}, {0, 560});
    EXPECT_EQ(table->indexPathsForVisibleRows().front().row, 10);
    EXPECT_EQ(table->visibleCells().size(), 10u);
    EXPECT_TRUE(h->findView("Photo 15"));
    h->tap(*h->findView("Photo 15"));
    EXPECT_TRUE(logged(*h, "Photo 15 chosen"));
}

TEST_F(Lists, ThePickerReportsTheRowItSettlesOn)
{
    open();
    h->tap(row(1, ShowcaseListsViewController::Picker));
    h->runUntilIdle();
    auto screen = std::dynamic_pointer_cast<showcase::ShowcasePickerViewController>(nav->topViewController());
    ASSERT_TRUE(screen);
    // Two rows of 42 points up, held still before the finger lifts.
    Point p = TestHarness::centerOf(*screen->picker);
    h->touchDown(p);
    h->advance(0.02);
    h->touchMove({p.x, p.y - 10});  // the drag starts here
    // Four steps of 21 points, 0.02 seconds apart, end at p.y - 94. The first 10 points only start
    // the drag, so the wheel is expected to follow the other 84.
    for (int i = 1; i <= 4; ++i) {
        h->advance(0.02);
        h->touchMove({p.x, p.y - 10 - 84.0 * i / 4});
    }
    // Holding still lets the finger's speed die away before the release; otherwise the wheel could
    // coast past the second row.
    h->advance(0.2);
    h->touchUp({p.x, p.y - 94});
    // Gives the wheel time to settle, as the choice is reported for the row where it comes to
    // rest.
    h->advance(1);
    EXPECT_EQ(screen->chosenLabel->text(), "Chosen: Saturation");
    EXPECT_TRUE(logged(*h, "Picked Saturation"));
    expectMatchesReference(h->snapshotScreen(), "ui_showcase_picker_phone.png");
    // The choice must survive the screen that made it: after the pop, the list holds it and shows
    // it in the row's detail text.
    nav->popViewControllerAnimated(false);
    h->runUntilIdle();
    EXPECT_EQ(lists->pickedAdjustment(), "Saturation");
    EXPECT_EQ(row(1, ShowcaseListsViewController::Picker).detailTextLabel()->text(), "Saturation");
}

TEST_F(Lists, ThePopoverOpensAtItsRowAndATapOutsideClosesIt)
{
    open(UserInterfaceIdiom::Pad);
    h->tap(row(1, ShowcaseListsViewController::Popover));
    h->runUntilIdle();
    auto popover = lists->popover();
    ASSERT_TRUE(popover && popover->isPopoverVisible());
    // The cell's rectangle is converted out of the cell's own coordinates, because its lower edge
    // is compared with the popover's frame.
    Rect cell = row(1, ShowcaseListsViewController::Popover)
                    .convertRect(row(1, ShowcaseListsViewController::Popover).bounds(), nullptr);
    EXPECT_EQ(popover->popoverArrowDirection(), PopoverArrowDirectionUp);
    // With the arrow pointing up, the popover hangs below its row: its top edge must meet the
    // cell's bottom edge with no gap.
    EXPECT_DOUBLE_EQ(popover->popoverFrame().minY(), cell.maxY());
    expectMatchesReference(h->snapshotScreen(), "ui_showcase_popover_tablet.png");
    // A point near the bottom right corner of the tablet's screen, clear of both the popover and
    // its row.
    h->tap({700, 1000});
    h->runUntilIdle();
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_TRUE(logged(*h, "Popover dismissed"));
}

TEST_F(Lists, TheAlertReportsItsButton)
{
    open();
    h->tap(row(1, ShowcaseListsViewController::Alert));
    h->runUntilIdle();
    ASSERT_TRUE(h->findView("OK"));
    expectMatchesReference(h->snapshotScreen(), "ui_showcase_alert_phone.png");
    h->tap(*h->findView("OK"));
    h->runUntilIdle();
    EXPECT_TRUE(logged(*h, "Alert button 1"));
    EXPECT_FALSE(h->findView("OK"));
    // Opening a piece keeps the look's checkmark.
    EXPECT_EQ(row(0, 1).accessoryType(), TableViewCellAccessoryType::Checkmark);
    // Shows that the table takes taps again once the alert has gone, and that the checkmark can
    // still move.
    h->tap(row(0, 3));
    EXPECT_EQ(row(0, 1).accessoryType(), TableViewCellAccessoryType::None);
}

TEST_F(Lists, TheOverlayShowsForAMomentAndGoes)
{
    open();
    h->tap(row(1, ShowcaseListsViewController::Overlay));
    // Advances by the fade alone, so the overlay is fully shown but its time has not run out when
    // the picture is taken.
    h->advance(ProgressOverlay::fadeDuration);
    auto overlay = ProgressOverlay::overlayForView(*nav->view());
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->labelText(), "Saving photo to disk...");
    expectMatchesReference(h->snapshotScreen(), "ui_showcase_overlay_phone.png");
    // Covers the time on display and the fade out. Afterwards the overlay must be detached from
    // its parent as well as no longer found.
    h->advance(ShowcaseListsViewController::overlaySeconds + ProgressOverlay::fadeDuration);
    EXPECT_FALSE(ProgressOverlay::overlayForView(*nav->view()));
    EXPECT_FALSE(overlay->superview());
}
