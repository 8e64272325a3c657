// The look the two Share / Save screens share: a grey table of light rows.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace sharing {

// The screens' grey, red = green = blue = 70 of 255.
ui::Color shareAndSaveGrey();

// A new cell: grey, text in white 244 of 255 at 18 points with a soft dark shadow, indented by
// 26 points a level, no selection highlight.
std::shared_ptr<ui::TableViewCell> makeShareAndSaveCell(ui::TableViewCellStyle style,
    const std::string& reuseIdentifier, long indentationLevel);

// The table on the grey with no background view and no scrolling.
void applyShareAndSaveTableStyle(ui::TableView& table);

}  // namespace sharing
