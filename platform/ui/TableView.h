#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

namespace ui {

class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellSeparatorStyle { None, SingleLine };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

// Where a table's rows come from. The calls are named by what they ask (the table is always the
// first argument).
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(TableView&) { return 1; }
    virtual long numberOfRowsInSection(TableView&, long section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath indexPath) = 0;
    // A title drawn in the table's own header style when the delegate gives no header view.
    virtual std::optional<std::string> titleForHeaderInSection(TableView&, long /*section*/) { return std::nullopt; }
};

// What a table asks and tells the screen besides its data. Heights left empty take the table's
// own (rowHeight, sectionHeaderHeight).
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> heightForHeaderInSection(TableView&, long /*section*/) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, long /*section*/) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
    virtual bool shouldHighlightRowAtIndexPath(TableView&, IndexPath) { return true; }
    virtual void didSelectRowAtIndexPath(TableView&, IndexPath) {}
    virtual void didDeselectRowAtIndexPath(TableView&, IndexPath) {}
};

// Rows in sections, each section with an optional header, scrolled vertically. Only the rows on
// screen have cells: a row that scrolls away gives its cell back to the table, which hands it out
// again through dequeueReusableCellWithIdentifier. In the plain style headers stay at the top while
// their section scrolls under them; in the grouped style sections are set apart on a grey ground.
class TableView : public ScrollView {
    UI_CREATABLE(TableView)
public:
    TableViewStyle style() const { return style_; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }
    // The delegate is also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    // Asks the data source again for everything; the selection is dropped.
    void reloadData();
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    long numberOfSections() const;
    long numberOfRowsInSection(long section) const;
    Rect rectForRowAtIndexPath(IndexPath indexPath) const;
    Rect rectForHeaderInSection(long section) const;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::shared_ptr<View> headerViewForSection(long section) const;
    void scrollToRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position, bool animated);

    // Programmatic selection tells the delegate nothing.
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool a) { allowsSelection_ = a; }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double h);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double h);

    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(Color c);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle s);
    // Given to every cell before the delegate's willDisplayCell, which may change it per cell.
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(EdgeInsets insets);
    EdgeInsets layoutMargins() const { return layoutMargins_; }
    void setLayoutMargins(EdgeInsets margins);
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);

    void layoutSubviews() override;

    static constexpr double defaultRowHeight = 44;

protected:
    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
    void contentOffsetDidChange() override;

private:
    friend class TableViewCell;
    struct Section {
        double top = 0;
        double headerHeight = 0;
        std::vector<double> rowTops;  // from the section's top, one more than the rows: the end
        double footerHeight = 0;
        double height() const { return headerHeight + (rowTops.empty() ? 0 : rowTops.back()) + footerHeight; }
    };
    void ensureLoaded();
    void measure();
    void remeasure();
    void updateVisible();
    std::shared_ptr<View> makeHeader(long section);
    void configure(TableViewCell& cell, IndexPath indexPath);
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    void cellTouchBegan(TableViewCell& cell);
    void cellTouchCancelled(TableViewCell& cell);
    void cellTapped(TableViewCell& cell);

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    bool loaded_ = false;
    bool updating_ = false;
    std::vector<Section> sections_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<long, std::shared_ptr<View>> headers_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusable_;
    std::optional<IndexPath> selected_;
    bool allowsSelection_ = true;
    double rowHeight_ = defaultRowHeight;
    double sectionHeaderHeight_;
    double sectionFooterHeight_;
    Color separatorColor_ = Color::grey(0.78);
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    EdgeInsets separatorInset_{0, TableViewCell::defaultMargin, 0, 0};
    EdgeInsets layoutMargins_{8, TableViewCell::defaultMargin, 8, TableViewCell::defaultMargin};
    std::shared_ptr<View> backgroundView_;
    double laidOutWidth_ = -1;
};

}  // namespace ui
