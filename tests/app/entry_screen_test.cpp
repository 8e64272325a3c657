// The entry screen: its four actions on a phone and a tablet, the picker's photo handed to a new
// editor, the settings popover and the help overlay.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/EntryScreenViewController.h"
#include "app/PhotoBrowserViewController.h"
#include "app/SettingsPopoverBackgroundView.h"
#include "app/SettingsViewController.h"
#include "app/StickySettings.h"
#include "editor/AdjustmentsViewController.h"
#include "editor/HelpOverlayViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TestHarness.h"
#include "support/reference_picture.h"
#include "support/testdata.h"

using namespace ui;
using app::EntryScreenViewController;

namespace {

// Makes an opaque picture of one flat colour. Rows are packed without padding, so a row takes
// width * 4 bytes and a 40 x 30 picture takes 160 * 30 = 4800. The tests tell two pictures apart
// by their width, not by the red value.
std::shared_ptr<gfx::Image> solid(int width, int height, uint8_t red)
{
    // The cast comes before the products, so the size is worked out in size_t and not in int.
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = red, pixels[i + 1] = 40, pixels[i + 2] = 40, pixels[i + 3] = 255;
    return gfx::Image::create({width, height, size_t(width) * 4, gfx::PhotoBitmapInfo}, std::move(pixels));
}

// A picker that notes, as it starts to close, what is on top of the navigation stack.
class WatchedPicker : public ImagePickerController {
    UI_CREATABLE(WatchedPicker)
public:
    // Held weakly, so the picker does not prolong the life of the stack it watches.
    std::weak_ptr<NavigationController> nav;
    // Stays null when the picker never starts to close or the stack is already gone, so a cast of
    // it in a test fails then too.
    std::shared_ptr<ViewController> topWhenClosing;
    // The order of pushing and closing can only be caught at this moment: once both are done, the
    // stack looks the same whichever came first.
    void viewWillDisappear(bool animated) override
    {
        ImagePickerController::viewWillDisappear(animated);
        if (auto n = nav.lock())
            topWhenClosing = n->viewControllers().back();
    }

protected:
    WatchedPicker() = default;
};

// SetUp() only prepares folders and defaults. The harness, the entry screen and its navigation
// controller are null until a test calls open(), which lets each test choose the device and the
// way it is held.
struct Entry : ::testing::Test {
    std::string folder;
    // Held by pointer so that a test can drop one device and open another within the same test.
    std::unique_ptr<TestHarness> h;
    std::shared_ptr<EntryScreenViewController> entry;
    std::shared_ptr<NavigationController> nav;

    // The environment and the standard folder are set before a harness or a screen exists, so that
    // what open() builds starts from the fresh temporary folder.
    void SetUp() override
    {
        folder = make_temp_folder();
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        setenv("LUMAREX_PICTURES_DIR", folder.c_str(), 1);
        setenv("XDG_CACHE_HOME", folder.c_str(), 1);
        foundation::Bundle::main().setResourceFolder(LUMAREX_SOURCE_DIR "/resources");
        foundation::UserDefaults::setStandardFolder(folder);
        // Comes after setStandardFolder(), so the defaults are registered with the store asked for
        // once the test's folder is in place.
        app::registerStickyDefaults(foundation::UserDefaults::standard());
    }
    void TearDown() override
    {
        // The harness goes while the folder still exists; removing the folder comes last.
        h.reset();
        unsetenv("LUMAREX_PICTURES_DIR");
        remove_temp_folder(folder);
    }
    // The device is made and turned before the screen is created, so the first layout is already
    // the one for that idiom and orientation. Assigning to h builds the new harness before the old
    // one is destroyed, which is why tests that open several devices reset h at the end of each
    // round.
    void open(UserInterfaceIdiom idiom, DeviceOrientation orientation = DeviceOrientation::Portrait)
    {
        h = std::make_unique<TestHarness>(idiom);
        if (orientation != DeviceOrientation::Portrait)
            h->turnDevice(orientation);
        entry = EntryScreenViewController::create();
        nav = NavigationController::create(entry);
        h->setRootViewController(nav);
        h->runUntilIdle();
    }
    // A missing button is recorded with EXPECT and null is returned, because gtest's fatal ASSERT
    // macros cannot be used in a function that returns a value.
    std::shared_ptr<Button> button(const std::string& label)
    {
        auto b = h->find<Button>(label);
        EXPECT_TRUE(b) << label;
        return b;
    }
    // Null both when nothing is presented and when the presented controller is of another kind.
    std::shared_ptr<ImagePickerController> presentedPicker()
    {
        return std::dynamic_pointer_cast<ImagePickerController>(entry->presentedViewController());
    }
};

}  // namespace

TEST_F(Entry, OpenPhotoShowsTheBrowserOnATabletAndThePickerOnAPhone)
{
    for (auto idiom : {UserInterfaceIdiom::Pad, UserInterfaceIdiom::Phone}) {
        const bool tablet = idiom == UserInterfaceIdiom::Pad;
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        open(idiom);
        EXPECT_TRUE(nav->isNavigationBarHidden());
        h->tap(*button("Open Photo"));
        h->runUntilIdle();
        auto browser = std::dynamic_pointer_cast<app::PhotoBrowserViewController>(nav->topViewController());
        auto picker = presentedPicker();
        // Each form must show its own screen and not the other's: on a tablet the browser is there
        // and the picker is null, on a phone the reverse.
        EXPECT_EQ(bool(browser), tablet);
        EXPECT_EQ(bool(picker), !tablet);
        if (picker) {
            EXPECT_EQ(picker->sourceType(), ImagePickerControllerSourceType::PhotoLibrary);
        }
        h.reset();
    }
}

TEST_F(Entry, TakePhotoPresentsTheCameraFullScreen)
{
    open(UserInterfaceIdiom::Pad);
    // Starts from a style other than the expected one, so the FullScreen found at the end must
    // have been set by the tap.
    nav->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    h->tap(*button("Take Photo"));
    h->runUntilIdle();
    auto picker = presentedPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), ImagePickerControllerSourceType::Camera);
    EXPECT_EQ(picker->delegate(), entry);
    EXPECT_EQ(nav->modalPresentationStyle(), ModalPresentationStyle::FullScreen);
}

// The editor goes on the stack while the picker still covers the screen, so the closing picker
// uncovers the editor; the document says where the photo came from.
TEST_F(Entry, APickedPhotoOpensInANewEditorPushedBeforeThePickerCloses)
{
    // The expected width says which picture was taken: 40 is the original, 24 the edited one.
    struct Case {
        ImagePickerControllerSourceType source;
        bool withEdited;
        int expectedWidth;
    };
    const Case cases[] = {
        {ImagePickerControllerSourceType::PhotoLibrary, false, 40},
        {ImagePickerControllerSourceType::PhotoLibrary, true, 24},
        {ImagePickerControllerSourceType::Camera, false, 40},
    };
    for (const Case& c : cases) {
        const bool camera = c.source == ImagePickerControllerSourceType::Camera;
        SCOPED_TRACE(std::string(camera ? "camera" : "library") + (c.withEdited ? ", edited" : ""));
        open(UserInterfaceIdiom::Phone);
        // The picker is made by hand instead of by a tap, since only this subclass notes the stack
        // as it closes. It needs the entry screen as its delegate and the stack to watch before it
        // is presented.
        auto picker = WatchedPicker::create();
        picker->setSourceType(c.source);
        picker->setDelegate(entry);
        picker->nav = nav;
        entry->presentViewController(picker, false);
        h->runUntilIdle();
        ImagePickerInfo info{{ImagePickerControllerOriginalImage, solid(40, 30, 200)}};
        // The edited picture is added beside the original, not in its place, so a width of 24
        // shows that the edited one is preferred when both are given.
        if (c.withEdited)
            info[ImagePickerControllerEditedImage] = solid(24, 16, 90);
        // Calls the delegate method directly, as a picker would after a choice. The test does not
        // dismiss the picker itself, so the closing checked below must come from this call.
        entry->imagePickerController(*picker, info);
        h->runUntilIdle();
        // Also proves that the picker did close, because the noted controller would otherwise be
        // null and the cast would fail.
        EXPECT_TRUE(std::dynamic_pointer_cast<AdjustmentsViewController>(picker->topWhenClosing));
        EXPECT_FALSE(entry->presentedViewController());
        auto editor = std::dynamic_pointer_cast<AdjustmentsViewController>(nav->topViewController());
        ASSERT_TRUE(editor);
        ASSERT_TRUE(entry->imageDocument);
        // The editor must work on the entry screen's own document, not on another with the same
        // content.
        EXPECT_EQ(editor->imageDocument, entry->imageDocument);
        EXPECT_EQ(entry->imageDocument->width, c.expectedWidth);
        EXPECT_EQ(entry->imageDocument->takenWithCamera, camera);
        // The info handed over holds pictures only and no URL, so the document must have none
        // either.
        EXPECT_FALSE(entry->imageDocument->imageURL);
        h.reset();
    }
}

TEST_F(Entry, ACancelledPickerOnlyCloses)
{
    open(UserInterfaceIdiom::Phone);
    h->tap(*button("Open Photo"));
    h->runUntilIdle();
    auto picker = presentedPicker();
    ASSERT_TRUE(picker);
    picker->cancel();
    h->runUntilIdle();
    EXPECT_FALSE(entry->presentedViewController());
    EXPECT_EQ(nav->topViewController(), entry);
    // No document may be left behind by a picker that gave no photo.
    EXPECT_FALSE(entry->imageDocument);
}

// Each tap makes a new popover of the settings screen, 290 x 307, anchored 154 points left of and
// 25 below the button, framed by the settings background.
TEST_F(Entry, EverySettingsTapOnATabletMakesANewPopover)
{
    open(UserInterfaceIdiom::Pad, DeviceOrientation::LandscapeLeft);
    auto settings = button("Settings");
    h->tap(*settings);
    h->runUntilIdle();
    // This reference keeps the first popover alive to the end of the test, so the second cannot be
    // given its address and pass for the same object.
    auto first = entry->settingsPopoverController;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isPopoverVisible());
    auto content = std::dynamic_pointer_cast<NavigationController>(first->contentViewController());
    ASSERT_TRUE(content);
    auto screen = std::dynamic_pointer_cast<app::SettingsViewController>(content->viewControllers().front());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->preferredContentSize(), (Size{290, 307}));
    // The settings screen refers back to its popover weakly, so the pair does not keep each other
    // alive.
    EXPECT_EQ(screen->parentPopOverController.lock(), first);
    EXPECT_TRUE(std::dynamic_pointer_cast<app::SettingsPopoverBackgroundView>(first->backgroundView()));

    // The same popover presented by hand from the rectangle worked out from the button's place.
    const Point corner = TestHarness::pointIn(*settings, {0, 0});
    auto handMade = app::SettingsViewController::create();
    handMade->setPreferredContentSize({290, 307});
    auto byHand = PopoverController::create(NavigationController::create(handMade));
    byHand->setPopoverBackgroundViewClass<app::SettingsPopoverBackgroundView>();
    // With the button's corner at (300, 100), for example, the anchor starts at (146, 125) and
    // keeps the button's size.
    const Rect anchor(corner.x - 154, corner.y + 25, settings->bounds().width(), settings->bounds().height());
    // One popover is dismissed before the next is presented, so the program's and the handmade one
    // are placed under the same conditions.
    first->dismissPopoverAnimated(false);
    byHand->presentPopoverFromRect(anchor, *h->window(), PopoverArrowDirectionAny, false);
    h->runUntilIdle();
    // Read while the popover is showing, before it is dismissed.
    const Rect expected = byHand->popoverFrame();
    byHand->dismissPopoverAnimated(false);
    h->runUntilIdle();

    h->tap(*settings);
    h->runUntilIdle();
    auto second = entry->settingsPopoverController;
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->popoverFrame(), expected);
    EXPECT_EQ(second->popoverArrowDirection(), byHand->popoverArrowDirection());
}

TEST_F(Entry, SettingsArePushedOnAPhone)
{
    open(UserInterfaceIdiom::Phone);
    h->tap(*button("Settings"));
    h->runUntilIdle();
    EXPECT_TRUE(std::dynamic_pointer_cast<app::SettingsViewController>(nav->topViewController()));
    EXPECT_FALSE(entry->settingsPopoverController);
    // The entry screen hides the bar, the settings need it for the way back, and popping them must
    // hide it again.
    EXPECT_FALSE(nav->isNavigationBarHidden());
    nav->popViewControllerAnimated(false);
    h->runUntilIdle();
    EXPECT_TRUE(nav->isNavigationBarHidden());
}

// The overlay starts clear, is white at 0.7 after half a second, covers the whole screen also
// after the device turns, and its button takes it away.
TEST_F(Entry, TheHelpOverlayFadesInOverTheWholeScreen)
{
    open(UserInterfaceIdiom::Pad);
    h->tap(*button("Help"));
    // Checked straight after the tap, before time is advanced, so the fade can be followed from
    // its start. The help is a child of the entry screen, not a presented controller.
    ASSERT_EQ(entry->childViewControllers().size(), 1u);
    auto help = std::dynamic_pointer_cast<HelpOverlayViewController>(entry->childViewControllers().front());
    ASSERT_TRUE(help);
    auto overlay = help->view();
    EXPECT_EQ(overlay->superview(), entry->view().get());
    h->advance(0.25);
    // Read from the presentation colour, which follows the running fade. A linear fade would give
    // 0.35 here; the wide limits leave the exact curve open.
    const double halfway = overlay->presentationBackgroundColor()->alpha();
    EXPECT_GT(halfway, 0.05);
    EXPECT_LT(halfway, 0.65);
    // Together with the 0.25 before, this makes 0.51 seconds, just past the end of the fade.
    h->advance(0.26);
    EXPECT_NEAR(overlay->presentationBackgroundColor()->alpha(), 0.7, 1e-9);
    EXPECT_EQ(overlay->backgroundColor()->red(), 1.0);
    EXPECT_EQ(overlay->frame(), entry->view()->bounds());
    // The bounds change to 1024 x 768, and the overlay's frame has to follow them while it is
    // showing.
    h->turnDevice(DeviceOrientation::LandscapeLeft);
    h->runUntilIdle();
    EXPECT_EQ(entry->view()->bounds().size, (Size{1024, 768}));
    EXPECT_EQ(overlay->frame(), entry->view()->bounds());

    h->tap(*button("Got it"));
    h->runUntilIdle();
    EXPECT_TRUE(entry->childViewControllers().empty());
    EXPECT_FALSE(overlay->superview());
}

// On a phone held sideways the help is taller than the screen: it scrolls, and its button can be
// reached and taps.
TEST_F(Entry, TheHelpScrollsToItsButtonOnAPhoneHeldSideways)
{
    open(UserInterfaceIdiom::Phone, DeviceOrientation::LandscapeLeft);
    h->tap(*button("Help"));
    // Longer than the half second of the fade, so the overlay is fully there before its button is
    // looked for.
    h->advance(0.6);
    auto gotIt = button("Got it");
    ASSERT_TRUE(gotIt);
    EXPECT_GT(TestHarness::centerOf(*gotIt).y, 320) << "below the screen before scrolling";
    h->wheel({284, 160}, {0, 400});
    h->runUntilIdle();
    // Asked again, because scrolling has moved the button since the first check.
    const Point center = TestHarness::centerOf(*gotIt);
    EXPECT_LT(center.y, 320);
    h->tap(center);
    h->runUntilIdle();
    EXPECT_TRUE(entry->childViewControllers().empty());
}

// The entry screen as a person sees it, in both forms and both ways of holding the device.
TEST_F(Entry, Pictures)
{
    // The name is the stem of two reference pictures, as in entry_phone_portrait.png and
    // entry_phone_portrait_help.png.
    struct Case {
        UserInterfaceIdiom idiom;
        DeviceOrientation orientation;
        const char* name;
    };
    for (const Case& c : {Case{UserInterfaceIdiom::Pad, DeviceOrientation::LandscapeLeft, "entry_tablet_landscape"},
             Case{UserInterfaceIdiom::Pad, DeviceOrientation::Portrait, "entry_tablet_portrait"},
             Case{UserInterfaceIdiom::Phone, DeviceOrientation::Portrait, "entry_phone_portrait"},
             Case{UserInterfaceIdiom::Phone, DeviceOrientation::LandscapeLeft, "entry_phone_landscape"}}) {
        SCOPED_TRACE(c.name);
        open(c.idiom, c.orientation);
        expectMatchesReference(h->snapshotScreen(), std::string(c.name) + ".png");
        h->tap(*button("Help"));
        // The fade must be over before the snapshot, or the picture would depend on how far it had
        // come.
        h->advance(0.6);
        expectMatchesReference(h->snapshotScreen(), std::string(c.name) + "_help.png");
        h.reset();
    }
}

// Taken on a tablet only, since a phone pushes the settings instead of showing a popover.
TEST_F(Entry, TheSettingsPopoverPicture)
{
    open(UserInterfaceIdiom::Pad, DeviceOrientation::LandscapeLeft);
    h->tap(*button("Settings"));
    h->runUntilIdle();
    expectMatchesReference(h->snapshotScreen(), "entry_settings_popover.png");
}
