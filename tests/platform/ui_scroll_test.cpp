// Scroll views and tables: dragging, gliding, the wheel, cells on screen and their reuse, selection
// and section headers.
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TestHarness.h"
#include "platform/ui/ViewController.h"

using namespace ui;

namespace {

// Gives each test a phone-sized harness with an empty root screen and a scripted finger. Tests add
// a scroll view, table or picker to root(), move it by drag, wheel or call, advance the harness's
// clock, and compare offsets, cells and delegate calls. Time passes only when a test advances it
// or runs to idle, so gliding and springing back can be checked at chosen moments.
struct Screen : ::testing::Test {
    TestHarness h{UserInterfaceIdiom::Phone};
    std::shared_ptr<ViewController> host = ViewController::create();
    void SetUp() override { h.setRootViewController(host); }
    View& root() { return *host->view(); }

    // A drag with exact steps: down, 10 points to start it, then the moves; no speed at the end
    // when `rest` (the finger holds still before it lifts).
    void dragBy(Point start, Point delta, bool rest = true)
    {
        h.touchDown(start);
        h.advance(0.02);
        // The first 10 points go in the direction of the drag on each axis that moves, and an axis
        // with no delta stays put. They only start the drag: a delta of -120 moves the finger 130
        // points but the content 120.
        Point p{start.x +
                (delta.x > 0          ? 10
                        : delta.x < 0 ? -10
                                      : 0),
            start.y +
                (delta.y > 0          ? 10
                        : delta.y < 0 ? -10
                                      : 0)};
        h.touchMove(p);
        // Four equal moves 0.02 s apart, so the speed depends on the delta alone; -120 makes four
        // steps of 30 points in 0.08 s.
        for (int i = 1; i <= 4; ++i) {
            h.advance(0.02);
            h.touchMove({p.x + delta.x * i / 4, p.y + delta.y * i / 4});
        }
        if (rest)
            h.advance(0.2);
        // Lifts at the point of the last move, so the release adds no distance of its own.
        h.touchUp({p.x + delta.x, p.y + delta.y});
    }
};

// Keeps the callbacks in order as words. Plain scroll steps are not recorded, so the expected
// lists do not depend on how many steps a drag or glide takes.
struct RecordingScrollDelegate : ScrollViewDelegate {
    std::vector<std::string> calls;
    void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBegin"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override
    {
        // Whether a glide will follow is written into the entry, so one list shows both the end of
        // the drag and what was promised after it.
        calls.push_back(decelerate ? "endDrag+glide" : "endDrag");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("endGlide"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("endAnimation"); }
};

}  // namespace

using ScrollViews = Screen;

TEST_F(ScrollViews, WithoutBounceTheOffsetNeverLeavesTheContent)
{
    auto scroll = ScrollView::create(Rect(0, 0, 320, 200));
    scroll->setContentSize({320, 1000});
    scroll->setBounces(false);
    root().addSubview(scroll);
    double lowest = 0;
    auto delegate = std::make_shared<RecordingScrollDelegate>();
    scroll->setDelegate(delegate);
    // Pulling down at the top: nothing moves, at no step.
    h.touchDown({160, 50});
    for (int y = 60; y <= 190; y += 10) {
        h.advance(0.02);
        h.touchMove({160, double(y)});
        // Keeps the smallest offset seen at any step; looking only at the end would miss a stretch
        // that had already sprung back.
        lowest = std::min(lowest, scroll->contentOffset().y);
    }
    h.touchUp({160, 190});
    h.runUntilIdle();
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    // A fast push far past the end stops exactly at the last screenful (1000 - 200).
    dragBy({160, 190}, {0, -2000}, false);
    h.advance(2);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 800}));
    // Only the first entry is compared, because what follows the drag is not the subject of this
    // test.
    EXPECT_EQ(delegate->calls.front(), "willBegin");
}

TEST_F(ScrollViews, WithBounceADragPastTheEndStretchesAndSpringsBack)
{
    auto scroll = ScrollView::create(Rect(0, 0, 320, 200));
    // Bounce is not set here, so the test also relies on its being on by default.
    scroll->setContentSize({320, 1000});
    root().addSubview(scroll);
    h.touchDown({160, 20});
    h.advance(0.02);
    h.touchMove({160, 30});  // starts the drag
    h.advance(0.02);
    h.touchMove({160, 130});
    // 100 points past the top move the content half as far.
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, -50);
    // The finger rests before lifting, so there is no speed to glide with and the return to the
    // top comes from the spring alone.
    h.advance(0.2);
    h.touchUp({160, 130});
    h.advance(1);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
}

TEST_F(ScrollViews, ADragMovesTheContentWithTheFingerAndAFlickGlidesOn)
{
    auto scroll = ScrollView::create(Rect(0, 0, 320, 200));
    scroll->setContentSize({320, 5000});
    root().addSubview(scroll);
    auto delegate = std::make_shared<RecordingScrollDelegate>();
    scroll->setDelegate(delegate);
    // With the finger at rest before it lifts, the content stops where it was left and the
    // delegate hears of no glide.
    dragBy({160, 180}, {0, -120});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 120}));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willBegin", "endDrag"}));
    delegate->calls.clear();
    // 120 points in 0.08 s is 1500 points a second: it glides on, past where the finger left it.
    dragBy({160, 180}, {0, -120}, false);
    // The glide is measured from the offset at release, so the distance dragged does not count
    // towards the 100 points required below.
    double released = scroll->contentOffset().y;
    EXPECT_TRUE(scroll->isDecelerating());
    // Two seconds must be enough to stop. Even at an unchanging 1500 points a second the content
    // would stay short of its end at 4800, so it is the slowing that stops it, not the limit.
    h.advance(2);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_GT(scroll->contentOffset().y, released + 100);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willBegin", "endDrag+glide", "endGlide"}));
}

TEST_F(ScrollViews, TheWheelScrollsWithinTheContentAndSidewaysForAStrip)
{
    auto scroll = ScrollView::create(Rect(0, 0, 320, 200));
    scroll->setContentSize({320, 500});
    root().addSubview(scroll);
    h.wheel({100, 100}, {0, 120});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 120}));
    // 120 + 1000 would be far past the end, so the offset is held at 500 - 200 = 300.
    h.wheel({100, 100}, {0, 1000});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 300}));
    h.wheel({100, 100}, {0, -1000});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));

    auto strip = ScrollView::create(Rect(0, 300, 320, 100));
    strip->setContentSize({727, 100});
    root().addSubview(strip);
    // The strip's content is as high as the strip itself, so an up-and-down wheel has only the
    // sideways direction left to move it.
    h.wheel({100, 350}, {0, 80});
    EXPECT_EQ(strip->contentOffset(), (Point{80, 0}));
}

TEST_F(ScrollViews, ScrollingOffKeepsTheContentStill)
{
    auto scroll = ScrollView::create(Rect(0, 0, 320, 200));
    scroll->setContentSize({320, 1000});
    // This has to stop the finger and the wheel alike; both are tried below before the offset is
    // checked once.
    scroll->setScrollEnabled(false);
    root().addSubview(scroll);
    dragBy({160, 180}, {0, -120});
    h.wheel({100, 100}, {0, 120});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
}

TEST_F(ScrollViews, ADragStartingOnAButtonScrollsInsteadOfPressingIt)
{
    auto strip = ScrollView::create(Rect(0, 0, 320, 100));
    strip->setContentSize({727, 100});
    root().addSubview(strip);
    auto button = Button::create(Rect(10, 0, 69, 69));
    int presses = 0;
    button->addTarget([&](Sender&) { presses++; }, ControlEventTouchUpInside);
    strip->addSubview(button);
    // A plain tap first shows that the button works inside a scroll view, so the missing press
    // after the drag means something.
    h.tap(*button);
    EXPECT_EQ(presses, 1);
    // The finger starts on the button and ends at x = -30. The content has moved 60 points by
    // then, so the button spans -50 to 19 and the finger lifts over it. The press must therefore
    // have been cancelled when the drag began.
    dragBy({40, 30}, {-60, 0});
    EXPECT_EQ(strip->contentOffset(), (Point{60, 0}));
    EXPECT_EQ(presses, 1);
}

namespace {

// Hands the scroll view the view to scale. That view starts at 100 × 80, so the expected sizes are
// these numbers times the scale.
struct Zoomer : ScrollViewDelegate {
    std::shared_ptr<View> content = View::create(Rect(0, 0, 100, 80));
    int zooms = 0;
    std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return content; }
    void scrollViewDidZoom(ScrollView&) override { zooms++; }
};

}  // namespace

TEST_F(ScrollViews, ZoomingScalesTheZoomingViewWithinTheLimits)
{
    auto scroll = ScrollView::create(Rect(0, 0, 320, 200));
    root().addSubview(scroll);
    // Without a delegate there is no view to scale, so the request is ignored instead of being
    // remembered for later.
    scroll->setZoomScale(2);
    EXPECT_EQ(scroll->zoomScale(), 1);  // no zooming view yet
    auto zoomer = std::make_shared<Zoomer>();
    scroll->addSubview(zoomer->content);
    scroll->setDelegate(zoomer);
    scroll->setMinimumZoomScale(0.5);
    scroll->setMaximumZoomScale(3);
    struct Case {
        double asked, scale;
        Size size;
    };
    // The limits are 0.5 and 3, so 5 becomes 3 and 0.1 becomes 0.5. The last case returns to 1,
    // which gives the animated zoom further down a known start of 100 points.
    for (Case c : {Case{2, 2, {200, 160}}, Case{5, 3, {300, 240}}, Case{0.1, 0.5, {50, 40}}, Case{1, 1, {100, 80}}}) {
        scroll->setZoomScale(c.asked);
        EXPECT_EQ(scroll->zoomScale(), c.scale) << c.asked;
        EXPECT_EQ(zoomer->content->frame().size, c.size) << c.asked;
        // The content size must follow the scaled view, or the scrollable range would no longer
        // fit what is shown.
        EXPECT_EQ(scroll->contentSize(), c.size) << c.asked;
    }
    // Each of the four requests changed the scale, from 1 to 2, 3, 0.5 and back to 1, and each
    // change is reported once.
    EXPECT_EQ(zoomer->zooms, 4);
    scroll->setZoomScale(2, true);
    h.advance(ScrollView::scrollAnimationDuration / 2);
    // The displayed width is read here, as it is the one that travels between 100 and 200 while
    // the animation runs.
    double w = zoomer->content->presentationFrame().width();
    EXPECT_GT(w, 100);
    EXPECT_LT(w, 200);
    h.runUntilIdle();
    EXPECT_EQ(zoomer->content->presentationFrame().size, (Size{200, 160}));
}

namespace {

// A table of rows that counts the cells it has to make.
struct Rows : TableViewDataSource, TableViewDelegate {
    std::vector<long> rowsPerSection{100};
    std::vector<std::string> titles;
    // asked counts the table's requests for a cell and made counts those that found nothing to
    // reuse, so the difference is the number of reused cells.
    int made = 0, asked = 0;
    std::vector<std::string> events;
    std::optional<double> headerHeight;
    // Picks the one section that gets its own header view and the height in headerHeight; -1
    // matches no section.
    long customHeaderSection = -1;

    long numberOfSectionsInTableView(TableView&) override { return long(rowsPerSection.size()); }
    long numberOfRowsInSection(TableView&, long s) override { return rowsPerSection[size_t(s)]; }
    std::optional<std::string> titleForHeaderInSection(TableView&, long s) override
    {
        // Sections past the end of the list have no title, so a test need only name the ones it
        // cares about.
        if (size_t(s) < titles.size())
            return titles[size_t(s)];
        return std::nullopt;
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath ip) override
    {
        asked++;
        // A cell is made only when none is waiting under this identifier. The identifier must be
        // the one given at creation, or no cell would ever be found again.
        auto cell = t.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            made++;
            cell = TableViewCell::create(TableViewCellStyle::Default, "Row");
        }
        // Set for new and reused cells alike, because a reused one still carries the text of its
        // former row.
        cell->textLabel()->setText("Row " + std::to_string(ip.section) + "." + std::to_string(ip.row));
        return cell;
    }
    std::optional<double> heightForHeaderInSection(TableView&, long s) override
    {
        return s == customHeaderSection ? headerHeight : std::nullopt;
    }
    std::shared_ptr<View> viewForHeaderInSection(TableView&, long s) override
    {
        if (s != customHeaderSection)
            return nullptr;
        auto v = View::create();
        v->setAccessibilityLabel("custom header");
        return v;
    }
    void didSelectRowAtIndexPath(TableView&, IndexPath ip) override
    {
        events.push_back("select " + std::to_string(ip.section) + "." + std::to_string(ip.row));
    }
    void didDeselectRowAtIndexPath(TableView&, IndexPath ip) override
    {
        events.push_back("deselect " + std::to_string(ip.section) + "." + std::to_string(ip.row));
    }
};

// Drops the section numbers, so the result is clear only for a table with a single section.
std::vector<long> visibleRows(const TableView& t)
{
    std::vector<long> rows;
    for (auto& ip : t.indexPathsForVisibleRows())
        rows.push_back(ip.row);
    return rows;
}

long cellSubviews(const TableView& t)
{
    long n = 0;
    // Only subviews that are cells are counted, since a table may have other views among them,
    // such as headers.
    for (auto& v : t.subviews())
        n += dynamic_cast<TableViewCell*>(v.get()) != nullptr;
    return n;
}

}  // namespace

using Tables = Screen;

TEST_F(Tables, OnlyTheRowsOnScreenHaveCellsAndScrolledOffCellsAreReused)
{
    auto rows = std::make_shared<Rows>();
    auto table = TableView::create(Rect(0, 0, 320, 440));
    table->setDataSource(rows);
    table->setDelegate(rows);
    root().addSubview(table);
    h.runUntilIdle();
    // 440 points of 44-point rows: rows 0 to 9.
    EXPECT_EQ(table->contentSize(), (Size{320, 4400}));
    EXPECT_EQ(visibleRows(*table), (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(cellSubviews(*table), 10);
    EXPECT_EQ(rows->made, 10);
    // Half a row down, row 10 peeks in at the bottom while row 0 is still partly there.
    table->setContentOffset({0, 22});
    // At offset 22 the screen shows 22 to 462. Row 0 ends at 44 and row 10 starts at 440, so both
    // are partly visible and 11 cells are needed.
    EXPECT_EQ(visibleRows(*table).size(), 11u);
    EXPECT_EQ(rows->made, 11);
    // A screenful further, every cell comes from the ones that scrolled away.
    table->setContentOffset({0, 440});
    EXPECT_EQ(visibleRows(*table), (std::vector<long>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    // Ten cells are in the table although eleven were made; the spare one must have been taken
    // out, not left among the subviews.
    EXPECT_EQ(cellSubviews(*table), 10);
    EXPECT_EQ(rows->made, 11);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 12})->textLabel()->text(), "Row 0.12");
    // A row off screen has no cell, so callers must be ready for null.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), nullptr);
    // Cell frames are in content coordinates, 12 × 44 = 528, and do not depend on the offset.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 12})->frame(), Rect(0, 528, 320, 44));
    // Reloading asks again for what is on screen, still with the same cells.
    int before = rows->asked;
    table->reloadData();
    // Ten requests for ten visible rows: reloading does not touch the other ninety. They come at
    // once, before the harness runs again.
    EXPECT_EQ(rows->asked - before, 10);
    EXPECT_EQ(rows->made, 11);
}

TEST_F(Tables, TapsSelectAndTheTableDeselectsThePreviousRowFirst)
{
    auto rows = std::make_shared<Rows>();
    rows->rowsPerSection = {6};
    auto table = TableView::create(Rect(0, 0, 320, 440));
    table->setDataSource(rows);
    table->setDelegate(rows);
    root().addSubview(table);
    h.runUntilIdle();
    h.tap(*table->cellForRowAtIndexPath({0, 2}));
    h.tap(*table->cellForRowAtIndexPath({0, 5}));
    h.tap(*table->cellForRowAtIndexPath({0, 5}));
    // Tapping another row reports the old one as deselected before the new one is selected.
    // Tapping the selected row again reports a second selection with no deselection between.
    EXPECT_EQ(rows->events, (std::vector<std::string>{"select 0.2", "deselect 0.2", "select 0.5", "select 0.5"}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 5})->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());

    // Choosing in code tells the delegate nothing.
    rows->events.clear();
    table->selectRowAtIndexPath(IndexPath{0, 1}, false, TableViewScrollPosition::None);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 5})->isSelected());
    table->deselectRowAtIndexPath({0, 1}, false);
    // Once the selected row is deselected the result is empty, not some index that stands for no
    // row.
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_TRUE(rows->events.empty());

    // Taller rows keep the selection.
    table->selectRowAtIndexPath(IndexPath{0, 3}, false, TableViewScrollPosition::None);
    // Row 3 moves to 3 × 60 = 180. The new height must reach the cells already on screen as well
    // as the computed rectangles.
    table->setRowHeight(60);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 3}), Rect(0, 180, 320, 60));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3})->frame(), Rect(0, 180, 320, 60));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
    EXPECT_TRUE(rows->events.empty());

    // A drag over the rows scrolls and selects nothing.
    rows->rowsPerSection = {40};
    table->reloadData();
    dragBy(TestHarness::centerOf(*table->cellForRowAtIndexPath({0, 4})), {0, -100});
    // The finger went down on row 4, so a table that selected on touch down or on lifting would
    // leave an entry here.
    EXPECT_TRUE(rows->events.empty());
    EXPECT_GT(table->contentOffset().y, 0);
}

TEST_F(Tables, GroupedSectionsHaveTheirHeadersAndSpacing)
{
    auto rows = std::make_shared<Rows>();
    rows->rowsPerSection = {3, 2, 1};
    rows->titles = {"First", "Second"};
    // Section 2 has no title in the list above and gets its own view and a height of 45, so titled
    // and custom headers are tested side by side.
    rows->customHeaderSection = 2;
    rows->headerHeight = 45;
    auto table = TableView::create(Rect(0, 0, 320, 568), TableViewStyle::Grouped);
    table->setDataSource(rows);
    table->setDelegate(rows);
    root().addSubview(table);
    h.runUntilIdle();
    // Header 38, rows 3 × 44, footer 18, then the next section.
    EXPECT_EQ(table->rectForHeaderInSection(0), Rect(0, 0, 320, 38));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), Rect(0, 38, 320, 44));
    // 38 + 3 × 44 + 18 = 188 is where the second section starts; with two rows it is 144 high,
    // which puts the third at 332.
    EXPECT_EQ(table->rectForHeaderInSection(1), Rect(0, 188, 320, 38));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 1}), Rect(0, 270, 320, 44));
    EXPECT_EQ(table->rectForHeaderInSection(2), Rect(0, 332, 320, 45));
    EXPECT_EQ(table->contentSize().height, 332 + 45 + 44 + 18);
    auto second = table->headerViewForSection(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->frame(), Rect(0, 188, 320, 38));
    EXPECT_TRUE(h.findView("Second"));
    auto custom = table->headerViewForSection(2);
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->accessibilityLabel(), "custom header");
    // The view was created without a frame, so the table itself must give it its place, its width
    // and the delegate's height.
    EXPECT_EQ(custom->frame(), Rect(0, 332, 320, 45));
}

TEST_F(Tables, APlainTableKeepsTheCurrentHeaderAtTheTop)
{
    auto rows = std::make_shared<Rows>();
    rows->rowsPerSection = {10, 10};
    rows->titles = {"A", "B"};
    auto table = TableView::create(Rect(0, 0, 320, 300));
    table->setDataSource(rows);
    table->setDelegate(rows);
    root().addSubview(table);
    h.runUntilIdle();
    table->setContentOffset({0, 100});
    // At offset 100 a header at y = 100 in content coordinates is exactly at the top of the
    // screen, although its section begins at 0.
    EXPECT_EQ(table->headerViewForSection(0)->frame(), Rect(0, 100, 320, 22));
    // Section 0 ends at 22 + 440; its header is pushed up by the next one.
    table->setContentOffset({0, 450});
    // The header may not pass the end of its section, so its last place is 462 - 22 = 440. At
    // offset 450 its upper 10 points are already out of view.
    EXPECT_EQ(table->headerViewForSection(0)->frame(), Rect(0, 440, 320, 22));
    EXPECT_EQ(table->headerViewForSection(1)->frame(), Rect(0, 462, 320, 22));
}

TEST_F(Tables, CellStylesLayOutTheirLabelsAndAccessories)
{
    auto plain = TableViewCell::create(TableViewCellStyle::Default, "a");
    // The default style has no second label, so callers must check before using it.
    EXPECT_FALSE(plain->detailTextLabel());
    auto value = TableViewCell::create(TableViewCellStyle::Value1, "b");
    value->textLabel()->setText("Slider or Presets");
    value->detailTextLabel()->setText("On");
    value->setFrame(Rect(0, 0, 320, 44));
    // The cell is in no table or window, so nothing else would trigger its layout; the test asks
    // for it directly after setting the frame.
    value->layoutSubviews();
    EXPECT_EQ(value->detailTextLabel()->textAlignment(), TextAlignment::Right);
    EXPECT_DOUBLE_EQ(value->detailTextLabel()->frame().maxX(), 320 - 15);
    auto subtitle = TableViewCell::create(TableViewCellStyle::Subtitle, "c");
    subtitle->textLabel()->setText("Camera Roll (12)");
    subtitle->detailTextLabel()->setText("detail");
    subtitle->setFrame(Rect(0, 0, 320, 44));
    subtitle->layoutSubviews();
    EXPECT_LT(subtitle->textLabel()->frame().maxY(), subtitle->detailTextLabel()->frame().maxY());
    // An accessory view sits at the right margin, the text indented by level × width.
    auto mark = View::create(Rect(0, 0, 24, 10));
    plain->setAccessoryView(mark);
    plain->setIndentationLevel(1);
    plain->setIndentationWidth(26);
    plain->setFrame(Rect(0, 0, 290, 36));
    plain->layoutSubviews();
    // 290 - 15 - 24 = 251 across, and (36 - 10) / 2 = 13 down to centre it. The accessory keeps
    // the size it came with.
    EXPECT_EQ(mark->frame(), Rect(290 - 15 - 24, 13, 24, 10));
    // The indentation of 1 × 26 is added to the left margin of 15, so the text starts at 41.
    EXPECT_DOUBLE_EQ(plain->textLabel()->frame().minX(), 15 + 26);
    plain->setLayoutMargins({0, 0, 0, 0});
    plain->layoutSubviews();
    // Without margins the accessory touches the right edge, at 290 - 24 = 266, so the 15 points
    // above came from the margins.
    EXPECT_EQ(mark->frame(), Rect(290 - 24, 13, 24, 10));
}

namespace {

struct Wheel : PickerViewDataSource, PickerViewDelegate {
    long rows = 10;
    std::vector<std::pair<long, long>> reports;  // row, component
    // Runs inside the report, so a test can change the selection at the moment the picker is still
    // announcing one. It may be left empty.
    std::function<void(PickerView&, long)> onSelect;
    long numberOfComponentsInPickerView(PickerView&) override { return 1; }
    long numberOfRowsInComponent(PickerView&, long) override { return rows; }
    std::optional<std::string> titleForRow(PickerView&, long row, long) override
    {
        return "Item " + std::to_string(row);
    }
    std::optional<double> rowHeightForComponent(PickerView&, long) override { return 42; }
    void didSelectRow(PickerView& p, long row, long component) override
    {
        reports.emplace_back(row, component);
        if (onSelect)
            onSelect(p, row);
    }
};

}  // namespace

struct Pickers : Screen {
    std::shared_ptr<Wheel> wheel = std::make_shared<Wheel>();
    std::shared_ptr<PickerView> picker;
    // 216 high with 42-point rows: the middle band starts 87 points down, so row r rests at the
    // offset 42 r - 87.
    void make(long rows)
    {
        // The number of rows has to be set before the picker gets its data source and starts
        // asking.
        wheel->rows = rows;
        picker = PickerView::create(Rect(0, 100, 320, 216));
        picker->setDataSource(wheel);
        picker->setDelegate(wheel);
        root().addSubview(picker);
        h.runUntilIdle();
    }
    // Relies on the first subview being the scroll view of the single column. The cast is
    // unchecked, so putting another view in front would break it.
    ScrollView& column() { return static_cast<ScrollView&>(*picker->subviews().front()); }
};

TEST_F(Pickers, ADragSettlesOnTheNearestRowAndReportsItOnce)
{
    struct Case {
        double drag;
        long row;
    };
    // 100 points is 2.38 rows, 115 points 2.74 rows, 10 points 0.24 rows.
    for (Case c : {Case{100, 2}, Case{115, 3}, Case{10, 0}}) {
        make(10);
        ASSERT_EQ(picker->selectedRowInComponent(0), 0);
        // From the resting offset of -87 a drag of 100 leads to 13, nearest to row 2, which rests
        // at 84 - 87 = -3. A drag of 115 leads to 28 and goes on to row 3 at 39.
        dragBy({160, 300}, {0, -c.drag});
        h.advance(1);
        EXPECT_EQ(wheel->reports, (std::vector<std::pair<long, long>>{{c.row, 0}})) << c.drag;
        EXPECT_EQ(picker->selectedRowInComponent(0), c.row);
        EXPECT_DOUBLE_EQ(column().contentOffset().y, 42.0 * c.row - 87);
        // The next picker is made in the same place, so the old one is removed, and the reports
        // are cleared because both pickers share one wheel.
        picker->removeFromSuperview();
        wheel->reports.clear();
    }
}

TEST_F(Pickers, AFlickSpinsOnAndStillEndsOnAWholeRow)
{
    make(40);
    dragBy({160, 300}, {0, -120}, false);
    h.advance(2);
    // Stops the test if there is no report, since front() on an empty list is undefined.
    ASSERT_EQ(wheel->reports.size(), 1u);
    long row = wheel->reports.front().first;
    // The drag alone covers 120 / 42 = 2.86 rows and would settle on row 3, so a row beyond 5
    // shows that the wheel spun on after release.
    EXPECT_GT(row, 5);
    EXPECT_EQ(picker->selectedRowInComponent(0), row);
    EXPECT_DOUBLE_EQ(column().contentOffset().y, 42.0 * row - 87);
}

TEST_F(Pickers, ChoosingARowInCodeReportsNothing)
{
    make(10);
    picker->selectRow(5, 0, true);
    // The chosen row is known at once, while the animation that brings it to the middle has yet to
    // run.
    EXPECT_EQ(picker->selectedRowInComponent(0), 5);
    h.advance(1);
    EXPECT_DOUBLE_EQ(column().contentOffset().y, 42.0 * 5 - 87);
    picker->selectRow(7, 0, false);
    EXPECT_DOUBLE_EQ(column().contentOffset().y, 42.0 * 7 - 87);
    // A row past the end is brought back to the last one, 9, instead of being refused.
    picker->selectRow(99, 0, false);
    EXPECT_EQ(picker->selectedRowInComponent(0), 9);
    EXPECT_TRUE(wheel->reports.empty());
    // A wheel that jumps to another copy of the same row while it reports does not report again.
    wheel->onSelect = [](PickerView& p, long row) { p.selectRow(row % 3, 0, false); };
    // 84 points down is two rows back, from 9 to 7. The hook then selects 7 % 3 = 1 from inside
    // the report, and the list must still hold just the report for 7.
    dragBy({160, 300}, {0, 84});
    h.advance(1);
    EXPECT_EQ(wheel->reports, (std::vector<std::pair<long, long>>{{7, 0}}));
    EXPECT_EQ(picker->selectedRowInComponent(0), 1);
}

TEST_F(Pickers, ATapOrAWheelTurnGoesToARowAndReportsIt)
{
    make(10);
    // The row under the middle band: 150 points down the picker is 63 points into the rows.
    h.tap({160, 250});
    h.advance(1);
    // 63 / 42 = 1.5, so the tap falls in the middle of row 1, which then moves to the band.
    EXPECT_EQ(wheel->reports, (std::vector<std::pair<long, long>>{{1, 0}}));
    wheel->reports.clear();
    // Row 1 rests at 42 - 87 = -45, so 50 points of wheel lead to 5. That is 92 / 42 = 2.19 rows,
    // and the wheel settles on row 2.
    h.wheel({160, 200}, {0, 50});
    h.advance(1);
    EXPECT_EQ(wheel->reports, (std::vector<std::pair<long, long>>{{2, 0}}));
    EXPECT_TRUE(picker->viewForRow(2, 0));
    // The delegate gives only titles, so the row's view is a label made by the picker; the cast
    // depends on that.
    EXPECT_EQ(static_cast<Label&>(*picker->viewForRow(2, 0)).text(), "Item 2");
}

TEST_F(Pickers, ANewSizeKeepsTheWheelOnItsRow)
{
    make(10);
    picker->selectRow(4, 0, false);
    picker->setFrame(Rect(0, 100, 320, 162));
    h.runUntilIdle();
    // The band now starts (162 - 42) / 2 = 60 points down.
    EXPECT_EQ(picker->selectedRowInComponent(0), 4);
    // The offset goes from 168 - 87 = 81 to 168 - 60 = 108. Keeping 81 would leave the band
    // between rows 3 and 4.
    EXPECT_DOUBLE_EQ(column().contentOffset().y, 42.0 * 4 - 60);
    EXPECT_EQ(column().frame(), Rect(0, 0, 320, 162));
    // The wheel moved to follow the new size, not because a row was chosen, so the delegate hears
    // nothing.
    EXPECT_TRUE(wheel->reports.empty());
}
