#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class ImageView;
class Label;
class TableView;

enum class TableViewCellStyle { Default, Subtitle, Value1 };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, Checkmark };
enum class TableViewCellSelectionStyle { None, Default };

// One row of a table: an optional image, a text and (for the subtitle and value styles) a detail
// text, with an accessory mark or view on the right. Cells are made by the table's data source and
// handed back to the table for reuse under their identifier.
class TableViewCell : public View {
    UI_CREATABLE(TableViewCell)
public:
    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    // Null for the default style.
    const std::shared_ptr<Label>& detailTextLabel() const { return detailTextLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    // Shown in place of the accessory mark, at its own size.
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s)
    {
        selectionStyle_ = s;
        setNeedsDisplay();
    }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted, bool animated = false);

    long indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(long level)
    {
        indentationLevel_ = level;
        setNeedsLayout();
    }
    double indentationWidth() const { return indentationWidth_; }
    void setIndentationWidth(double width)
    {
        indentationWidth_ = width;
        setNeedsLayout();
    }

    // The line under the cell runs from separatorInset.left to the width less separatorInset.right.
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(EdgeInsets insets)
    {
        separatorInset_ = insets;
        setNeedsDisplay();
    }
    EdgeInsets layoutMargins() const { return layoutMargins_; }
    void setLayoutMargins(EdgeInsets margins)
    {
        layoutMargins_ = margins;
        setNeedsLayout();
    }
    // When set, the cell takes the table's layout margins instead of its own.
    bool preservesSuperviewLayoutMargins() const { return preservesSuperviewLayoutMargins_; }
    void setPreservesSuperviewLayoutMargins(bool p)
    {
        preservesSuperviewLayoutMargins_ = p;
        setNeedsLayout();
    }

    // Called by the table before the cell is used again for another row.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    void draw(cairo_t* cr) const override;
    // Touches anywhere on the cell but on a control in it select the row.
    View* hitTest(Point point) override;

    static constexpr double defaultMargin = 15;

protected:
    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
    void touchesBegan(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

private:
    friend class TableView;
    TableView* table() const;
    EdgeInsets effectiveMargins() const;
    Size accessorySize() const;

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    std::shared_ptr<View> accessoryView_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    bool selected_ = false;
    bool highlighted_ = false;
    long indentationLevel_ = 0;
    double indentationWidth_ = 10;
    EdgeInsets separatorInset_{0, defaultMargin, 0, 0};
    EdgeInsets layoutMargins_{8, defaultMargin, 8, defaultMargin};
    bool preservesSuperviewLayoutMargins_ = false;
    // Set by the table for the row it shows.
    bool drawsSeparator_ = true;
    Color separatorColor_ = Color::grey(0.78);
    bool drawsTopLine_ = false;
};

}  // namespace ui
