// The showcase in a real SDL2 window on a private X server (Xvfb): what the server shows in the
// window is what the headless harness draws, and a click in the window works the button under it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "examples/showcase/ShowcaseViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/SdlWindowHost.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TestHarness.h"
#include "support/testdata.h"
#include "window_input.h"
#include "xvfb_server.h"

using namespace ui;

namespace {

enum ChildResult {
    ChildOk = 0,
    ChildNoWindow = 2,
    ChildNoScreenshot = 3,
    ChildClickLost = 4,
    ChildDidNotTurn = 5,
    ChildResizeDidNotTurn = 6,
};

// The host's desktop window, by its title.
SDL_Window* desktopWindowTitled(const char* title)
{
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id); w && std::strcmp(SDL_GetWindowTitle(w), title) == 0)
            return w;
    return nullptr;
}

// Resizes the desktop window as a person would; true when the device then stands as asked and the
// window kept the size it was given.
bool resizeTurns(SdlWindowHost& host, Window& window, Size size, bool landscape)
{
    SDL_Window* desktop = desktopWindowTitled("showcase under test");
    if (!desktop)
        return false;
    SDL_SetWindowSize(desktop, int(size.width), int(size.height));
    for (int i = 0; i < 50 && window.frame().size != size; ++i)
        host.runOnce(0.01);
    for (int i = 0; i < 5; ++i)
        host.runOnce(0.01);
    return window.frame().size == size && host.desktopWindowSize() == size &&
        isLandscape(Device::currentDevice().orientation()) == landscape;
}

// The window side, in a child process of its own: the X and SDL libraries keep (and, as they are
// unloaded, lose track of) memory for the life of a process, which a leak check would report.
int showInWindow(const std::string& folder)
{
    auto window = Window::create(Rect(0, 0, 320, 568));
    Application::sharedApplication().setMainWindow(window);
    auto nav = showcase::makeShowcase();
    window->setRootViewController(nav);
    SdlWindowHost host(window, "showcase under test");
    if (!host.open()) {
        std::ofstream(folder + "/error.txt") << host.error();
        return ChildNoWindow;
    }
    // Let the server map the window and take a few frames.
    runFrames(host, 10);
    auto shot = host.captureScreenshot();
    if (!shot || !snapshot::writePNG(shot.get(), folder + "/window.png"))
        return ChildNoScreenshot;

    Point target{};
    for (auto& v : nav->topViewController()->view()->subviews())
        if (v->outletName() == "nextButton")
            target = TestHarness::centerOf(*v);
    pushClick(target);
    for (int i = 0; i < 5; ++i)
        host.runOnce(0.01);
    if (nav->viewControllers().size() != 2)
        return ChildClickLost;

    // The R key turns the device: the screen and the desktop window become landscape.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_r;
    SDL_PushEvent(&key);
    for (int i = 0; i < 10; ++i)
        host.runOnce(0.01);
    bool turned = window->frame().size == Size{568, 320} && host.desktopWindowSize() == Size{568, 320};
    if (!turned)
        return ChildDidNotTurn;

    // A window made taller than wide holds the device upright, one made wider than tall sideways.
    if (!resizeTurns(host, *window, {300, 500}, false) || !resizeTurns(host, *window, {640, 400}, true))
        return ChildResizeDidNotTurn;
    return ChildOk;
}

}  // namespace

TEST(UiWindow, ShowcaseInAnSdlWindowLooksLikeTheHeadlessSnapshot)
{
    XvfbServer x;
    if (x.display().empty())
        GTEST_SKIP() << "no X server could be started (is Xvfb installed?)";
    std::string folder = make_temp_folder();
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(showInWindow(folder));
    const int code = wait_for_child(child, 30);
    ASSERT_GE(code, 0) << "the window process did not finish";
    if (code == ChildNoWindow) {
        std::ifstream in(folder + "/error.txt");
        std::string why((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        FAIL() << "no SDL window on the private X server: " << why;
    }
    ASSERT_NE(code, ChildNoScreenshot) << "the window could not be read back from the X server";
    EXPECT_NE(code, ChildClickLost) << "a click on the next button did not open the second screen";
    EXPECT_NE(code, ChildDidNotTurn) << "the R key did not turn the window to landscape";
    EXPECT_NE(code, ChildResizeDidNotTurn) << "resizing the window did not turn the device, or lost the size";

    TestHarness h(UserInterfaceIdiom::Phone);
    h.setRootViewController(showcase::makeShowcase());
    h.runUntilIdle();
    auto expected = h.snapshotScreen();
    auto shot = snapshot::readPNG(folder + "/window.png");
    ASSERT_TRUE(shot);
    auto c = snapshot::compare(shot.get(), expected.get(), 64);
    if (!(c.sameSize && c.differingFraction() <= 0.01)) {
        snapshot::writePNG(expected.get(), folder + "/headless.png");
        FAIL() << c.differingPixels << " of " << c.totalPixels << " pixels differ; pictures in " << folder;
    }
    remove_temp_folder(folder);
}

TEST(UiWindow, WithoutAReachableDisplayOpeningFailsAtOnceAndSaysWhy)
{
    struct Case {
        const char* display;
        const char* expected;
    };
    for (const Case& c :
        std::vector<Case>{{"", "no display to open a window on"}, {":9997", "cannot reach the display :9997"}}) {
        std::string folder = make_temp_folder();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // What a program started from a text console has; SDL would otherwise settle for a
            // driver that shows nothing and the program would wait for ever.
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("WAYLAND_DISPLAY");
            if (*c.display)
                setenv("DISPLAY", c.display, 1);
            else
                unsetenv("DISPLAY");
            SdlWindowHost host(Window::create(Rect(0, 0, 320, 568)));
            bool opened = host.open();
            std::ofstream(folder + "/error.txt") << host.error();
            _exit(opened ? 1 : 0);
        }
        EXPECT_EQ(wait_for_child(child, 10), 0) << c.display << ": the window opened, or opening did not finish";
        std::ifstream in(folder + "/error.txt");
        std::string why((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(why.find(c.expected), std::string::npos) << why;
        remove_temp_folder(folder);
    }
}
