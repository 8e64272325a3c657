// A desktop without applications: nothing takes a JPEG and no URL scheme has a handler.
#include <gtest/gtest.h>

#include "desktop_applications.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/DocumentInteractionController.h"
#include "platform/ui/TestHarness.h"
#include "platform/ui/ViewController.h"

using namespace ui;

// Checks the hand-off with no takers: with nothing registered on the test desktop, presenting the
// menu returns false and leaves no popover, and a URL scheme is refused.
TEST(OpenInWithoutApplications, PresentingTheMenuForAJpegSaysNoAndShowsNothing)
{
    DesktopApplications desktop;
    std::string photo = desktop.root + "/rozozerad_img.jpg";
    // Four bytes a pixel and no row padding: 16 * 16 * 4 = 1024 bytes, 64 to a row.
    std::vector<uint8_t> pixels(16 * 16 * 4, 90);
    // The JPEG must encode properly, so that the refusal below comes from the desktop and not from
    // a bad file.
    ASSERT_TRUE(gfx::JpegCodec::encodeFile(*gfx::Image::create({16, 16, 16 * 4}, std::move(pixels)), 1.0, photo));

    TestHarness h(UserInterfaceIdiom::Phone);
    auto host = ViewController::create();
    h.setRootViewController(host);
    auto controller = DocumentInteractionController::interactionControllerWithURL(foundation::Url::file(photo));
    EXPECT_FALSE(controller->presentOpenInMenuFromRect({100, 400, 44, 44}, *host->view(), true));
    EXPECT_FALSE(controller->menuPopover());
    EXPECT_FALSE(Application::sharedApplication().canOpenURL(*foundation::Url::parse("instagram://app")));
}
