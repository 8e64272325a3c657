/*
 * Runs the main settings screen: a table whose rows open a value list or the store page, and a
 * geotagging switch. Stored values are read when the view loads, and kRows drives both the table
 * and the taps. openList notes the open list in settingIdx and makes this screen its delegate;
 * selectedRowIs uses that note to put the chosen row into the right field, then saves. Leaving the
 * screen saves as well, which picks up a change of the switch, as no action is bound to it.
 */
#include "app/SettingsViewController.h"

#include "app/BundleSettings.h"
#include "app/SettingsTableStyle.h"
#include "app/StickySettings.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/InterfaceBindings.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace app {

namespace {

std::string text(const std::string& key) { return foundation::Bundle::main().localizedString(key); }

// The settings rows (section, row); "Social Networking" (0, 1) is not offered yet.
struct Row {
    long section, row;
    const char* text;
    ui::TableViewCellStyle style;
};
// The text is both the localisation key and the name didSelectRowAtIndexPath compares, so a new
// wording must go into both places or the tap does nothing.
constexpr Row kRows[] = {
    {0, 0, "Start with Effect", ui::TableViewCellStyle::Subtitle},
    {0, 1, "Slider or Presets", ui::TableViewCellStyle::Value1},
    {1, 0, "Rate App", ui::TableViewCellStyle::Subtitle},
};

const Row* rowAt(ui::IndexPath ip)
{
    for (const Row& r : kRows)
        if (r.section == ip.section && r.row == ip.row)
            return &r;
    return nullptr;
}

bool digitsOnly(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

}  // namespace

// Gives nothing when either part is empty or malformed: a capital letter, slash, colon or space in
// the host is refused, and so is an id such as 12a.
std::optional<foundation::Url> storeRatingURL(const std::string& host, const std::string& appId)
{
    // Only a plain host name and a numeric id: the settings file must not steer the link elsewhere.
    if (host.empty() || host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") != std::string::npos)
        return std::nullopt;
    if (!digitsOnly(appId))
        return std::nullopt;
    return foundation::Url::parse("itms-apps://" + host + "/app/id" + appId);
}

std::optional<foundation::Url> storeRatingURL()
{
    return storeRatingURL(bundleSetting("StoreHost"), bundleSetting("StoreAppId"));
}

void SettingsViewController::declareInterface(ui::InterfaceBindings& b)
{
    b.outlet("tableView", tableView);
    b.outlet("geotaggingSwitch", geotaggingSwitch);
}

void SettingsViewController::viewDidLoad()
{
    settingIdx = kNoList;
    if (auto t = tableView.lock())
        applySettingsTableStyle(*t);
    setTitle("Settings");
    // Has to come before any save, which writes both numbers back whether they changed or not.
    ReadStickySettings();
    // The switch shows what is stored, so that a save never turns geotagging off unasked.
    if (auto s = geotaggingSwitch.lock())
        s->setOn(foundation::UserDefaults::standard().boolean(kUseGeotagging));
}

void SettingsViewController::viewWillAppear(bool)
{
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
}

void SettingsViewController::viewWillDisappear(bool) { SaveStickySettings(); }

void SettingsViewController::viewDidLayoutSubviews()
{
    if (auto t = tableView.lock())
        resetSettingsTableInsets(*t);
}

void SettingsViewController::ReadStickySettings()
{
    auto& defaults = foundation::UserDefaults::standard();
    defaultEffect = defaults.integer(kStartWithEffect);
    showSliderPresets = defaults.integer(kShowSliderPresets);
}

void SettingsViewController::SaveStickySettings()
{
    auto& defaults = foundation::UserDefaults::standard();
    auto s = geotaggingSwitch.lock();
    // Without its switch the screen keeps the stored value rather than writing NO.
    defaults.setBoolean(kUseGeotagging, s ? s->isOn() : defaults.boolean(kUseGeotagging));
    defaults.setInteger(kStartWithEffect, defaultEffect);
    defaults.setInteger(kShowSliderPresets, showSliderPresets);
    // A failed write is logged and not tried again here; the next save writes all three settings
    // anew.
    if (!defaults.synchronize())
        foundation::SystemLog::printf("Sticky settings could not be written to %s", defaults.filePath().c_str());
    else
        foundation::SystemLog::printf("Sticky settings saved");
}

void SettingsViewController::selectedRowIs(int64_t value)
{
    // The row number itself is the stored value: with the looks list open, row 3 sets
    // defaultEffect to 3. With no list open neither field changes, but the save still runs.
    if (settingIdx == SettingsDetailViewController::kControlsList)
        showSliderPresets = value;
    else if (settingIdx == SettingsDetailViewController::kLooksList)
        defaultEffect = value;
    SaveStickySettings();
}

long SettingsViewController::numberOfRowsInSection(ui::TableView&, long section)
{
    long n = 0;
    // A match counts as 1, so section 0 has two rows, section 1 has one and any other has none.
    for (const Row& r : kRows)
        n += r.section == section;
    return n;
}

std::shared_ptr<ui::TableViewCell> SettingsViewController::cellForRowAtIndexPath(ui::TableView&, ui::IndexPath ip)
{
    const Row* row = rowAt(ip);
    // A position outside kRows gets a blank cell in the settings style rather than null.
    auto cell = makeSettingsCell(row ? row->style : ui::TableViewCellStyle::Default);
    if (!row)
        return cell;
    cell->textLabel()->setText(text(row->text));
    ui::Window* w = view()->window();
    cell->setAccessoryView(makeDisclosureAccessory(w ? w->scale() : 1));
    return cell;
}

std::optional<std::string> SettingsViewController::titleForHeaderInSection(ui::TableView&, long section)
{
    return text(section == 0 ? "General" : "Share");
}

void SettingsViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath ip)
{
    // Cleared first, so that after a tap on Rate App no list counts as open; openList sets it
    // again.
    settingIdx = kNoList;
    // The rows act as buttons here, so no selection stays behind.
    table.deselectRowAtIndexPath(ip, false);
    const Row* row = rowAt(ip);
    if (!row)
        return;
    std::string name = row->text;
    if (name == "Rate App")
        rateApp();
    else if (name == "Start with Effect")
        openList(SettingsDetailViewController::kLooksList, name, defaultEffect, {290, 442});
    else if (name == "Slider or Presets")
        openList(SettingsDetailViewController::kControlsList, name, showSliderPresets, {290, 383});
}

void SettingsViewController::openList(int64_t index, const std::string& title, int64_t initial, ui::Size popoverSize)
{
    auto list = SettingsDetailViewController::create();
    // The list reads settingIndex when its view loads, so its fields are set before the push. Its
    // delegate pointer is weak, so the list does not keep this screen alive.
    list->delegate = sharedFromThis();
    list->initialValue = initial;
    list->setTitle(text(title));
    list->parentPopOverController = parentPopOverController;
    list->settingIndex = index;
    settingIdx = index;
    // The popover's height goes with the list, 442 points for the seven looks and 383 for the
    // three controls; BackButtonClicked sets it to 351.
    if (auto p = parentPopOverController.lock())
        p->setPopoverContentSize(popoverSize, true);
    if (auto* nav = navigationController())
        nav->pushViewController(list, false);
}

// Both failures, a link that cannot be built and one that no application opens, end in a log line
// and show nothing on screen.
void SettingsViewController::rateApp()
{
    auto url = storeRatingURL();
    if (!url) {
        foundation::SystemLog::printf(
            "No store page to open: the settings StoreHost and StoreAppId are missing or malformed");
        return;
    }
    if (!ui::Application::sharedApplication().openURL(*url))
        foundation::SystemLog::printf("No application opens %s", url->absoluteString().c_str());
}

}  // namespace app
