/*
 * Turns a data source's sections and rows into a scrolling column that has views only for what is
 * on screen. measure() asks for counts and heights and stores them as running offsets in
 * sections_; updateVisible() compares those offsets with the bounds, recycles cells that left, and
 * fetches and places those that entered. Loading is lazy: a new data source or delegate just
 * clears loaded_, and the next layout, scroll-to-row or selection call reloads. Offsets must be
 * measured before the visible rows are updated, as frames come from them.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <set>

#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Label.h"

namespace ui {

namespace {

const Color groupedBackground = Color::grey(0.937);

// The header a table draws itself for a section title.
std::shared_ptr<View> titleHeader(const std::string& title, TableViewStyle style)
{
    auto header = View::create();
    header->setUserInteractionEnabled(false);
    auto label = Label::create();
    if (style == TableViewStyle::Grouped) {
        label->setFont(Font::systemFontOfSize(13));
        label->setTextColor(Color::grey(0.43));
    } else {
        header->setBackgroundColor(Color::grey(0.97));
        label->setFont(Font::boldSystemFontOfSize(15));
        label->setTextColor(Color::black());
    }
    label->setText(title);
    label->setAccessibilityLabel(title);
    // makeHeader places the label once; later changes of the header's size reach it through this
    // mask.
    label->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    header->addSubview(label);
    return header;
}

}  // namespace

// The style has no setter, so the heights and background that depend on it are settled here.
TableView::TableView(Rect frame, TableViewStyle style)
    : ScrollView(frame), style_(style), sectionHeaderHeight_(style == TableViewStyle::Grouped ? 38 : 22),
      sectionFooterHeight_(style == TableViewStyle::Grouped ? 18 : 0)
{
    setBackgroundColor(style == TableViewStyle::Grouped ? groupedBackground : Color::white());
    setAlwaysBounceVertical(true);
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    dataSource_ = std::move(dataSource);
    // The old cells and offsets stay until the next layout or ensureLoaded() call runs
    // reloadData().
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    tableDelegate_ = delegate;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate));
    // The delegate supplies heights and header views, so what was measured with the previous one
    // no longer holds.
    loaded_ = false;
    setNeedsLayout();
}

// New heights move the rows but keep the cells and the selection.
void TableView::remeasure()
{
    // Before the first load there is nothing to move; reloadData() will measure with the new
    // height.
    if (!loaded_)
        return;
    // Headers are rebuilt rather than resized, because makeHeader positions a title by the
    // header's height.
    for (auto& [s, header] : headers_)
        header->removeFromSuperview();
    headers_.clear();
    measure();
    updateVisible();
}

void TableView::setRowHeight(double h)
{
    rowHeight_ = h;
    remeasure();
}
void TableView::setSectionHeaderHeight(double h)
{
    sectionHeaderHeight_ = h;
    remeasure();
}
void TableView::setSectionFooterHeight(double h)
{
    sectionFooterHeight_ = h;
    remeasure();
}

void TableView::setSeparatorColor(Color c)
{
    separatorColor_ = c;
    // Cells that appear later get the colour from updateVisible(), so only those on screen need it
    // now.
    for (auto& [ip, cell] : visible_)
        configure(*cell, ip);
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle s)
{
    separatorStyle_ = s;
    for (auto& [ip, cell] : visible_)
        configure(*cell, ip);
}

// Takes effect as cells come on screen; those already shown keep their inset, which the delegate
// may have set for that row.
void TableView::setSeparatorInset(EdgeInsets insets) { separatorInset_ = insets; }

void TableView::setLayoutMargins(EdgeInsets margins)
{
    layoutMargins_ = margins;
    for (auto& [ip, cell] : visible_)
        cell->setNeedsLayout();
}

void TableView::setBackgroundView(std::shared_ptr<View> view)
{
    if (backgroundView_)
        backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setUserInteractionEnabled(false);
        // Index 0 is kept for this view: updateVisible() inserts cells at 1 while it exists, and
        // also gives it its frame.
        insertSubview(backgroundView_, 0);
    }
}

void TableView::reloadData()
{
    // Cells go back to the pool before the data source is asked again, so it can dequeue them for
    // the new rows.
    for (auto& [ip, cell] : visible_)
        recycle(cell);
    visible_.clear();
    for (auto& [s, header] : headers_)
        header->removeFromSuperview();
    headers_.clear();
    selected_.reset();
    measure();
    // Must come before updateVisible(), which returns at once while the table isn't loaded.
    loaded_ = true;
    updateVisible();
}

// Lets scrolling and selection by index path work before the first layout, when sections_ would
// still be empty.
void TableView::ensureLoaded()
{
    if (!loaded_)
        reloadData();
}

void TableView::measure()
{
    sections_.clear();
    auto source = dataSource();
    auto delegate = tableDelegate();
    // Without a data source the count is zero, so the loop never runs and source can be used
    // unchecked inside it.
    long count = source ? std::max(0L, source->numberOfSectionsInTableView(*this)) : 0;
    double y = 0;
    for (long s = 0; s < count; ++s) {
        Section section;
        section.top = y;
        // The delegate's height wins; without one, a grouped table uses its own height for every
        // section and a plain table first checks for content.
        std::optional<double> header = delegate ? delegate->heightForHeaderInSection(*this, s) : std::nullopt;
        if (header) {
            section.headerHeight = std::max(0.0, *header);
        } else if (style_ == TableViewStyle::Grouped) {
            section.headerHeight = sectionHeaderHeight_;
        } else {
            // A plain table shows a header only where there is something in it.
            bool has = source->titleForHeaderInSection(*this, s).has_value() ||
                (delegate && delegate->viewForHeaderInSection(*this, s));
            // The view asked for here only shows that a header exists; makeHeader asks the
            // delegate again for the one to display.
            section.headerHeight = has ? sectionHeaderHeight_ : 0;
        }
        long rows = std::max(0L, source->numberOfRowsInSection(*this, s));
        double r = 0;
        // Offsets start below the header. Three rows of 44 give 0, 44, 88, 132, the last being the
        // end of the rows.
        section.rowTops.reserve(size_t(rows) + 1);
        for (long i = 0; i < rows; ++i) {
            section.rowTops.push_back(r);
            std::optional<double> h = delegate ? delegate->heightForRowAtIndexPath(*this, {s, i}) : std::nullopt;
            // Negative heights count as zero, which keeps rowTops ascending as the binary searches
            // require.
            r += std::max(0.0, h.value_or(rowHeight_));
        }
        section.rowTops.push_back(r);
        // Set before height() is added to y, since the footer is part of the section's height.
        section.footerHeight = sectionFooterHeight_;
        y += section.height();
        sections_.push_back(std::move(section));
    }
    // Remembered so that layoutSubviews() measures again only when the width changes, as row
    // heights may depend on it.
    laidOutWidth_ = bounds().width();
    setContentSize({bounds().width(), y});
}

long TableView::numberOfSections() const { return long(sections_.size()); }

long TableView::numberOfRowsInSection(long section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    // rowTops holds one entry more than there are rows, so an empty section still has one and
    // gives 0 here.
    return long(sections_[size_t(section)].rowTops.size()) - 1;
}

Rect TableView::rectForRowAtIndexPath(IndexPath ip) const
{
    if (ip.row < 0 || ip.row >= numberOfRowsInSection(ip.section))
        return {};
    const Section& s = sections_[size_t(ip.section)];
    // With a section at 100, a 22-point header and rows of 44, row 2 starts at 100 + 22 + 88 =
    // 210.
    double top = s.top + s.headerHeight + s.rowTops[size_t(ip.row)];
    return Rect(0, top, bounds().width(), s.rowTops[size_t(ip.row) + 1] - s.rowTops[size_t(ip.row)]);
}

Rect TableView::rectForHeaderInSection(long section) const
{
    if (section < 0 || section >= numberOfSections())
        return {};
    const Section& s = sections_[size_t(section)];
    return Rect(0, s.top, bounds().width(), s.headerHeight);
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath ip) const
{
    // A row that is off screen has no cell, so the result is null even for a valid path.
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const
{
    for (auto& [ip, c] : visible_)
        if (c.get() == &cell)
            return ip;
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const
{
    for (long s = 0; s < numberOfSections(); ++s) {
        const Section& sec = sections_[size_t(s)];
        double y = p.y - sec.top - sec.headerHeight;
        // Points on a header or footer belong to no row. The upper check also ensures that the
        // search below finds an entry.
        if (y < 0 || y >= sec.rowTops.back())
            continue;
        // Finds the first row starting after y and steps back one: with rows of 44, y = 50 finds
        // 88 at index 2, so row 1. Rows of zero height are passed over.
        auto it = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), y);
        return IndexPath{s, long(it - sec.rowTops.begin()) - 1};
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const
{
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [ip, c] : visible_)
        out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_)
        out.push_back(ip);
    return out;
}

std::shared_ptr<View> TableView::headerViewForSection(long section) const
{
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    auto it = reusable_.find(identifier);
    if (it == reusable_.end() || it->second.empty())
        return nullptr;
    // The cell leaves the pool as it is handed out, so two rows can't receive the same one.
    auto cell = it->second.back();
    it->second.pop_back();
    return cell;
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell)
{
    cell->removeFromSuperview();
    cell->prepareForReuse();
    // A cell without an identifier couldn't be looked up again, so the table just lets go of it.
    if (!cell->reuseIdentifier().empty())
        reusable_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::configure(TableViewCell& cell, IndexPath ip)
{
    cell.separatorColor_ = separatorColor_;
    cell.drawsSeparator_ = separatorStyle_ == TableViewCellSeparatorStyle::SingleLine;
    // Only the first row of a grouped section has a line above it.
    cell.drawsTopLine_ = style_ == TableViewStyle::Grouped && ip.row == 0;
    cell.setNeedsDisplay();
}

std::shared_ptr<View> TableView::makeHeader(long section)
{
    auto delegate = tableDelegate();
    if (delegate)
        if (auto v = delegate->viewForHeaderInSection(*this, section))
            return v;
    auto source = dataSource();
    if (auto title = source ? source->titleForHeaderInSection(*this, section) : std::nullopt) {
        auto header = titleHeader(*title, style_);
        Rect r = rectForHeaderInSection(section);
        // Sized before the label is placed; otherwise the label's mask would apply the growth from
        // an empty header to it as well.
        header->setFrame(r);
        // The title sits at the bottom of a grouped header and fills a plain one.
        auto& label = header->subviews().front();
        // In a 38-point header the label runs from 12 to 32, leaving 6 below; in one under 26 it
        // starts at 0. The left margin is used on both sides.
        if (style_ == TableViewStyle::Grouped)
            label->setFrame(Rect(layoutMargins_.left, std::max(0.0, r.height() - 26),
                std::max(0.0, r.width() - 2 * layoutMargins_.left), 20));
        else
            label->setFrame(
                Rect(layoutMargins_.left, 0, std::max(0.0, r.width() - 2 * layoutMargins_.left), r.height()));
        return header;
    }
    return nullptr;
}

void TableView::updateVisible()
{
    // Calls made below can scroll the table and come back here through contentOffsetDidChange();
    // the nested pass returns, so the maps aren't changed by it in mid-loop.
    if (updating_ || !loaded_)
        return;
    updating_ = true;
    // Holds the table alive in case a data source or delegate call drops the last outside
    // reference.
    auto keep = shared_from_this();
    // The bounds move with the scroll offset, so top and bottom compare directly with section
    // offsets.
    Rect view = bounds();
    double top = view.minY(), bottom = view.maxY();
    auto source = dataSource();
    auto delegate = tableDelegate();

    // Rows now on screen.
    std::set<IndexPath> wanted;
    for (long s = 0; s < numberOfSections(); ++s) {
        const Section& sec = sections_[size_t(s)];
        double rowsTop = sec.top + sec.headerHeight;
        if (rowsTop + sec.rowTops.back() <= top || rowsTop >= bottom)
            continue;
        // The end entry is left out of the search. With rows of 44 and the view's top 100 below
        // the first, the search finds 132 at index 3, so row 2 is the first. If the rows start
        // below the view's top, the result of -1 is raised to 0.
        auto first = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end() - 1, top - rowsTop);
        long r = std::max(0L, long(first - sec.rowTops.begin()) - 1);
        for (; r < numberOfRowsInSection(s) && rowsTop + sec.rowTops[size_t(r)] < bottom; ++r)
            if (rowsTop + sec.rowTops[size_t(r) + 1] > top)
                wanted.insert({s, r});
    }
    // Leaving rows are recycled before new ones are fetched, so their cells can be reused in this
    // same pass.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        recycle(it->second);
        it = visible_.erase(it);
    }
    for (const IndexPath& ip : wanted) {
        // The lookup adds an empty slot for a new row; an empty slot is what marks the cell as
        // fresh.
        auto& cell = visible_[ip];
        bool fresh = !cell;
        if (fresh) {
            cell = source ? source->cellForRowAtIndexPath(*this, ip) : nullptr;
            // A blank cell stands in when the data source gives none, as the code below and the
            // other loops use each entry without a check.
            if (!cell)
                cell = TableViewCell::create(TableViewCellStyle::Default, "");
        }
        cell->setFrame(rectForRowAtIndexPath(ip));
        if (fresh) {
            // Selection belongs to the index path, not the cell, so a reused cell takes its state
            // from selected_.
            cell->setSelected(selected_ && *selected_ == ip);
            cell->setSeparatorInset(separatorInset_);
            configure(*cell, ip);
            if (delegate)
                delegate->willDisplayCell(*this, *cell, ip);
            // Cells go under the headers.
            insertSubview(cell, backgroundView_ ? 1 : 0);
        }
    }

    // Headers of the sections on screen; a plain table keeps the current one pinned to the top.
    std::set<long> sectionsShown;
    for (long s = 0; s < numberOfSections(); ++s) {
        const Section& sec = sections_[size_t(s)];
        if (sec.headerHeight <= 0)
            continue;
        double y = sec.top;
        if (style_ == TableViewStyle::Plain) {
            // The furthest a pinned header may go before its section pushes it off. For a section
            // at 100, 300 high with a 22-point header, end is 378: scrolled to 200 the header sits
            // at 200, scrolled to 390 it stays at 378. The max keeps clamp's limits in order.
            double end = sec.top + sec.height() - sec.headerHeight;
            y = std::clamp(top, sec.top, std::max(sec.top, end));
        }
        if (y + sec.headerHeight <= top || y >= bottom)
            continue;
        sectionsShown.insert(s);
        auto& header = headers_[s];
        if (!header) {
            header = makeHeader(s);
            if (!header) {
                // The lookup above added an empty entry; left in place, it would be dereferenced
                // when headers are next removed.
                headers_.erase(s);
                continue;
            }
            addSubview(header);
        }
        header->setFrame(Rect(0, y, view.width(), sec.headerHeight));
    }
    for (auto it = headers_.begin(); it != headers_.end();) {
        if (sectionsShown.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        it = headers_.erase(it);
    }
    if (backgroundView_)
        backgroundView_->setFrame(view);
    updating_ = false;
}

void TableView::layoutSubviews()
{
    if (!loaded_) {
        // reloadData() ends by updating the visible rows, so nothing is left to do in this layout.
        reloadData();
        return;
    }
    // Only the offsets are renewed; cells on screen and the selection survive a change of width.
    if (bounds().width() != laidOutWidth_)
        measure();
    updateVisible();
}

// Scrolling exchanges cells here directly, without waiting for a layout pass.
void TableView::contentOffsetDidChange() { updateVisible(); }

void TableView::scrollToRowAtIndexPath(IndexPath ip, TableViewScrollPosition position, bool animated)
{
    ensureLoaded();
    Rect r = rectForRowAtIndexPath(ip);
    double h = bounds().height();
    double y = contentOffset().y;
    switch (position) {
    case TableViewScrollPosition::Top: y = r.minY(); break;
    case TableViewScrollPosition::Middle: y = r.midY() - h / 2; break;
    case TableViewScrollPosition::Bottom: y = r.maxY() - h; break;
    // Moves as little as possible: in a view of 400 at offset 0, a row from 440 to 484 scrolls it
    // to 84, and a row fully in view doesn't move it.
    case TableViewScrollPosition::None:
        if (r.minY() < y)
            y = r.minY();
        else if (r.maxY() > y + h)
            y = r.maxY() - h;
        break;
    }
    // A row near the end can't reach the top of the view; scrolling stops at the content's limit.
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

void TableView::selectRowAtIndexPath(std::optional<IndexPath> ip, bool animated, TableViewScrollPosition position)
{
    ensureLoaded();
    if (selected_)
        if (auto old = cellForRowAtIndexPath(*selected_))
            old->setSelected(false, animated);
    // Cleared before the new path is checked, so an empty or out-of-range path works as "select
    // nothing".
    selected_.reset();
    if (!ip || ip->row < 0 || ip->row >= numberOfRowsInSection(ip->section))
        return;
    selected_ = ip;
    if (auto cell = cellForRowAtIndexPath(*ip))
        cell->setSelected(true, animated);
    // None means no scrolling at all here, unlike in scrollToRowAtIndexPath, where it brings the
    // row just into view.
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(*ip, position, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath ip, bool animated)
{
    if (auto cell = cellForRowAtIndexPath(ip))
        cell->setSelected(false, animated);
    // Another row's selection is left alone when the path given isn't the selected one.
    if (selected_ && *selected_ == ip)
        selected_.reset();
}

void TableView::cellTouchBegan(TableViewCell& cell)
{
    auto ip = indexPathForCell(cell);
    if (!ip || !allowsSelection_)
        return;
    auto delegate = tableDelegate();
    // Refusing the highlight also blocks selection, because cellTapped ignores a cell that wasn't
    // highlighted.
    if (delegate && !delegate->shouldHighlightRowAtIndexPath(*this, *ip))
        return;
    cell.setHighlighted(true);
}

void TableView::cellTouchCancelled(TableViewCell& cell) { cell.setHighlighted(false); }

void TableView::cellTapped(TableViewCell& cell)
{
    // The delegate may release the table while it handles the tap.
    auto keep = shared_from_this();
    auto ip = indexPathForCell(cell);
    // Read before the highlight is cleared, as it decides whether the tap counts.
    bool wasHighlighted = cell.isHighlighted();
    cell.setHighlighted(false);
    if (!ip || !allowsSelection_ || !wasHighlighted)
        return;
    auto delegate = tableDelegate();
    // The previous row is let go before the new one is chosen.
    if (selected_ && *selected_ != *ip) {
        // Copied because deselectRowAtIndexPath resets selected_, and the delegate is told the old
        // path afterwards.
        IndexPath old = *selected_;
        deselectRowAtIndexPath(old, false);
        if (delegate)
            delegate->didDeselectRowAtIndexPath(*this, old);
    }
    // Stored before the delegate hears of it, so it can query or clear the selection in its
    // handler. Tapping the selected row again reports it once more, with no deselection.
    selected_ = ip;
    cell.setSelected(true);
    if (delegate)
        delegate->didSelectRowAtIndexPath(*this, *ip);
}

UI_REGISTER_VIEW(TableView, ScrollView)
{
    // The style is read at creation because the constructor derives heights and background from
    // it; plain is the default.
    type.make([](const InterfaceValue& properties) {
        return TableView::create(Rect{},
            properties.member("style", "plain")
                .named<TableViewStyle>("table style",
                    {{"plain", TableViewStyle::Plain}, {"grouped", TableViewStyle::Grouped}}));
    });
    type.constructionProperty("style");
    type.property("dataSource", [](TableView& t, const InterfaceValue& value) {
        // The table keeps only a weak reference, so the owner must keep the data source alive.
        t.setDataSource(value.owner<TableViewDataSource>("table view data source"));
    });
    type.property("delegate", [](TableView& t, const InterfaceValue& value) {
        t.setDelegate(value.owner<TableViewDelegate>("table view delegate"));
    });
    type.property("rowHeight", [](TableView& t, const InterfaceValue& value) { t.setRowHeight(value.number()); });
    type.property("sectionHeaderHeight",
        [](TableView& t, const InterfaceValue& value) { t.setSectionHeaderHeight(value.number()); });
    type.property("separatorColor",
        [](TableView& t, const InterfaceValue& value) { t.setSeparatorColor(value.color()); });
    type.property("separatorStyle", [](TableView& t, const InterfaceValue& value) {
        t.setSeparatorStyle(value.named<TableViewCellSeparatorStyle>("separator style",
            {{"none", TableViewCellSeparatorStyle::None}, {"singleLine", TableViewCellSeparatorStyle::SingleLine}}));
    });
}

}  // namespace ui
