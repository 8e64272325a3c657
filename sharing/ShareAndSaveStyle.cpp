/*
 * Gives the Share / Save tables and their cells one look; table and cells share the same grey, so
 * rows blend into the empty area around them.
 */
#include "sharing/ShareAndSaveStyle.h"

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace sharing {

namespace {

constexpr double kIndentationWidth = 26;

}  // namespace

ui::Color shareAndSaveGrey() { return ui::Color::grey(70 / 255.0); }

std::shared_ptr<ui::TableViewCell> makeShareAndSaveCell(ui::TableViewCellStyle style,
    const std::string& reuseIdentifier, long indentationLevel)
{
    auto cell = ui::TableViewCell::create(style, reuseIdentifier);
    cell->setBackgroundColor(shareAndSaveGrey());
    auto& text = cell->textLabel();
    text->setTextColor(ui::Color::grey(244 / 255.0));
    text->setFont(ui::Font::systemFontOfSize(18));
    // The toolkit's label shadow follows the glyphs, as the rasterised layer shadow does.
    text->setShadowColor(ui::Color::grey(62 / 255.0));
    // With no offset the shadow lies directly behind the glyphs and shows evenly around them.
    text->setShadowOffset({0, 0});
    cell->setIndentationWidth(kIndentationWidth);
    // Level 1 moves the text in by 26 points, level 2 by 52.
    cell->setIndentationLevel(indentationLevel);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

void applyShareAndSaveTableStyle(ui::TableView& table)
{
    // A background view would cover the colour set next.
    table.setBackgroundView(nullptr);
    table.setBackgroundColor(shareAndSaveGrey());
    // A screen whose rows may outgrow the table must switch this on again later, as the size list
    // does.
    table.setScrollEnabled(false);
}

}  // namespace sharing
