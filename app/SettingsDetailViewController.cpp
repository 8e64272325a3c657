/*
 * Shows one settings list, marks the current choice and passes a new one on. viewDidLoad fills in
 * the names of the list that settingIndex picks, so settingIndex must be set before the view
 * loads; initialValue is read later, when rows are built and selected. A tap moves the mark
 * through the select and deselect calls and hands the row number to the delegate, as this class
 * stores nothing itself. BackButtonClicked resizes the popover and then leaves the screen.
 */
#include "app/SettingsDetailViewController.h"

#include "app/SettingsTableStyle.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Device.h"
#include "platform/ui/InterfaceBindings.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace app {

namespace {

std::string text(const std::string& key) { return foundation::Bundle::main().localizedString(key); }

}  // namespace

void SettingsDetailViewController::declareInterface(ui::InterfaceBindings& b)
{
    b.outlet("tableView", tableView);
    b.outlet("backButton", backButton);
    b.outlet("arrowImage", arrowImage);
    b.action("BackButtonClicked:", [this](ui::Sender& s) { BackButtonClicked(s); });
}

// The scale of the window the view is in, or 1 while there is none. The isViewLoaded test comes
// first so that asking for the scale does not itself bring the view into being.
double SettingsDetailViewController::scale() const
{
    ui::Window* w = isViewLoaded() ? const_cast<SettingsDetailViewController*>(this)->view()->window() : nullptr;
    return w ? w->scale() : 1;
}

void SettingsDetailViewController::viewDidLoad()
{
    if (!ui::Device::currentDevice().isTablet()) {
        // The navigation bar's own back control serves on a phone.
        if (auto b = backButton.lock())
            b->setHidden(true);
        if (auto a = arrowImage.lock())
            a->setHidden(true);
    } else if (auto a = arrowImage.lock()) {
        a->setImage(settingsBackArrowImage(2));
    }
    if (auto t = tableView.lock())
        applySettingsTableStyle(*t);
    if (settingIndex == kLooksList) {
        // The position in this list is the value that gets stored, so Vibrant is 3: a name put in
        // the middle would shift the meaning of settings already saved.
        for (const char* name : {"None", "Balanced", "Enhanced", "Vibrant", "Painterly", "Surreal", "Grunge"})
            effectNames.push_back(text(name));
    }
    if (settingIndex == kControlsList) {
        for (const char* name : {"Show Presets Only", "Show Presets and Slider", "Show Slider Only"})
            showSliderPresetsValues.push_back(text(name));
    }
}

void SettingsDetailViewController::viewWillAppear(bool)
{
    // Makes the initial row the table's selection, so that a tap on another row deselects it and
    // didDeselectRowAtIndexPath takes its mark off.
    if (auto t = tableView.lock())
        t->selectRowAtIndexPath(ui::IndexPath{0, initialValue}, false, ui::TableViewScrollPosition::None);
}

void SettingsDetailViewController::viewDidLayoutSubviews()
{
    if (auto t = tableView.lock())
        resetSettingsTableInsets(*t);
}

void SettingsDetailViewController::BackButtonClicked(ui::Sender&)
{
    // Undoes the size openList set for this list, for example from 290 x 442 to 290 x 351; outside
    // a popover the step is skipped.
    if (auto p = parentPopOverController.lock())
        p->setPopoverContentSize({290, 351}, true);
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(false);
}

const std::vector<std::string>& SettingsDetailViewController::rowTexts() const
{
    // An unknown settingIndex also ends up here with the controls' texts, which are then empty
    // because viewDidLoad filled neither list.
    return settingIndex != kLooksList ? showSliderPresetsValues : effectNames;
}

long SettingsDetailViewController::numberOfRowsInSection(ui::TableView&, long)
{
    if (settingIndex == kLooksList)
        return static_cast<long>(effectNames.size());
    if (settingIndex == kControlsList)
        return static_cast<long>(showSliderPresetsValues.size());
    return 3;
}

std::shared_ptr<ui::TableViewCell> SettingsDetailViewController::cellForRowAtIndexPath(ui::TableView&, ui::IndexPath ip)
{
    auto cell = makeSettingsCell(ui::TableViewCellStyle::Default);
    const auto& texts = rowTexts();
    // Any other list has three rows and no texts of its own.
    if (ip.row >= 0 && ip.row < static_cast<long>(texts.size()))
        cell->textLabel()->setText(texts[static_cast<size_t>(ip.row)]);
    if (ip.row == initialValue)
        cell->setAccessoryView(makeCheckmarkAccessory(scale()));
    return cell;
}

std::optional<std::string> SettingsDetailViewController::titleForHeaderInSection(ui::TableView&, long)
{
    return title();
}

void SettingsDetailViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath ip)
{
    if (auto cell = table.cellForRowAtIndexPath(ip))
        cell->setAccessoryView(makeCheckmarkAccessory(scale()));
    if (auto d = delegate.lock())
        d->selectedRowIs(ip.row);
}

void SettingsDetailViewController::didDeselectRowAtIndexPath(ui::TableView& table, ui::IndexPath ip)
{
    if (auto cell = table.cellForRowAtIndexPath(ip)) {
        cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
        cell->setAccessoryView(nullptr);
    }
}

}  // namespace app
