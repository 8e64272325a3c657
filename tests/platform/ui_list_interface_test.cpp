// Interface files that hold scroll views, tables, pickers and spinners.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/InterfaceBindings.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TestHarness.h"
#include "platform/ui/ViewController.h"
#include "interface_folder.h"
#include "support/testdata.h"

using namespace ui;

namespace {

// Stands as the owner of a loaded interface file and fills three roles at once: it receives the
// named views through its outlets, supplies the rows of the table and the picker, and counts
// scroll callbacks. The first test writes a file under the name given to the constructor, puts the
// screen in the harness and then reads the views back through the outlets.
class ListScreen : public ViewController,
                   public TableViewDataSource,
                   public TableViewDelegate,
                   public PickerViewDataSource,
                   public PickerViewDelegate {
public:
    explicit ListScreen(std::string name) : ViewController(std::move(name)) {}
    // The strings must match the "outlet" names in the interface file, as they are the only link
    // between a view described there and the member that receives it.
    void declareInterface(InterfaceBindings& b) override
    {
        b.outlet("tableView", tableView);
        b.outlet("pickerView", pickerView);
        b.outlet("strip", strip);
        b.outlet("thumbs", thumbs);
        b.outlet("spinner", spinner);
    }
    // The same three rows for whatever section is asked about. At the file's row height of 36 they
    // take 108 of the table's 200 points, so all three have cells on screen.
    long numberOfRowsInSection(TableView&, long) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) override
    {
        return TableViewCell::create(TableViewCellStyle::Subtitle, "TableCell");
    }
    long numberOfComponentsInPickerView(PickerView&) override { return 1; }
    long numberOfRowsInComponent(PickerView&, long) override { return 5; }
    // The strip and the table both name the owner as delegate, so their callbacks share this
    // counter. The test asks only for more than zero, not for a number of steps.
    void scrollViewDidScroll(ScrollView&) override { scrolls++; }

    std::weak_ptr<TableView> tableView;
    std::shared_ptr<PickerView> pickerView;
    std::weak_ptr<ScrollView> strip;
    std::weak_ptr<View> thumbs;
    std::weak_ptr<ActivityIndicatorView> spinner;
    int scrolls = 0;
};

// Implements none of the data source or delegate interfaces, so a file that names "owner" as a
// data source has nothing to connect to.
class PlainScreen : public ViewController {
public:
    explicit PlainScreen(std::string name) : ViewController(std::move(name)) {}
};

using ListInterfaces = InterfaceFolder;

// The strip's content is 727 wide in a 320-point frame, which leaves 407 points to scroll
// sideways, and exactly as high as the frame, which leaves none up or down. The thumbs view is
// pinned by constraints to its superview, the strip.
const char* listFile = R"({"views": [{"type": "View", "frame": [0, 0, 320, 568], "subviews": [
    {"type": "TableView", "outlet": "tableView", "frame": [0, 0, 320, 200],
     "properties": {"style": "grouped", "rowHeight": 36, "separatorStyle": "none", "scrollEnabled": false,
                    "dataSource": "owner", "delegate": "owner"}},
    {"type": "PickerView", "outlet": "pickerView", "frame": [0, 200, 320, 216],
     "properties": {"showsSelectionIndicator": true, "dataSource": "owner", "delegate": "owner"}},
    {"type": "ScrollView", "outlet": "strip", "frame": [0, 420, 320, 100],
     "properties": {"contentSize": [727, 100], "bounces": false, "delegate": "owner"},
     "subviews": [{"type": "View", "outlet": "thumbs", "frame": [0, 0, 727, 100],
                   "constraints": [{"attribute": "leading", "to": "superview"}, {"attribute": "top", "to": "superview"}]}]},
    {"type": "ActivityIndicatorView", "outlet": "spinner", "frame": [0, 530, 37, 37],
     "properties": {"style": "whiteLarge", "hidesWhenStopped": false}}
]}]})";

}  // namespace

TEST_F(ListInterfaces, TablesPickersAndScrollViewsComeWithTheirSettingsAndConnections)
{
    // The file has to exist before the screen's view is loaded, because the screen knows it only
    // by the name "Lists".
    write("Lists.json", listFile);
    TestHarness h;
    auto screen = std::make_shared<ListScreen>("Lists");
    h.setRootViewController(screen);
    h.runUntilIdle();
    auto table = screen->tableView.lock();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->style(), TableViewStyle::Grouped);
    EXPECT_EQ(table->rowHeight(), 36);
    EXPECT_EQ(table->separatorStyle(), TableViewCellSeparatorStyle::None);
    EXPECT_FALSE(table->isScrollEnabled());
    EXPECT_EQ(table->visibleCells().size(), 3u);
    ASSERT_TRUE(screen->pickerView);
    EXPECT_TRUE(screen->pickerView->showsSelectionIndicator());
    EXPECT_EQ(screen->pickerView->numberOfRowsInComponent(0), 5);
    auto spinner = screen->spinner.lock();
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->style(), ActivityIndicatorViewStyle::WhiteLarge);
    // The file never starts the spinner, so it is visible here only because hidesWhenStopped is
    // false.
    EXPECT_FALSE(spinner->isHidden());

    // Content pinned to a scroll view stays pinned to the content while it scrolls.
    auto strip = screen->strip.lock();
    ASSERT_TRUE(strip);
    EXPECT_FALSE(strip->bounces());
    // The point lies inside the strip, which covers 420 to 520 down the screen. With no room to
    // move vertically, the 100 points of wheel travel go sideways.
    h.wheel({160, 470}, {0, 100});
    EXPECT_EQ(strip->contentOffset(), (Point{100, 0}));
    EXPECT_GT(screen->scrolls, 0);
    h.runUntilIdle();
    // Scrolling changes the strip's offset and leaves its subviews' frames alone. Running to idle
    // first gives layout a chance to solve the constraints again; pinning to the visible edge
    // instead would put the origin at 100.
    EXPECT_EQ(screen->thumbs.lock()->frame().origin, (Point{0, 0}));
}

TEST_F(ListInterfaces, AnOwnerThatIsNoDataSourceIsAnError)
{
    write("Bad.json", R"({"views": [{"type": "TableView", "properties": {"dataSource": "owner"}}]})");
    auto screen = std::make_shared<PlainScreen>("Bad");
    try {
        // The constructor ran outside the try block, so the error has to come from this first
        // request for the view, which is what reads the file.
        screen->view();
        FAIL() << "loaded";
    } catch (const InterfaceError& e) {
        // Only part of the message is compared, so the text around it may change; the whole
        // message is printed when the part is absent.
        EXPECT_NE(std::string(e.what()).find("not a table view data source"), std::string::npos) << e.what();
    }
    // No data source is named this time, which leaves the unknown style word as the one thing that
    // can make loading fail.
    write("Style.json", R"({"views": [{"type": "TableView", "properties": {"style": "fancy"}}]})");
    auto other = std::make_shared<PlainScreen>("Style");
    EXPECT_THROW(other->view(), InterfaceError);
}
