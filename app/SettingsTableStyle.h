#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableView.h"

namespace app {

// The look the settings screens share: a dark table of light rows with vector marks.

// The table itself: no background view, dark ground, dim separators, no scrolling, no insets.
void applySettingsTableStyle(ui::TableView& table);
// Called after every layout of the screen: the insets and margins back to zero.
void resetSettingsTableInsets(ui::TableView& table);
// A new cell in the settings style (never a reused one).
std::shared_ptr<ui::TableViewCell> makeSettingsCell(ui::TableViewCellStyle style);
// Before a cell is shown: no separator inset and no margins of its own or its table's.
void prepareSettingsCell(ui::TableViewCell& cell);
// A section header: the title in bold white at 14, 18.
std::shared_ptr<ui::View> makeSettingsSectionHeader(const std::string& title);

// The row marks, drawn at the given window scale.
std::shared_ptr<ui::View> makeCheckmarkAccessory(double scale);
std::shared_ptr<ui::View> makeDisclosureAccessory(double scale);
// The table calls both settings screens answer alike: rows of 36 points, headers of 45 in the
// settings header style with the section's title, cells prepared before they show.
class SettingsTableSource : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return 36; }
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override { return 45; }
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& table, long section) override;
    void willDisplayCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath) override { prepareSettingsCell(cell); }
};

// The checkmark list's back arrow, 12 x 20 points.
std::shared_ptr<const ui::Image> settingsBackArrowImage(double scale);

}  // namespace app
