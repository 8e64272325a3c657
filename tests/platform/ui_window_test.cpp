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

#include "platform/ui/Application.h"
#include "platform/ui/SdlWindowHost.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TestHarness.h"
#include "platform/ui/showcase/ShowcaseViewController.h"
#include "support/testdata.h"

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
        // Xvfb writes the display number once it is ready (nothing when it cannot start).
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

enum ChildResult { ChildOk = 0, ChildNoWindow = 2, ChildNoScreenshot = 3, ChildClickLost = 4, ChildDidNotTurn = 5 };

// The window side, in a child process of its own: the X and SDL libraries keep (and, as they are
// unloaded, lose track of) memory for the life of a process, which a leak check would report.
int showInWindow(const std::string& folder) {
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    Application::sharedApplication().setMainWindow(window);
    auto nav = showcase::makeShowcase();
    window->setRootViewController(nav);
    SdlWindowHost host(window, "showcase under test");
    if (!host.open()) {
        std::ofstream(folder + "/error.txt") << host.error();
        return ChildNoWindow;
    }
    // Let the server map the window and take a few frames.
    for (int i = 0; i < 10; ++i) {
        host.runOnce(0.02);
        host.present();
    }
    auto shot = host.captureScreenshot();
    if (!shot || !snapshot::writePNG(shot.get(), folder + "/window.png")) return ChildNoScreenshot;

    Point target{};
    for (auto& v : nav->topViewController()->view()->subviews())
        if (v->outletName() == "nextButton") target = TestHarness::centerOf(*v);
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
    if (nav->viewControllers().size() != 2) return ChildClickLost;

    // The R key turns the device: the screen and the desktop window become landscape.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_r;
    SDL_PushEvent(&key);
    for (int i = 0; i < 10; ++i) host.runOnce(0.01);
    bool turned = window->frame().size == Size{568, 320} && host.desktopWindowSize() == Size{568, 320};
    return turned ? ChildOk : ChildDidNotTurn;
}

}  // namespace

TEST(UiWindow, ShowcaseInAnSdlWindowLooksLikeTheHeadlessSnapshot) {
    PrivateXServer x;
    if (x.display().empty()) GTEST_SKIP() << "no X server could be started (is Xvfb installed?)";
    std::string folder = make_temp_folder();
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(showInWindow(folder));
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the window process did not finish";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(WIFEXITED(status));
    int code = WEXITSTATUS(status);
    if (code == ChildNoWindow) {
        std::ifstream in(folder + "/error.txt");
        std::string why((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        FAIL() << "no SDL window on the private X server: " << why;
    }
    ASSERT_NE(code, ChildNoScreenshot) << "the window could not be read back from the X server";
    EXPECT_NE(code, ChildClickLost) << "a click on the next button did not open the second screen";
    EXPECT_NE(code, ChildDidNotTurn) << "the R key did not turn the window to landscape";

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
