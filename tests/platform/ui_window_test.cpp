// The showcase in a real SDL2 window on a private X server (Xvfb): what the server shows in the
// window is what the headless harness draws.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/ui/Application.h"
#include "platform/ui/SdlWindowHost.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TestHarness.h"
#include "platform/ui/showcase/ShowcaseViewController.h"
#include "support/testdata.h"

// The X and SDL libraries keep allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libX11\nleak:libSDL2\nleak:libxcb\nleak:libdbus\nleak:libGLX\nleak:libGL\nleak:libEGL\n";
}

using namespace ui;

namespace {

// An Xvfb of our own on a display it picks itself; stopped when the test ends.
class PrivateXServer {
public:
    PrivateXServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1280x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) return;
        // Xvfb writes the display number once it is ready.
        char buffer[32] = {};
        ssize_t n = 0, got;
        while (n < 31 && (got = read(fds[0], buffer + n, 31 - n)) > 0) {
            n += got;
            if (buffer[n - 1] == '\n') break;
        }
        close(fds[0]);
        if (n > 0 && buffer[0] >= '0' && buffer[0] <= '9') display_ = ":" + std::string(buffer, buffer + strcspn(buffer, "\n"));
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace

TEST(UiWindow, ShowcaseInAnSdlWindowLooksLikeTheHeadlessSnapshot) {
    PrivateXServer x;
    if (x.display().empty()) GTEST_SKIP() << "no X server could be started (is Xvfb installed?)";
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    std::shared_ptr<cairo_surface_t> expected;
    {
        TestHarness h(UserInterfaceIdiom::Phone);
        h.setRootViewController(showcase::makeShowcase());
        h.runUntilIdle();
        expected = h.snapshotScreen();
    }

    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    Application::sharedApplication().setMainWindow(window);
    window->setRootViewController(showcase::makeShowcase());
    SdlWindowHost host(window, "showcase under test");
    ASSERT_TRUE(host.open()) << host.error();
    std::shared_ptr<cairo_surface_t> shot;
    snapshot::Comparison c;
    // The server may take a moment to map the window and take the first frame.
    for (int attempt = 0; attempt < 50; ++attempt) {
        host.runOnce(0.02);
        host.present();
        shot = host.captureScreenshot();
        ASSERT_TRUE(shot) << "the window could not be read back from the X server";
        c = snapshot::compare(shot.get(), expected.get(), 64);
        if (c.sameSize && c.differingFraction() <= 0.01) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!(c.sameSize && c.differingFraction() <= 0.01)) {
        std::string folder = make_temp_folder();
        snapshot::writePNG(shot.get(), folder + "/window.png");
        snapshot::writePNG(expected.get(), folder + "/headless.png");
        FAIL() << c.differingPixels << " of " << c.totalPixels << " pixels differ; pictures in " << folder;
    }

    // A click from the desktop reaches the button as a touch: the second screen opens.
    auto nav = std::static_pointer_cast<NavigationController>(window->rootViewController());
    auto next = nav->topViewController()->view()->subviews();
    Point target{};
    for (auto& v : next)
        if (v->outletName() == "nextButton") target = TestHarness::centerOf(*v);
    ASSERT_NE(target.x, 0);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.which = 0;
        e.button.x = int(target.x);
        e.button.y = int(target.y);
        SDL_PushEvent(&e);
    }
    for (int i = 0; i < 5; ++i) host.runOnce(0.01);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    Application::sharedApplication().setMainWindow(nullptr);
}
