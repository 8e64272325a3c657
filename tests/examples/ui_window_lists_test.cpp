// The showcase's second half in a real SDL2 window on a private X server, worked with mouse clicks
// and the wheel: each piece is photographed from the server, and what the server shows must be
// what the toolkit drew. LUMAREX_SCREENSHOT_DIR keeps the pictures in that folder.
#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "examples/showcase/ShowcaseListsViewController.h"
#include "examples/showcase/ShowcasePickerViewController.h"
#include "examples/showcase/ShowcaseViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/SdlWindowHost.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TestHarness.h"
#include "support/reference_picture.h"
#include "support/testdata.h"
#include "xvfb_server.h"

using namespace ui;
using showcase::ShowcaseListsViewController;

namespace {

// The picture names that walkThrough photographs. The test reads every one of them back, so a
// picture added or renamed there needs the same change here.
const char* const pictures[] = {"lists", "detail_list", "picker", "popover", "alert", "overlay"};

// Depth-first search that tries the view itself, then its subviews from last to first, so of two
// matching siblings the later one is found. Returns null when nothing matches; Walk::find turns
// that into an exception.
std::shared_ptr<View> findIn(const std::shared_ptr<View>& v, const std::string& name)
{
    if (v->outletName() == name || v->accessibilityLabel() == name)
        return v;
    for (auto it = v->subviews().rbegin(); it != v->subviews().rend(); ++it)
        if (auto found = findIn(*it, name))
            return found;
    return nullptr;
}

// The window side, in a child process (the X and SDL libraries keep memory for the life of a
// process). Throws the reason of the first step that goes wrong.
class Walk {
public:
    // Keeps only a reference to the host, so the host must outlive the walk.
    Walk(SdlWindowHost& host, std::shared_ptr<Window> window, std::string folder)
        : host_(host), window_(std::move(window)), folder_(std::move(folder))
    {
    }

    // Runs the window until `done` holds (by default: nothing moves any more), at most `seconds`.
    void settle(double seconds, const std::function<bool()>& done = {})
    {
        // Running out of time is not reported here: callers that wait for something check it again
        // afterwards.
        auto start = std::chrono::steady_clock::now();
        auto end = start + std::chrono::duration<double>(seconds);
        auto still = [] { return !Animator::shared().hasRunningAnimations(); };
        while (std::chrono::steady_clock::now() < end) {
            host_.runOnce(0.01);
            // The first 50 ms never end the wait, because an event just pushed may not have
            // started its animation yet and the window would look still too early.
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(50) && (done ? done() : still()))
                break;
        }
        host_.present();
    }
    std::shared_ptr<View> find(const std::string& name)
    {
        auto v = findIn(window_, name);
        if (!v)
            throw std::runtime_error("nothing on screen is called " + name);
        return v;
    }
    void click(Point p)
    {
        // The loop runs once after each event, so the press is handled before the release is
        // queued.
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = int(p.x);
            e.button.y = int(p.y);
            SDL_PushEvent(&e);
            host_.runOnce(0.01);
        }
        settle(1);
    }
    // The name is looked up at the time of the click, so the view must already be on screen; the
    // click goes to its centre.
    void click(const std::string& name) { click(TestHarness::centerOf(*find(name))); }
    void wheel(Point p, int notches, const std::function<bool()>& done)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = notches;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
#if SDL_VERSION_ATLEAST(2, 26, 0)
        // SDL events carry the wheel's position only from 2.26 on; older headers lack these
        // fields.
        e.wheel.mouseX = int(p.x);
        e.wheel.mouseY = int(p.y);
#endif
        SDL_PushEvent(&e);
        settle(2, done);
    }
    // The server's picture of the window next to the toolkit's own; they must agree.
    void photograph(const std::string& name)
    {
        // Draws first, so that the server holds the current state when it is read back.
        host_.present();
        auto shot = host_.captureScreenshot();
        if (!shot)
            throw std::runtime_error("the window could not be read back for " + name);
        // Both pictures are written before they are compared, so a mismatch leaves the pair in the
        // folder.
        snapshot::writePNG(shot.get(), folder_ + "/" + name + ".png");
        auto drawn = window_->presentedFrame();
        snapshot::writePNG(drawn.get(), folder_ + "/" + name + "_drawn.png");
        auto c = snapshot::compare(shot.get(), drawn.get(), 64);
        // Up to one pixel in a hundred may differ: in a 320 x 568 picture that is 1817 of 181760.
        // A different size fails whatever the count.
        if (!(c.sameSize && c.differingFraction() <= 0.01))
            throw std::runtime_error(name + ": the window shows something else than was drawn (" +
                std::to_string(c.differingPixels) + " pixels differ)");
    }
    void expect(bool ok, const std::string& what)
    {
        if (!ok)
            throw std::runtime_error(what);
    }

private:
    SdlWindowHost& host_;
    std::shared_ptr<Window> window_;
    std::string folder_;
};

// The order matters: the pieces screen stays on the navigation stack, and each step starts from
// it. The detail list and the picker are left by the back button, and the popover, alert and
// overlay must be gone before the next click.
void walkThrough(Walk& w, NavigationController& nav)
{
    w.settle(0.3);
    w.click("nextButton");
    w.click("More pieces");
    // The cast gives null when the click led to another screen, which the next line turns into a
    // readable failure.
    auto lists = std::dynamic_pointer_cast<ShowcaseListsViewController>(nav.topViewController());
    w.expect(bool(lists), "the pieces screen did not open");
    // Taken before Vibrant is chosen: the test compares this picture with the stored reference,
    // and a moved checkmark would show in it.
    w.photograph("lists");
    w.click("Vibrant");
    w.expect(lists->chosenLook() == 2, "a click on Vibrant did not move the checkmark");

    w.click("Detail list");
    auto table = std::dynamic_pointer_cast<TableView>(nav.topViewController()->view());
    w.expect(bool(table), "the detail list did not open");
    // At 40 points a notch, three notches down make 3 x 40 = 120. The wait ends as soon as the
    // offset is exactly that, and the check below catches a wait that timed out.
    w.wheel({160, 300}, -3, [&] { return table->contentOffset().y == 120; });
    w.expect(table->contentOffset().y == 120, "three notches of the wheel did not scroll the list by 120 points");
    w.photograph("detail_list");
    // Back to the pieces screen, where the next button to click is.
    w.click(TestHarness::centerOf(*nav.navigationBar()->backButton()));

    w.click("Picker");
    auto picker = std::dynamic_pointer_cast<showcase::ShowcasePickerViewController>(nav.topViewController());
    w.expect(bool(picker), "the picker did not open");
    // One notch is 40 points, just short of a 42-point row: the wheel settles on the next row.
    w.wheel(TestHarness::centerOf(*picker->picker), -1,
        [&] { return picker->chosenLabel->text() != "Spin the wheel"; });
    w.expect(picker->chosenLabel->text() == "Chosen: Contrast", "the picker reported " + picker->chosenLabel->text());
    w.photograph("picker");
    w.click(TestHarness::centerOf(*nav.navigationBar()->backButton()));

    w.click("Popover");
    w.expect(lists->popover() && lists->popover()->isPopoverVisible(), "the popover did not open");
    w.photograph("popover");
    // A point near the top left corner, away from the popover. Once closed, the controller's
    // popover() is null.
    w.click(Point{20, 30});
    w.expect(!lists->popover(), "a click outside did not close the popover");

    w.click("Alert");
    w.expect(bool(findIn(Application::sharedApplication().mainWindow(), "OK")), "the alert did not show");
    w.photograph("alert");
    w.click("OK");
    // Uses findIn rather than find, since here the missing button is the good outcome and find
    // would throw.
    w.expect(!findIn(Application::sharedApplication().mainWindow(), "OK"), "the alert did not go");

    w.click("Progress overlay");
    w.expect(bool(ProgressOverlay::overlayForView(*nav.view())), "the overlay did not show");
    w.photograph("overlay");
    // The overlay goes by itself, so it is photographed first; the wait allows one second beyond
    // its own time.
    w.settle(ShowcaseListsViewController::overlaySeconds + 1,
        [&] { return !ProgressOverlay::overlayForView(*nav.view()); });
    w.expect(!ProgressOverlay::overlayForView(*nav.view()), "the overlay did not go");
}

// Runs in the forked child, where a failed gtest check would not reach the parent. The exit code
// tells success (0) from failure (1), and error.txt carries the reason.
int showInWindow(const std::string& folder)
{
    auto window = Window::create(Rect(0, 0, 320, 568));
    Application::sharedApplication().setMainWindow(window);
    auto nav = showcase::makeShowcase();
    window->setRootViewController(nav);
    SdlWindowHost host(window, "showcase pieces under test");
    auto fail = [&](const std::string& why) {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before _exit, which flushes no streams.
        std::ofstream(folder + "/error.txt") << why;
        return 1;
    };
    if (!host.open())
        return fail("no SDL window on the private X server: " + host.error());
    Walk walk(host, window, folder);
    try {
        walkThrough(walk, *nav);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return 0;
}

}  // namespace

TEST(UiWindow, ThePiecesWorkWithTheMouseAndShowInTheWindow)
{
    // Declared first so that the server runs until the test ends, after the child is done with it.
    XvfbServer x;
    if (x.display().empty())
        GTEST_SKIP() << "no X server could be started (is Xvfb installed?)";
    const char* keep = std::getenv("LUMAREX_SCREENSHOT_DIR");
    // A variable that is set but empty counts as not set.
    std::string folder = keep && *keep ? keep : make_temp_folder();
    // Set before the fork, so the child inherits both and SDL opens its window on the private
    // server.
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit skips destructors: with a normal return the child's copy of x would stop the server
    // the parent still owns.
    if (child == 0)
        _exit(showInWindow(folder));
    // A negative code means that the child was killed after 60 seconds or crashed.
    const int code = wait_for_child(child, 60);
    ASSERT_GE(code, 0) << "the window process did not finish; pictures in " << folder;
    if (code != 0) {
        std::ifstream in(folder + "/error.txt");
        std::string why((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        FAIL() << why << "; pictures in " << folder;
    }
    for (const char* name : pictures)
        EXPECT_TRUE(snapshot::readPNG(folder + "/" + name + ".png")) << name;
    // The first picture is the state the headless reference shows.
    auto shot = snapshot::readPNG(folder + "/lists.png");
    auto reference = snapshot::readPNG(referencePicturePath("ui_showcase_lists_phone.png"));
    ASSERT_TRUE(shot && reference);
    EXPECT_TRUE(snapshot::matches(shot.get(), reference.get())) << "pictures in " << folder;
    // Only a folder made by this test is removed, and only after success; the fatal checks above
    // return earlier and so leave the pictures too.
    if (!(keep && *keep) && !HasFailure())
        remove_temp_folder(folder);
}
