/*
 * Drives the settings screen and its two choice lists through taps, on a phone's navigation stack
 * and in a tablet popover, and checks what ends up in the defaults file. A choice in a list is
 * stored at once, while the geotagging switch is stored when the screen disappears. Tests
 * therefore compare the live screen with a store read afresh from the same temporary folder. The
 * fallbacks have to be registered before the screen is created, which both open functions see to.
 * The rest covers the store link, the popover's sizes and reference pictures.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/SettingsPopoverBackgroundView.h"
#include "app/SettingsViewController.h"
#include "app/StickySettings.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestHarness.h"
#include "support/reference_picture.h"
#include "support/testdata.h"

using namespace ui;
using app::SettingsDetailViewController;
using app::SettingsViewController;

namespace {

// A test calls openOnPhone() or openOnTablet() once its stored values are in place; the other
// helpers use the harness, screen and stack these create. The popover is set on a tablet only.
struct Settings : ::testing::Test {
    std::string folder;
    std::unique_ptr<TestHarness> h;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<SettingsViewController> screen;
    std::shared_ptr<PopoverController> popover;

    void SetUp() override
    {
        folder = make_temp_folder();
        // No handler for the store's scheme: the desktop's registry is an empty folder.
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        setenv("XDG_DATA_DIRS", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        foundation::Bundle::main().setResourceFolder(LUMAREX_SOURCE_DIR "/resources");
        // A new folder for each test, so nothing stored by one test is seen by the next.
        foundation::UserDefaults::setStandardFolder(folder);
    }
    void TearDown() override
    {
        h.reset();
        remove_temp_folder(folder);
    }
    // Looks the store up on each call and keeps no reference, so it stays right after a test sets
    // the standard folder again.
    foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

    // The launch's fallbacks, then the settings screen on a phone's navigation stack.
    void openOnPhone()
    {
        // Registered fallbacks answer reads without being written to the file. That is why the
        // switch starts on while stored() still has no value for it.
        app::registerStickyDefaults(defaults());
        h = std::make_unique<TestHarness>(UserInterfaceIdiom::Phone);
        screen = SettingsViewController::create();
        nav = NavigationController::create(screen);
        h->setRootViewController(nav);
        h->runUntilIdle();
    }
    // On a tablet the screen sits in a navigation controller in the dark popover.
    void openOnTablet()
    {
        app::registerStickyDefaults(defaults());
        h = std::make_unique<TestHarness>(UserInterfaceIdiom::Pad);
        auto host = ViewController::create();
        host->view()->setBackgroundColor(Color::grey(0.9));
        h->setRootViewController(host);
        h->runUntilIdle();
        // The popover becomes 351 high for this screen, 44 more than the 307 asked for here.
        screen = SettingsViewController::create();
        screen->setPreferredContentSize({290, 307});
        nav = NavigationController::create(screen);
        popover = PopoverController::create(nav);
        // The background class and the screen's link to the popover are set before presenting, so
        // they are in place when the popover first appears.
        popover->setPopoverBackgroundViewClass<app::SettingsPopoverBackgroundView>();
        screen->parentPopOverController = popover;
        popover->presentPopoverFromRect(Rect(-154 + 600, 25 + 40, 44, 44), *host->view(), PopoverArrowDirectionAny,
            false);
        h->runUntilIdle();
    }
    // Tells the two kinds of table apart by the controller: the settings screen has the table
    // named "Settings", and whatever else is passed is taken for a choice list.
    TableView& table(ViewController& vc)
    {
        auto t = h->find<TableView>(&vc == screen.get() ? "Settings" : "Choices");
        EXPECT_TRUE(t);
        return *t;
    }
    TableViewCell& cell(ViewController& vc, long section, long row)
    {
        auto c = table(vc).cellForRowAtIndexPath({section, row});
        EXPECT_TRUE(c) << section << "/" << row;
        return *c;
    }
    // Taps in the first section only, and the settings screen must be on top. The result is null
    // when no choice list opened, so callers that use it check it first.
    std::shared_ptr<SettingsDetailViewController> tapRow(long row)
    {
        h->tap(cell(*screen, 0, row));
        h->runUntilIdle();
        return std::dynamic_pointer_cast<SettingsDetailViewController>(nav->topViewController());
    }
    // Looks for the text anywhere within a line, so whatever a line has around it does not matter.
    bool logged(const std::string& line) const
    {
        for (const auto& l : h->logLines())
            if (l.find(line) != std::string::npos)
                return true;
        return false;
    }
    // What the store file holds, read afresh.
    foundation::UserDefaults stored() { return foundation::UserDefaults(folder); }
};

// Gives the row with the checkmark, -1 for none and -2 for more than one. A test that expects a
// row number thus also checks that the old checkmark is gone.
long checkedRow(TableView& t)
{
    long found = -1;
    for (long r = 0; r < t.numberOfRowsInSection(0); ++r)
        if (auto c = t.cellForRowAtIndexPath({0, r}); c && c->accessoryView()) {
            if (found != -1)
                return -2;  // two checkmarks
            found = r;
        }
    return found;
}

}  // namespace

TEST_F(Settings, RowsAndTextsOfTheScreen)
{
    openOnPhone();
    EXPECT_EQ(screen->title(), "Settings");
    auto& t = table(*screen);
    ASSERT_EQ(t.numberOfSections(), 2);
    EXPECT_EQ(t.numberOfRowsInSection(0), 2);  // "Social Networking" is not offered yet
    EXPECT_EQ(t.numberOfRowsInSection(1), 1);
    EXPECT_EQ(cell(*screen, 0, 0).textLabel()->text(), "Start with Effect");
    EXPECT_EQ(cell(*screen, 0, 1).textLabel()->text(), "Slider or Presets");
    EXPECT_EQ(cell(*screen, 1, 0).textLabel()->text(), "Rate App");
    EXPECT_EQ(cell(*screen, 0, 1).style(), TableViewCellStyle::Value1);
    EXPECT_EQ(t.rectForRowAtIndexPath({0, 0}).height(), 36);
    EXPECT_EQ(t.rectForHeaderInSection(0).height(), 45);
    EXPECT_TRUE(cell(*screen, 1, 0).accessoryView());
    // No list has been opened yet, so no setting is chosen.
    EXPECT_EQ(screen->settingIdx, SettingsViewController::kNoList);
}

TEST_F(Settings, WithNothingStoredTheListsOpenOnNoneAndPresetsOnly)
{
    openOnPhone();
    auto looks = tapRow(0);
    ASSERT_TRUE(looks);
    EXPECT_EQ(looks->title(), "Start with Effect");
    EXPECT_EQ(screen->settingIdx, 0);
    ASSERT_EQ(table(*looks).numberOfRowsInSection(0), 7);
    EXPECT_EQ(cell(*looks, 0, 5).textLabel()->text(), "Surreal");
    // Nothing is stored, so the checkmark on row 0 comes from the registered fallback.
    EXPECT_EQ(checkedRow(table(*looks)), 0);
    nav->popViewControllerAnimated(false);
    h->runUntilIdle();

    auto controls = tapRow(1);
    ASSERT_TRUE(controls);
    // The index is not the row number: row 0 gives 0, but row 1 gives 3.
    EXPECT_EQ(screen->settingIdx, 3);
    ASSERT_EQ(table(*controls).numberOfRowsInSection(0), 3);
    EXPECT_EQ(cell(*controls, 0, 2).textLabel()->text(), "Show Slider Only");
    EXPECT_EQ(checkedRow(table(*controls)), 0);
}

TEST_F(Settings, ChoosingAValueStoresItAtOnceAndMovesTheCheckmark)
{
    openOnPhone();
    auto looks = tapRow(0);
    ASSERT_TRUE(looks);
    // Two choices in a row: the first moves the checkmark away from the fallback, the second has
    // to take it from row 2 as well.
    h->tap(cell(*looks, 0, 2));
    h->runUntilIdle();
    EXPECT_EQ(checkedRow(table(*looks)), 2);
    h->tap(cell(*looks, 0, 5));  // "Surreal"
    h->runUntilIdle();
    EXPECT_EQ(checkedRow(table(*looks)), 5);
    // Read while the list is still open, so the value was written by the tap and not on leaving.
    EXPECT_EQ(stored().integer(app::kStartWithEffect), 5);
    EXPECT_TRUE(logged("Sticky settings saved"));
    nav->popViewControllerAnimated(false);
    h->runUntilIdle();

    auto controls = tapRow(1);
    ASSERT_TRUE(controls);
    h->tap(cell(*controls, 0, 2));  // "Show Slider Only"
    h->runUntilIdle();
    EXPECT_EQ(stored().integer(app::kShowSliderPresets), 2);
    // Storing the second setting must leave the first as it was.
    EXPECT_EQ(stored().integer(app::kStartWithEffect), 5);

    // Opened again, the list shows what was chosen.
    nav->popViewControllerAnimated(false);
    h->runUntilIdle();
    auto again = tapRow(0);
    ASSERT_TRUE(again);
    EXPECT_EQ(checkedRow(table(*again)), 5);
}

// Every disappearance writes the three keys, geotagging from the switch, which shows what is stored.
TEST_F(Settings, EveryDisappearanceWritesAllThreeKeys)
{
    // Both values are tried, so a switch that ignored the store and showed a fixed state would
    // fail one round.
    for (bool geotagging : {true, false}) {
        SCOPED_TRACE(geotagging);
        foundation::UserDefaults::setStandardFolder(folder);
        defaults().remove(app::kStartWithEffect);
        defaults().remove(app::kShowSliderPresets);
        defaults().setBoolean(app::kUseGeotagging, geotagging);
        defaults().synchronize();
        openOnPhone();
        auto sw = h->find<Switch>("Geotagging");
        ASSERT_TRUE(sw);
        EXPECT_EQ(sw->isOn(), geotagging);

        // Removed after the switch has taken over its value, so what is found in the file
        // afterwards can only have come from the switch.
        defaults().remove(app::kUseGeotagging);
        defaults().synchronize();
        tapRow(1);  // the screen disappears under the list
        // A missing key and a stored false can look alike when read as a boolean, so the presence
        // of the key is checked on its own.
        EXPECT_TRUE(stored().object(app::kUseGeotagging).has_value());
        EXPECT_EQ(stored().boolean(app::kUseGeotagging), geotagging);
        // These two were removed before the screen opened and nothing was chosen, yet leaving the
        // screen writes them too.
        EXPECT_TRUE(stored().object(app::kStartWithEffect).has_value());
        EXPECT_TRUE(stored().object(app::kShowSliderPresets).has_value());
    }
}

TEST_F(Settings, TheSwitchTurnedOffIsStoredOnLeaving)
{
    openOnPhone();
    auto sw = h->find<Switch>("Geotagging");
    // On without a stored value, which is the registered fallback.
    ASSERT_TRUE(sw && sw->isOn());
    h->tap(*sw);
    h->runUntilIdle();
    ASSERT_FALSE(sw->isOn());
    // Calls the disappearance directly, without a push or a pop, so saving is shown to hang on
    // this call alone.
    screen->viewWillDisappear(false);
    EXPECT_FALSE(stored().boolean(app::kUseGeotagging));
    EXPECT_TRUE(stored().object(app::kUseGeotagging).has_value());
}

TEST_F(Settings, RateAppWithoutAHandlerIsOnlyLogged)
{
    openOnPhone();
    h->tap(cell(*screen, 1, 0));
    h->runUntilIdle();
    // SetUp left the desktop without a handler for this scheme, so the tap has to end in this log
    // line and leave the settings on top.
    EXPECT_TRUE(logged("No application opens itms-apps://apps.lumarex.invalid/app/id1000000001"));
    EXPECT_EQ(nav->topViewController(), screen);
}

TEST(StoreRatingURL, BuiltFromAPlainHostAndANumericId)
{
    auto url = app::storeRatingURL("apps.example.org", "123456");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "itms-apps://apps.example.org/app/id123456");
    EXPECT_EQ(url->scheme(), "itms-apps");
    EXPECT_EQ(url->path(), "/app/id123456");
    // A host must not be empty or bring a path, a query or a user name with it, and an id must be
    // digits only. Otherwise the finished URL could point somewhere other than /app/id and a
    // number.
    const std::pair<const char*, const char*> refused[] = {
        {"", "123"},
        {"apps.example.org", ""},
        {"evil.org/x?", "123"},
        {"user@evil.org", "123"},
        {"apps.example.org", "12a"},
        {"apps.example.org", "1/../2"},
    };
    for (auto [host, id] : refused)
        EXPECT_FALSE(app::storeRatingURL(host, id)) << host << " " << id;
}

TEST_F(Settings, OnAPhoneTheListsOwnBackControlsAreHidden)
{
    openOnPhone();
    auto looks = tapRow(0);
    ASSERT_TRUE(looks);
    // Both controls are held weakly by the list, so the test first makes sure they exist; hidden
    // must not be mistaken for missing.
    ASSERT_TRUE(looks->backButton.lock() && looks->arrowImage.lock());
    EXPECT_TRUE(looks->backButton.lock()->isHidden());
    EXPECT_TRUE(looks->arrowImage.lock()->isHidden());
}

TEST_F(Settings, OnATabletEachListSizesThePopover)
{
    openOnTablet();
    ASSERT_TRUE(popover->isPopoverVisible());
    auto looks = tapRow(0);
    ASSERT_TRUE(looks);
    // The popover follows the list on top: 442 high with seven looks and 383 with three controls.
    // Going back returns it to the settings' own 351, so a list's height does not stick.
    EXPECT_EQ(popover->popoverContentSize(), (Size{290, 442}));
    auto back = looks->backButton.lock();
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->isHidden());
    // Uses the list's own back button, which is visible on a tablet, to leave the list.
    h->tap(*back);
    h->runUntilIdle();
    EXPECT_EQ(popover->popoverContentSize(), (Size{290, 351}));
    EXPECT_EQ(nav->topViewController(), screen);
    tapRow(1);
    EXPECT_EQ(popover->popoverContentSize(), (Size{290, 383}));
}

TEST_F(Settings, PhonePicturesMatchTheReferences)
{
    // With an empty store the fallbacks decide what is shown, so the pictures do not depend on
    // earlier tests.
    openOnPhone();
    expectMatchesReference(h->snapshotScreen(), "settings_phone.png");
    tapRow(0);
    expectMatchesReference(h->snapshotScreen(), "settings_looks_phone.png");
}

TEST_F(Settings, TabletPopoverPicturesMatchTheReferences)
{
    openOnTablet();
    expectMatchesReference(h->snapshotScreen(), "settings_tablet.png");
    tapRow(1);
    expectMatchesReference(h->snapshotScreen(), "settings_controls_tablet.png");
}

// Closing the popover while the settings show is a disappearance too.
TEST_F(Settings, DismissingThePopoverSavesTheSettings)
{
    openOnTablet();
    auto sw = h->find<Switch>("Geotagging");
    ASSERT_TRUE(sw && sw->isOn());
    h->tap(*sw);
    h->runUntilIdle();
    // Turning the switch stores nothing by itself, which proves that the value found after the
    // dismissal was written by the dismissal.
    EXPECT_FALSE(stored().object(app::kUseGeotagging).has_value());
    popover->dismissPopoverAnimated(false);
    h->runUntilIdle();
    EXPECT_TRUE(stored().object(app::kUseGeotagging).has_value());
    EXPECT_FALSE(stored().boolean(app::kUseGeotagging));
}
