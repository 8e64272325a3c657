// The editor in a real SDL2 window on a private X server (Xvfb): a test photo opens, a click on a
// look's thumbnail applies it, and what the server shows is what the headless harness draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "editor/AdjustmentsViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SdlWindowHost.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TestHarness.h"
#include "examples/window_input.h"
#include "examples/xvfb_server.h"
#include "support/testdata.h"

using namespace ui;

namespace {

// An exit status is all the child hands back directly, so each way to fail has its own number.
// They start at 0, which leaves negative values to mean that the child did not finish.
enum ChildResult { ChildOk = 0, ChildNoPhoto = 1, ChildNoWindow = 2, ChildNoScreenshot = 3, ChildClickLost = 4 };

constexpr int kLook = 3;  // "Vibrant"
const char* const kPhoto = "photos/colorful-cups.jpg";

// Shared by the child and the headless side, so both pictures start from the same photo. Null when
// the photo does not open, which each caller checks before using the editor.
std::shared_ptr<AdjustmentsViewController> editorOnTestPhoto()
{
    auto document = openPhotoFile(testdata_path(kPhoto), nullptr);
    if (!document)
        return nullptr;
    auto editor = AdjustmentsViewController::create();
    editor->setImageDocument(document);
    return editor;
}

// The window side, in a child process of its own (the X and SDL libraries keep memory for the
// life of a process, which a leak check would report).
int showInWindow(const std::string& folder)
{
    // Set before the window is created, whose size is the Phone portrait screen. The headless
    // harness also runs as Phone; pictures of different sizes would fail the comparison.
    Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    Device::currentDevice().setOrientation(DeviceOrientation::Portrait);
    auto window = Window::create(Rect({0, 0}, Device::portraitScreenSize(UserInterfaceIdiom::Phone)));
    Application::sharedApplication().setMainWindow(window);
    auto editor = editorOnTestPhoto();
    if (!editor)
        return ChildNoPhoto;
    window->setRootViewController(NavigationController::create(editor));
    SdlWindowHost host(window, "editor under test");
    if (!host.open()) {
        // The reason travels through the shared folder, since the exit status cannot carry text.
        // The temporary stream closes at the end of this statement, so the text is written out
        // before _exit, which flushes no streams.
        std::ofstream(folder + "/error.txt") << host.error();
        return ChildNoWindow;
    }
    runFrames(host, 10);
    pushClick(TestHarness::centerOf(*editor->effectThumbnailButtons[kLook]));
    runFrames(host, 10);
    // Tested before the screenshot, so that a lost click is reported as one and not as a mass of
    // differing pixels.
    if (editor->curEffectIdx != kLook)
        return ChildClickLost;
    auto shot = host.captureScreenshot();
    if (!shot || !snapshot::writePNG(shot.get(), folder + "/window.png"))
        return ChildNoScreenshot;
    return ChildOk;
}

}  // namespace

TEST(EditorWindow, ALookTappedInTheWindowLooksLikeTheHeadlessSnapshot)
{
    REQUIRE_TESTDATA(kPhoto);
    XvfbServer x;
    if (x.display().empty())
        GTEST_SKIP() << "no X server could be started (is Xvfb installed?)";
    std::string folder = make_temp_folder();
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    foundation::UserDefaults::setStandardFolder(folder);
    // Set before the fork, because the child gets a copy of the environment as it stands then.
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without unwinding this test, so the destructor of x and the exit
    // handlers copied from the parent do not run there.
    if (child == 0)
        _exit(showInWindow(folder));
    const int code = wait_for_child(child, 60);
    ASSERT_GE(code, 0) << "the window process did not finish";
    ASSERT_NE(code, ChildNoPhoto) << "the test photo did not open";
    if (code == ChildNoWindow) {
        std::ifstream in(folder + "/error.txt");
        std::string why((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        FAIL() << "no SDL window on the private X server: " << why;
    }
    ASSERT_NE(code, ChildNoScreenshot) << "the window could not be read back from the X server";
    ASSERT_NE(code, ChildClickLost) << "a click on the thumbnail did not apply its look";

    // The same steps as in the window, without one: same form, photo and thumbnail.
    TestHarness h(UserInterfaceIdiom::Phone);
    auto editor = editorOnTestPhoto();
    ASSERT_TRUE(editor);
    h.setRootViewController(NavigationController::create(editor));
    h.runUntilIdle();
    h.tap(*editor->effectThumbnailButtons[kLook]);
    h.runUntilIdle();
    auto expected = h.snapshotScreen();
    auto shot = snapshot::readPNG(folder + "/window.png");
    ASSERT_TRUE(shot);
    // Unset and empty both mean that no copies are kept. They are written before the comparison,
    // so matching pictures are kept too.
    if (const char* keep = std::getenv("LUMAREX_SCREENSHOT_DIR"); keep && *keep) {
        snapshot::writePNG(shot.get(), std::string(keep) + "/editor_window.png");
        snapshot::writePNG(expected.get(), std::string(keep) + "/editor_headless.png");
    }
    auto c = snapshot::compare(shot.get(), expected.get(), 64);
    // One pixel in a hundred may differ: of 10000, 100 pass and 101 fail.
    if (!(c.sameSize && c.differingFraction() <= 0.01)) {
        snapshot::writePNG(expected.get(), folder + "/headless.png");
        // FAIL returns from the test, so the folder is not removed and both pictures stay there to
        // be looked at.
        FAIL() << c.differingPixels << " of " << c.totalPixels << " pixels differ; pictures in " << folder;
    }
    remove_temp_folder(folder);
}
