/*
 * Builds a row of spinning wheels from a data source and a delegate, and reports where the user
 * leaves each one. Setters and size changes only mark the wheels stale; ensureColumns rebuilds
 * them at the next layout or query. Each wheel makes views just for the rows in sight and snaps to
 * a whole row when its motion ends. The userSpin_ flag separates turns by the user, which reach
 * didSelectRow through settle and rowSettled, from selectRow, which stays silent.
 */
#include "platform/ui/PickerView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace ui {

// One wheel: a vertical scroll view whose insets let the first and last rows reach the middle band,
// and which is its own scroll delegate so that every spin ends on a whole row.
class PickerColumn : public ScrollView, public ScrollViewDelegate {
public:
    // The picker holds its wheels in columns_, so the way back is a plain pointer; a shared one
    // would form a cycle.
    PickerColumn(PickerView* picker, long component) : picker_(picker), component_(component)
    {
        setBackgroundColor(std::nullopt);
        setAlwaysBounceVertical(true);
        tap_ = TapGestureRecognizer::create([this](Sender&) { tapped(); });
        addGestureRecognizer(tap_);
    }
    ~PickerColumn() override
    {
        if (settleTimer_)
            settleTimer_->invalidate();
    }

    long component() const { return component_; }
    long rows() const { return rows_; }
    double rowHeight() const { return rowHeight_; }
    long selected() const { return selected_; }

    // Row count and height come first because place and offsetForRow use them. The chosen row
    // survives where it can: row 7 becomes 4 when only 5 rows remain. An empty wheel has -1, which
    // turns into row 0 once rows arrive. The last updateRows is needed because the old views are
    // gone even if the offset did not change.
    void load(long rows, double rowHeight, Rect frame)
    {
        rows_ = std::max(0L, rows);
        rowHeight_ = rowHeight > 0 ? rowHeight : PickerView::defaultRowHeight;
        for (auto& [r, v] : rowViews_)
            v->removeFromSuperview();
        rowViews_.clear();
        place(frame);
        selected_ = rows_ == 0 ? -1 : std::clamp(selected_, 0L, rows_ - 1);
        setContentOffset({0, offsetForRow(std::max(0L, selected_))}, false);
        updateRows();
    }

    void place(Rect frame)
    {
        setFrame(frame);
        // Half the spare height goes above and below the rows. A 216 high wheel with 32 high rows
        // gets 92, so row 0 rests at offset -92 and row 3 at 96 - 92 = 4, where the wheel's
        // middle, 112, is also the middle of row 3.
        double pad = std::max(0.0, (frame.height() - rowHeight_) / 2);
        setContentInset({pad, 0, pad, 0});
        setContentSize({frame.width(), rows_ * rowHeight_});
    }

    double offsetForRow(long row) const { return row * rowHeight_ - contentInset().top; }

    // The inverse of offsetForRow, rounded: with a pad of 92 and 32 high rows, offset 25 gives 117
    // / 32 = 3.66, so row 4. The clamp covers offsets beyond the ends while the wheel bounces; -1
    // means there are no rows.
    long nearestRow(double offsetY) const
    {
        if (rows_ == 0)
            return -1;
        return std::clamp(long(std::lround((offsetY + contentInset().top) / rowHeight_)), 0L, rows_ - 1);
    }

    void select(long row, bool animated)
    {
        if (rows_ == 0)
            return;
        row = std::clamp(row, 0L, rows_ - 1);
        // Cleared before scrolling so that the end of the animation does not report this row as
        // the user's choice. The selection itself changes at once, even when the wheel is still
        // moving.
        userSpin_ = false;
        selected_ = row;
        setContentOffset({0, offsetForRow(row)}, animated);
    }

    std::shared_ptr<View> rowView(long row) const
    {
        auto it = rowViews_.find(row);
        return it == rowViews_.end() ? nullptr : it->second;
    }

    // Labels take their colour only when makeRow creates them, so the row views are thrown away
    // and made anew.
    void refreshTitles()
    {
        for (auto& [r, v] : rowViews_)
            v->removeFromSuperview();
        rowViews_.clear();
        updateRows();
    }

    bool scrollWheel(Point delta) override
    {
        if (!ScrollView::scrollWheel(delta))
            return false;
        // The wheel settles on a row once it has stopped turning for a moment.
        if (settleTimer_)
            settleTimer_->invalidate();
        // Every turn of the mouse wheel restarts the 0.25 second wait. The timer holds the column
        // weakly, so a pending one does not keep a removed wheel alive.
        std::weak_ptr<View> weak = weak_from_this();
        auto wait = std::chrono::duration_cast<foundation::Timer::Clock::duration>(std::chrono::duration<double>(0.25));
        settleTimer_ =
            foundation::Timer::schedule(foundation::RunLoop::main(), wait, false, [weak](foundation::Timer&) {
                if (auto v = weak.lock())
                    static_cast<PickerColumn&>(*v).spinTo(
                        static_cast<PickerColumn&>(*v).nearestRow(v->bounds().origin.y));
            });
        return true;
    }

    void scrollViewWillBeginDragging(ScrollView&) override { userSpin_ = true; }
    // Moves the point where the flick will stop, so the wheel slows down straight onto a row. With
    // a pad of 92 and 32 high rows, a target of 25 is nearest to row 4 and becomes 128 - 92 = 36.
    void scrollViewWillEndDragging(ScrollView&, Point, Point& target) override
    {
        userSpin_ = true;
        long row = nearestRow(target.y);
        if (row >= 0)
            target.y = offsetForRow(row);
    }
    void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) override
    {
        // With momentum left, the wheel is still moving and scrollViewDidEndDecelerating settles
        // it later.
        if (!willDecelerate)
            settle();
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { settle(); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override
    {
        // Taps and mouse wheel turns end here with the flag set; an animated select has cleared it
        // and needs no settling.
        if (userSpin_)
            settle();
    }

    void layoutSubviews() override { updateRows(); }

protected:
    void contentOffsetDidChange() override { updateRows(); }

private:
    void tapped()
    {
        // The location is in the scrolled content's coordinates, so no offset is added: y = 100
        // with 32 high rows is row 3. The space above the first row floors to a negative number
        // and is ignored, as is the space below the last.
        long row = long(std::floor(tap_->locationInView(this).y / rowHeight_));
        if (row < 0 || row >= rows_)
            return;
        spinTo(row);
    }

    void spinTo(long row)
    {
        if (row < 0)
            return;
        // Set before the animation starts, so that its end leads to settle and a report.
        userSpin_ = true;
        setContentOffset({0, offsetForRow(row)}, true);
    }

    // The common end of every user turn. It corrects an offset that is more than 0.01 off the row,
    // stores the row, and reports only if the user caused the motion. The flag is cleared before
    // the report, so a second end event for the same turn stays quiet and the delegate may select
    // another row from its callback.
    void settle()
    {
        long row = nearestRow(contentOffset().y);
        if (row < 0)
            return;
        if (std::fabs(contentOffset().y - offsetForRow(row)) > 0.01)
            setContentOffset({0, offsetForRow(row)}, false);
        selected_ = row;
        if (!userSpin_)
            return;
        userSpin_ = false;
        picker_->rowSettled(*this, row);
    }

    // Views for the rows in sight, fading towards the wheel's ends.
    void updateRows()
    {
        if (rows_ == 0)
            return;
        Rect b = bounds();
        // The rows touching the visible span. At offset 4 in a 216 high wheel with 32 high rows, 4
        // / 32 floors to 0 and 220 / 32 rounds up to 7, cut to the last row there is.
        long first = std::max(0L, long(std::floor(b.minY() / rowHeight_)));
        long last = std::min(rows_ - 1, long(std::ceil(b.maxY() / rowHeight_)));
        for (auto it = rowViews_.begin(); it != rowViews_.end();) {
            if (it->first >= first && it->first <= last) {
                ++it;
                continue;
            }
            it->second->removeFromSuperview();
            it = rowViews_.erase(it);
        }
        // Distance is measured in half heights, at least 1 so the division holds for a flat wheel.
        // In a 216 high wheel with 32 high rows, the centred row has alpha 1, its neighbour 1 -
        // 0.75 * 32 / 108 = 0.78, and no row goes below 0.25.
        double middle = b.midY(), half = std::max(1.0, b.height() / 2);
        for (long r = first; r <= last; ++r) {
            auto& v = rowViews_[r];
            if (!v)
                v = makeRow(r);
            v->setFrame(Rect(0, r * rowHeight_, b.width(), rowHeight_));
            double distance = std::fabs((r + 0.5) * rowHeight_ - middle) / half;
            v->setAlpha(std::clamp(1 - 0.75 * distance, 0.25, 1.0));
        }
    }

    // The delegate's own view wins; otherwise a label shows its title, or stays blank without one.
    // Font size follows row height, 19.2 for 32, up to 21.
    std::shared_ptr<View> makeRow(long r)
    {
        auto delegate = picker_->delegate();
        std::shared_ptr<View> v = delegate ? delegate->viewForRow(*picker_, r, component_) : nullptr;
        if (!v) {
            auto label = Label::create();
            label->setTextAlignment(TextAlignment::Center);
            label->setFont(Font::systemFontOfSize(std::min(21.0, rowHeight_ * 0.6)));
            label->setTextColor(picker_->textColor());
            if (delegate)
                if (auto title = delegate->titleForRow(*picker_, r, component_))
                    label->setText(*title);
            v = label;
        }
        // Touches must go to the wheel, which handles both taps and drags, and not stop at the
        // row's view.
        v->setUserInteractionEnabled(false);
        addSubview(v);
        return v;
    }

    PickerView* picker_;
    long component_;
    long rows_ = 0;
    double rowHeight_ = PickerView::defaultRowHeight;
    // The row last settled on or selected, not the one passing the middle during a spin; -1
    // without rows.
    long selected_ = 0;
    // True from the start of a user's turn until settle has reported it.
    bool userSpin_ = false;
    std::map<long, std::shared_ptr<View>> rowViews_;
    std::shared_ptr<TapGestureRecognizer> tap_;
    std::shared_ptr<foundation::Timer> settleTimer_;
};

PickerView::PickerView(Rect frame) : View(frame) { setClipsToBounds(true); }

PickerView::~PickerView() = default;

void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> dataSource)
{
    dataSource_ = std::move(dataSource);
    loaded_ = false;
    setNeedsLayout();
}

void PickerView::setDelegate(std::weak_ptr<PickerViewDelegate> delegate)
{
    delegate_ = std::move(delegate);
    loaded_ = false;
    setNeedsLayout();
}

void PickerView::setTextColor(Color c)
{
    textColor_ = c;
    for (auto& col : columns_)
        col->refreshTitles();
}

void PickerView::ensureColumns()
{
    if (loaded_)
        return;
    // Set before the data source and delegate are asked, so a question they put to the picker in
    // return does not start another load.
    loaded_ = true;
    laidOutSize_ = bounds().size;
    auto source = dataSource();
    auto delegate = this->delegate();
    long count = source ? std::max(0L, source->numberOfComponentsInPickerView(*this)) : 0;
    // Components that are gone go; the others keep their rows chosen.
    while (long(columns_.size()) > count) {
        columns_.back()->removeFromSuperview();
        columns_.pop_back();
    }
    while (long(columns_.size()) < count) {
        auto col = std::make_shared<PickerColumn>(this, long(columns_.size()));
        // The column cannot do this in its constructor, where no shared pointer to it exists yet.
        col->setDelegate(std::static_pointer_cast<ScrollViewDelegate>(col));
        addSubview(col);
        columns_.push_back(col);
    }
    Rect b = bounds();
    std::vector<double> widths;
    double total = 0;
    for (long c = 0; c < count; ++c) {
        auto w = delegate ? delegate->widthForComponent(*this, c) : std::nullopt;
        widths.push_back(w.value_or(b.width() / double(count)));
        total += widths.back();
    }
    // Centres the wheels as a group: two 100 wide ones in a 320 wide picker start at 60 and 160.
    double x = (b.width() - total) / 2;
    for (long c = 0; c < count; ++c) {
        auto h = delegate ? delegate->rowHeightForComponent(*this, c) : std::nullopt;
        // The source is present here, because without one the count is 0 and the loop does not
        // run.
        columns_[size_t(c)]->load(source->numberOfRowsInComponent(*this, c), h.value_or(defaultRowHeight),
            Rect(x, 0, widths[size_t(c)], b.height()));
        x += widths[size_t(c)];
    }
    setNeedsDisplay();
}

long PickerView::numberOfComponents()
{
    ensureColumns();
    return long(columns_.size());
}

long PickerView::numberOfRowsInComponent(long component)
{
    ensureColumns();
    if (component < 0 || component >= long(columns_.size()))
        return 0;
    return columns_[size_t(component)]->rows();
}

Size PickerView::rowSizeForComponent(long component)
{
    ensureColumns();
    if (component < 0 || component >= long(columns_.size()))
        return {0, 0};
    auto& c = columns_[size_t(component)];
    return {c->frame().width(), c->rowHeight()};
}

void PickerView::reloadAllComponents()
{
    loaded_ = false;
    ensureColumns();
}

void PickerView::reloadComponent(long component)
{
    (void)component;
    // Reloads every wheel; the others keep their chosen rows as far as their row counts allow.
    reloadAllComponents();
}

long PickerView::selectedRowInComponent(long component)
{
    ensureColumns();
    if (component < 0 || component >= long(columns_.size()))
        return -1;
    return columns_[size_t(component)]->selected();
}

void PickerView::selectRow(long row, long component, bool animated)
{
    ensureColumns();
    if (component < 0 || component >= long(columns_.size()))
        return;
    columns_[size_t(component)]->select(row, animated);
}

std::shared_ptr<View> PickerView::viewForRow(long row, long component)
{
    ensureColumns();
    if (component < 0 || component >= long(columns_.size()))
        return nullptr;
    return columns_[size_t(component)]->rowView(row);
}

void PickerView::rowSettled(PickerColumn& column, long row)
{
    // Keeps the picker alive if the delegate lets go of it inside the callback.
    auto keep = shared_from_this();
    if (auto d = delegate())
        d->didSelectRow(*this, row, column.component());
}

void PickerView::layoutSubviews()
{
    // A new size lays the wheels out again, each on the row it had.
    if (bounds().size != laidOutSize_)
        loaded_ = false;
    ensureColumns();
}

void PickerView::draw(cairo_t* cr) const
{
    if (!showsSelectionIndicator_)
        return;
    // The band follows the first wheel's row height, even if others differ. At 216 high with 32
    // high rows the lines lie at 92 and 124.
    double rh = columns_.empty() ? defaultRowHeight : columns_.front()->rowHeight();
    Rect b = bounds();
    double top = std::round((b.height() - rh) / 2);
    renderer::setSource(cr, Color::grey(0.78));
    cairo_rectangle(cr, 0, top, b.width(), 1);
    cairo_rectangle(cr, 0, top + rh, b.width(), 1);
    cairo_fill(cr);
}

// Values go through the public setters, so a data source or delegate set by name also marks the
// wheels stale.
UI_REGISTER_VIEW(PickerView, View)
{
    type.property("dataSource", [](PickerView& p, const InterfaceValue& value) {
        p.setDataSource(value.owner<PickerViewDataSource>("picker view data source"));
    });
    type.property("delegate", [](PickerView& p, const InterfaceValue& value) {
        p.setDelegate(value.owner<PickerViewDelegate>("picker view delegate"));
    });
    type.property("showsSelectionIndicator",
        [](PickerView& p, const InterfaceValue& value) { p.setShowsSelectionIndicator(value.boolean()); });
    type.property("textColor", [](PickerView& p, const InterfaceValue& value) { p.setTextColor(value.color()); });
}

}  // namespace ui
