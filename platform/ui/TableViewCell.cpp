/*
 * Lays out and paints a table row and reports its touches to the table that holds it. Setters
 * store state and ask for a new layout or a redraw; layoutSubviews() then places the image, the
 * labels and any accessory view, while draw() paints the selection, the accessory mark and the
 * separators. Both passes take margins and accessory size from the same two helpers, so the text
 * stops short of the painted mark. hitTest() directs most touches to the cell itself, whose touch
 * handlers leave the highlight and selection decisions to the table.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {

constexpr double imageGap = 15;
constexpr double accessoryGap = 10;
const Color checkmarkColor = Color::rgb(0, 122 / 255.0, 1);
const Color disclosureColor = Color::grey(0.78);
const Color selectionColor = Color::grey(0.85);

}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, TableView::defaultRowHeight)), style_(style), reuseIdentifier_(std::move(reuseIdentifier))
{
    setBackgroundColor(Color::white());
    contentView_ = View::create(bounds());
    contentView_->setUserInteractionEnabled(true);
    addSubview(contentView_);
    imageView_ = ImageView::create();
    imageView_->setContentMode(ContentMode::ScaleAspectFit);
    contentView_->addSubview(imageView_);
    textLabel_ = Label::create();
    textLabel_->setFont(Font::systemFontOfSize(17));
    contentView_->addSubview(textLabel_);
    // The detail label stays null for the default style, so layoutSubviews() uses it only in the
    // branches for the other two styles.
    if (style != TableViewCellStyle::Default) {
        detailTextLabel_ = Label::create();
        if (style == TableViewCellStyle::Subtitle) {
            detailTextLabel_->setFont(Font::systemFontOfSize(12));
        } else {
            detailTextLabel_->setFont(Font::systemFontOfSize(17));
            detailTextLabel_->setTextColor(Color::grey(0.56));
            detailTextLabel_->setTextAlignment(TextAlignment::Right);
        }
        contentView_->addSubview(detailTextLabel_);
    }
}

// Looks only at the direct superview, so the result is null while the cell is outside a table or
// wrapped in another view. Callers test for that.
TableView* TableViewCell::table() const { return dynamic_cast<TableView*>(superview()); }

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    accessoryType_ = type;
    setNeedsLayout();
}

// The view becomes a subview of the cell itself, beside contentView_. Passing null removes the
// current one, and the mark chosen by accessoryType_ counts again. Setting the same view twice
// does nothing, which avoids taking it out and adding it back.
void TableViewCell::setAccessoryView(std::shared_ptr<View> view)
{
    if (accessoryView_ == view)
        return;
    if (accessoryView_)
        accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_)
        addSubview(accessoryView_);
    setNeedsLayout();
}

// The animation flag is ignored: the new state shows at the next draw. An unchanged value causes
// no redraw.
void TableViewCell::setSelected(bool selected, bool)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

// Clears only selection and highlight. Texts, image, accessory and indentation stay as the last
// row left them, so whoever fills the cell has to set them for each row.
void TableViewCell::prepareForReuse()
{
    setSelected(false);
    setHighlighted(false);
}

// Falls back to the cell's own margins when it is not in a table, even with the flag set.
EdgeInsets TableViewCell::effectiveMargins() const
{
    if (preservesSuperviewLayoutMargins_)
        if (TableView* t = table())
            return t->layoutMargins();
    return layoutMargins_;
}

// A custom view wins over the mark, whatever the type says. A width of 0 tells layoutSubviews() to
// reserve no space, not even the gap.
Size TableViewCell::accessorySize() const
{
    if (accessoryView_)
        return accessoryView_->frame().size;
    switch (accessoryType_) {
    case TableViewCellAccessoryType::None: return {0, 0};
    case TableViewCellAccessoryType::DisclosureIndicator: return {8, 13};
    case TableViewCellAccessoryType::Checkmark: return {14, 11};
    }
    return {0, 0};
}

void TableViewCell::layoutSubviews()
{
    Rect b(0, 0, frame().width(), frame().height());
    EdgeInsets m = effectiveMargins();
    Size acc = accessorySize();
    double right = b.width() - m.right;
    // The accessory takes its space before the content. In a cell 320 wide with a right margin of
    // 15, a disclosure mark 8 wide starts at 297 and the content must end at 287. For a mark this
    // only reserves the space; draw() paints it.
    if (acc.width > 0) {
        double ax = right - acc.width;
        if (accessoryView_) {
            // An accessory view as tall as the cell (or taller) keeps its own place.
            if (acc.height < b.height())
                accessoryView_->setFrame(Rect(ax, (b.height() - acc.height) / 2, acc.width, acc.height));
        }
        right = ax - accessoryGap;
    }
    contentView_->setFrame(b);
    double x = m.left + indentationLevel_ * indentationWidth_;
    if (auto image = imageView_->image()) {
        Size s = image->size();
        // The image shrinks to the cell's height but never grows, and keeps its proportions: 60 by
        // 88 in a cell 44 high becomes 30 by 44. The height test avoids dividing by zero for an
        // empty image.
        double h = std::min(s.height, b.height());
        double w = s.height > 0 ? s.width * h / s.height : 0;
        imageView_->setFrame(Rect(x, (b.height() - h) / 2, w, h));
        x += w + imageGap;
    } else {
        imageView_->setFrame(Rect(x, 0, 0, 0));
    }
    // Large margins, indentation or images can leave no room; the width then stops at 0 rather
    // than going negative.
    double width = std::max(0.0, right - x);
    switch (style_) {
    case TableViewCellStyle::Default: textLabel_->setFrame(Rect(x, 0, width, b.height())); break;
    case TableViewCellStyle::Subtitle: {
        // Line heights are estimated from the font sizes and the two lines are centred as a block.
        // With fonts of 17 and 12 they are 21.25 and 15.6, so in a cell 44 high the title starts
        // at 3.575. Without detail text the title is centred alone.
        double th = textLabel_->font().pointSize() * 1.25, dh = detailTextLabel_->font().pointSize() * 1.3;
        bool detail = !detailTextLabel_->text().empty();
        double total = detail ? th + dh : th;
        double y = (b.height() - total) / 2;
        textLabel_->setFrame(Rect(x, y, width, th));
        detailTextLabel_->setFrame(Rect(x, y + th, width, detail ? dh : 0));
        break;
    }
    case TableViewCellStyle::Value1: {
        Size d = detailTextLabel_->intrinsicContentSize();
        // The detail text gets its natural width first and the title what is left less a gap of 8.
        // With 290 available and a detail 60 wide, the title gets 222.
        double dw = std::min(width, d.width);
        textLabel_->setFrame(Rect(x, 0, std::max(0.0, width - dw - 8), b.height()));
        detailTextLabel_->setFrame(Rect(right - dw, 0, dw, b.height()));
        break;
    }
    }
}

void TableViewCell::draw(cairo_t* cr) const
{
    Rect b(0, 0, frame().width(), frame().height());
    if ((selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None) {
        cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
        renderer::setSource(cr, selectionColor);
        cairo_fill(cr);
    }
    if (!accessoryView_ && accessoryType_ != TableViewCellAccessoryType::None) {
        EdgeInsets m = effectiveMargins();
        Size s = accessorySize();
        // Same position as the space reserved in layoutSubviews(). The end points lie 1 inside the
        // box because the line is 2 wide with round caps, which reach 1 beyond them.
        double x = b.width() - m.right - s.width, y = (b.height() - s.height) / 2;
        cairo_save(cr);
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        if (accessoryType_ == TableViewCellAccessoryType::Checkmark) {
            cairo_move_to(cr, x + 1, y + s.height * 0.55);
            cairo_line_to(cr, x + s.width * 0.38, y + s.height - 1);
            cairo_line_to(cr, x + s.width - 1, y + 1);
            renderer::setSource(cr, checkmarkColor);
        } else {
            cairo_move_to(cr, x + 1, y + 1);
            cairo_line_to(cr, x + s.width - 1, y + s.height / 2);
            cairo_line_to(cr, x + 1, y + s.height - 1);
            renderer::setSource(cr, disclosureColor);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    if (drawsSeparator_) {
        renderer::setSource(cr, separatorColor_);
        double x0 = separatorInset_.left, x1 = b.width() - separatorInset_.right;
        if (x1 > x0) {
            cairo_rectangle(cr, x0, b.height() - 1, x1 - x0, 1);
            cairo_fill(cr);
        }
        // Drawn only when separators are on, in the same colour, but across the full width without
        // the inset.
        if (drawsTopLine_) {
            cairo_rectangle(cr, 0, 0, b.width(), 1);
            cairo_fill(cr);
        }
    }
}

View* TableViewCell::hitTest(Point point)
{
    View* hit = View::hitTest(point);
    if (!hit || hit == this)
        return hit;
    // Walks up from the view that was hit to the cell. A control or a view with gesture
    // recognizers on the way keeps the touch; a plain label or image gives it up to the cell, so
    // that touching it selects the row.
    for (View* v = hit; v && v != this; v = v->superview())
        if (dynamic_cast<Control*>(v) || !v->gestureRecognizers().empty())
            return hit;
    return this;
}

void TableViewCell::touchesBegan(const Touch&)
{
    if (TableView* t = table())
        t->cellTouchBegan(*this);
}

void TableViewCell::touchesEnded(const Touch& touch)
{
    TableView* t = table();
    if (!t)
        return;
    // Lifting the finger outside the cell counts as a cancelled touch, not a tap.
    if (pointInside(touch.locationInView(this)))
        t->cellTapped(*this);
    else
        t->cellTouchCancelled(*this);
}

void TableViewCell::touchesCancelled(const Touch&)
{
    if (TableView* t = table())
        t->cellTouchCancelled(*this);
}

}  // namespace ui
