// The hand-off of files and URLs to the other applications of a private test desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "desktop_applications.h"
#include "support/reference_picture.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/photos/Applications.h"
#include "platform/ui/Application.h"
#include "platform/ui/DocumentInteractionController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TestHarness.h"
#include "platform/ui/ViewController.h"

using namespace ui;

namespace {

// Checks which applications are offered for a file or URL and what reaches the one chosen. One
// desktop with four registered applications is built for the whole suite and shared through this
// pointer, while the photo and its folder are made afresh for each test. The tests that open a
// menu create a harness, call showScreen to put up the host and the watched controller, present
// the menu and run until idle before they look at the popover, the delegate's counts or the bytes
// an application received.
DesktopApplications* desktop = nullptr;

struct OpenIn : ::testing::Test {
    static void SetUpTestSuite()
    {
        desktop = new DesktopApplications;
        desktop->add("marker-viewer", "Marker Viewer", "image/jpeg;", false, 0x2f80d0);
        desktop->add("photo-studio", "Photo Studio", "image/jpeg;image/png;", false, 0xd05030);
        // No colour is given here, and this is the application whose icon is later expected to be
        // missing.
        desktop->add("plain-viewer", "Plain Viewer", "image/jpeg;", false);
        // A URL scheme is registered like a content type, as x-scheme-handler/ and the scheme's
        // name; this application takes no JPEG, so it must stay out of the photo's list.
        desktop->add("caption-app", "Caption App", "x-scheme-handler/instagram;", true);
    }
    static void TearDownTestSuite()
    {
        delete desktop;
        desktop = nullptr;
    }

    std::string folder = make_temp_folder();
    // Built from folder, so it has to be declared after it: members are initialised in the order
    // of declaration.
    std::string photo = folder + "/rozozerad_img.jpg";
    void SetUp() override
    {
        std::vector<uint8_t> pixels(32 * 24 * 4, 200);
        auto image = gfx::Image::create({32, 24, 32 * 4}, std::move(pixels));
        ASSERT_TRUE(gfx::JpegCodec::encodeFile(*image, 1.0, photo));
    }
    void TearDown() override { remove_temp_folder(folder); }

    std::shared_ptr<ViewController> host;
    // The elaborated name declares Watcher in the enclosing namespace, so the pointer can stand
    // here before the struct is defined below.
    std::shared_ptr<struct Watcher> watcher;
    std::shared_ptr<DocumentInteractionController> controller;
    // A plain screen and an interaction controller for the photo, watched.
    void showScreen(TestHarness& h);
};

struct Watcher : DocumentInteractionControllerDelegate {
    int willPresent = 0, didDismiss = 0;
    void documentInteractionControllerWillPresentOpenInMenu(DocumentInteractionController&) override { willPresent++; }
    void documentInteractionControllerDidDismissOpenInMenu(DocumentInteractionController&) override { didDismiss++; }
};

// Needs a live harness and the file that SetUp wrote. It is defined after Watcher because
// make_shared needs the complete type.
void OpenIn::showScreen(TestHarness& h)
{
    host = ViewController::create();
    h.setRootViewController(host);
    host->view()->setBackgroundColor(Color::grey(0.93));
    watcher = std::make_shared<Watcher>();
    controller = DocumentInteractionController::interactionControllerWithURL(foundation::Url::file(photo));
    controller->setDelegate(watcher);
}

// Reads the raw bytes, with whitespace and line ends untouched, so that a received file can be
// compared exactly. A path that can't be opened gives an empty string.
std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST_F(OpenIn, TheApplicationsForAFileAreThoseRegisteredForItsContentType)
{
    auto jpeg = photos::Applications::forFile(photo);
    std::set<std::string> names;
    for (auto& app : jpeg) {
        names.insert(app.name);
        if (app.id == "marker-viewer.desktop") {
            ASSERT_TRUE(app.icon);
            EXPECT_EQ(app.icon->width(), 48);
        }
        if (app.id == "plain-viewer.desktop") {
            EXPECT_FALSE(app.icon);
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"Marker Viewer", "Photo Studio", "Plain Viewer"}));

    // The content decides, not the name: a JPEG called .igo is still a JPEG.
    std::filesystem::copy_file(photo, folder + "/image.igo");
    EXPECT_EQ(photos::Applications::forFile(folder + "/image.igo").size(), 3u);
}

TEST_F(OpenIn, TheMenuListsTheApplicationsAndATapHandsTheFileToOne)
{
    TestHarness h(UserInterfaceIdiom::Pad);
    h.turnDevice(DeviceOrientation::LandscapeLeft);
    showScreen(h);
    ASSERT_TRUE(controller->presentOpenInMenuFromRect({960, 10, 44, 44}, *host->view(), true));
    h.runUntilIdle();
    ASSERT_TRUE(controller->menuPopover());
    EXPECT_TRUE(controller->menuPopover()->isPopoverVisible());
    EXPECT_EQ(watcher->willPresent, 1);
    expectMatchesReference(h.snapshotScreen(), "photos_open_in_tablet.png");

    auto row = h.find<TableViewCell>("Marker Viewer");
    ASSERT_TRUE(row);
    h.tap(*row);
    h.runUntilIdle();
    EXPECT_EQ(desktop->received("marker-viewer"), bytesOf(photo));
    EXPECT_FALSE(controller->menuPopover());
    EXPECT_EQ(watcher->didDismiss, 1);
    EXPECT_FALSE(h.findView("Open in"));
}

TEST_F(OpenIn, OnAPhoneTheMenuFitsTheScreenAndATapOutsideClosesIt)
{
    TestHarness h(UserInterfaceIdiom::Phone);
    showScreen(h);
    Size screen = host->view()->bounds().size;
    // The anchor is centred and close to the bottom edge: on a screen 320 wide it would run from x
    // = 138 to 182, and it ends 6 points above the bottom.
    ASSERT_TRUE(controller->presentOpenInMenuFromRect({screen.width / 2 - 22, screen.height - 50, 44, 44},
        *host->view(), false));
    h.runUntilIdle();
    expectMatchesReference(h.snapshotScreen(), "photos_open_in_phone.png");
    h.tap(Point{20, 40});
    h.runUntilIdle();
    EXPECT_FALSE(controller->menuPopover());
    EXPECT_EQ(watcher->didDismiss, 1);
}

TEST_F(OpenIn, AFileThatNoApplicationTakesShowsNoMenu)
{
    std::string text = folder + "/notes.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the controller is given its URL.
    std::ofstream(text) << "plain text";
    TestHarness h(UserInterfaceIdiom::Pad);
    auto host = ViewController::create();
    h.setRootViewController(host);
    auto controller = DocumentInteractionController::interactionControllerWithURL(foundation::Url::file(text));
    EXPECT_FALSE(controller->presentOpenInMenuFromRect({10, 10, 44, 44}, *host->view(), true));
    EXPECT_FALSE(controller->menuPopover());
}

TEST_F(OpenIn, AURLSchemeCanBeOpenedWhenAnApplicationHandlesIt)
{
    auto& app = Application::sharedApplication();
    auto instagram = *foundation::Url::parse("instagram://app");
    EXPECT_TRUE(app.canOpenURL(instagram));
    EXPECT_FALSE(app.canOpenURL(*foundation::Url::parse("no-such-scheme://app")));
    ASSERT_TRUE(app.openURL(*foundation::Url::parse("instagram://camera?caption=hello")));
    // The application gets the whole URL, query included, not just its scheme or host.
    EXPECT_EQ(desktop->received("caption-app"), "instagram://camera?caption=hello");
    EXPECT_FALSE(app.openURL(*foundation::Url::parse("no-such-scheme://app")));
}
