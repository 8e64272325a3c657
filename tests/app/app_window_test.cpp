// The real program on a private X server (Xvfb): it starts on the entry screen, a click on "Open
// Photo" shows the photo browser, a click on a thumbnail opens the photo in the editor, and a second
// start hands its URL to the running program, which routes it; a URL of no scheme of the
// application is dropped. The clicks come through the server's test input; what the program shows
// is read back from the server.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/EntryScreenViewController.h"
#include "app/PhotoBrowserViewController.h"
#include "examples/xvfb_server.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestHarness.h"
#include "support/run_until.h"
#include "support/testdata.h"

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;

namespace {

// The program, started with the test's environment; killed if it is still running at the end.
struct Program {
    pid_t pid = -1;
    Program(const std::vector<std::string>& args, const std::string& log)
    {
        pid = fork();
        if (pid == 0) {
            // The X and SDL libraries keep memory for the life of a process, which a leak check
            // at the program's end would report.
            const char* asan = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
            // Nothing of the child may hold the test's own output open.
            if (!std::freopen(log.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout))
                _exit(126);
            std::vector<char*> argv{const_cast<char*>(LUMAREX_PROGRAM)};
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(LUMAREX_PROGRAM, argv.data());
            _exit(127);
        }
    }
    ~Program()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The exit code once it ends (it is asked to end first when `stop`), -1 when killed.
    int finish(int seconds, bool stop)
    {
        if (stop)
            kill(pid, SIGTERM);
        const int code = wait_for_child(pid, seconds);
        pid = -1;
        return code;
    }
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool waitFor(const std::function<bool()>& done, int seconds = 30)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

constexpr const char* kTitle = "Lumarex FX";

// The program's window on the server, found by its title.
struct ProgramWindow {
    Display* display = nullptr;
    ::Window window = 0;
    explicit ProgramWindow(const std::string& name)
    {
        display = XOpenDisplay(name.c_str());
        // The program may make its window anew as it starts; asking about a gone window is no error
        // that ends the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~ProgramWindow()
    {
        if (display)
            XCloseDisplay(display);
    }
    // The viewable window of that title.
    bool find(const char* title)
    {
        window = 0;
        ::Window root = DefaultRootWindow(display), parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, root, &root, &parent, &children, &count))
            return false;
        for (unsigned i = 0; i < count && !window; ++i) {
            char* name = nullptr;
            XWindowAttributes a;
            if (XFetchName(display, children[i], &name) && name) {
                if (std::string(name) == title && XGetWindowAttributes(display, children[i], &a) &&
                    a.map_state == IsViewable)
                    window = children[i];
                XFree(name);
            }
        }
        if (children)
            XFree(children);
        return window != 0;
    }
    // The pointer moved to a point of the window and the left button pressed and let go there, as
    // the server's input would give them.
    void click(ui::Point at)
    {
        int x = 0, y = 0;
        ::Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), int(at.x), int(at.y), &x, &y, &child);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, 30);
        XTestFakeButtonEvent(display, 1, False, 30);
        XFlush(display);
    }
    // What the window shows: a pixel's red, green and blue.
    struct Colour {
        int r, g, b;
    };
    std::vector<Colour> pixels(int& width, int& height)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) {
            if (!find(kTitle) || !XGetWindowAttributes(display, window, &a))
                return {};
        }
        width = a.width, height = a.height;
        XImage* image = XGetImage(display, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        std::vector<Colour> out;
        if (!image)
            return out;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                unsigned long p = XGetPixel(image, x, y);
                out.push_back({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
            }
        XDestroyImage(image);
        return out;
    }
};

bool isLight(ProgramWindow::Colour c) { return c.r > 200 && c.g > 200 && c.b > 200; }
bool isDark(ProgramWindow::Colour c) { return c.r < 40 && c.g < 40 && c.b < 40; }
bool isColourful(ProgramWindow::Colour c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 60; }

// Where the tablet's entry screen and browser, held sideways, have their buttons and first
// thumbnail, as the headless harness lays them out.
struct Layout {
    ui::Point openPhoto, firstThumbnail;
};
Layout layoutOnTabletSideways()
{
    Layout layout;
    ui::TestHarness h(ui::UserInterfaceIdiom::Pad);
    h.turnDevice(ui::DeviceOrientation::LandscapeLeft);
    auto entry = app::EntryScreenViewController::create();
    auto nav = ui::NavigationController::create(entry);
    h.setRootViewController(nav);
    h.runUntilIdle();
    if (auto open = h.find<ui::Button>("Open Photo"))
        layout.openPhoto = ui::TestHarness::centerOf(*open);
    auto browser = app::PhotoBrowserViewController::create();
    nav->pushViewController(browser, false);
    runUntil(h, [&] { return browser->browser && browser->browser->grid()->count() > 0; });
    if (browser->browser && browser->browser->grid()->count() > 0) {
        auto grid = browser->browser->grid();
        layout.firstThumbnail = ui::TestHarness::pointIn(*grid, grid->cellRect(0).center());
    }
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::Portrait);
    return layout;
}

}  // namespace

TEST(ApplicationWindow, OpensAPhotoFromTheBrowserAndTakesURLsFromALaterStart)
{
    REQUIRE_TESTDATA("photos/dune.jpg");
    XvfbServer x;
    if (x.display().empty())
        GTEST_SKIP() << "no X server could be started (is Xvfb installed?)";
    const std::string folder = make_temp_folder();
    const std::string runtime = folder + "/run", pictures = folder + "/Pictures";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    fs::create_directories(pictures);
    fs::copy_file(testdata_path("photos/dune.jpg"), pictures + "/dune.jpg");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("LUMAREX_PICTURES_DIR", pictures.c_str(), 1);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        setenv(v, folder.c_str(), 1);
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    foundation::Bundle::main().setResourceFolder(LUMAREX_SOURCE_DIR "/resources");
    foundation::UserDefaults::setStandardFolder(folder);
    const Layout layout = layoutOnTabletSideways();
    ASSERT_GT(layout.firstThumbnail.x, 0) << "the headless browser showed no thumbnail";

    const std::string log = folder + "/first.log";
    Program first({}, log);
    ASSERT_GT(first.pid, 0);
    ProgramWindow w(x.display());
    ASSERT_TRUE(w.display);
    ASSERT_TRUE(waitFor([&] { return w.find(kTitle); })) << readFile(log);
    const std::string socket = runtime + "/lumarex-fx.socket";
    ASSERT_TRUE(waitFor([&] { return fs::exists(socket); })) << "the program does not listen: " << readFile(log);
    struct stat st {};
    ASSERT_EQ(stat(socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    int width = 0, height = 0;
    // What the window shows, kept in the test's folder for a failure's message.
    auto dump = [&](const std::string& name) {
        auto shot = w.pixels(width, height);
        const std::string path = folder + "/" + name + ".ppm";
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        for (const auto& c : shot)
            out << char(c.r) << char(c.g) << char(c.b);
        return path;
    };
    auto at = [&](int px, int py) {
        auto shot = w.pixels(width, height);
        return shot.empty() ? ProgramWindow::Colour{-1, -1, -1} : shot[size_t(py) * width + px];
    };
    ASSERT_TRUE(waitFor([&] { return isDark(at(700, 650)); })) << "the entry screen is dark";
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);

    w.click(layout.openPhoto);
    ASSERT_TRUE(waitFor([&] { return isLight(at(700, 650)) && isLight(at(900, 20)); }))
        << "no photo browser after the click at " << layout.openPhoto.x << "," << layout.openPhoto.y << ": "
        << dump("after_open_click");

    w.click(layout.firstThumbnail);
    // The editor: its dark top and the photo in colour in the middle of the window.
    ASSERT_TRUE(waitFor([&] {
        auto shot = w.pixels(width, height);
        if (shot.empty() || !isDark(shot[size_t(20) * width + 900]))
            return false;
        size_t colourful = 0;
        for (const auto& c : shot)
            colourful += isColourful(c);
        return colourful > shot.size() / 10;
    })) << "no editor with the photo after the thumbnail's click";

    for (const char* url : {"rirodudedarazi://auth?oauth_token=tok&oauth_verifier=ver", "https://example.org/page"}) {
        SCOPED_TRACE(url);
        const std::string secondLog = folder + "/second.log";
        Program second({url}, secondLog);
        EXPECT_EQ(second.finish(30, false), 0) << readFile(secondLog);
        EXPECT_NE(readFile(secondLog).find("handed to the running instance"), std::string::npos) << readFile(secondLog);
    }
    EXPECT_TRUE(waitFor([&] {
        return readFile(log).find("No Flickr sign-in takes the callback "
                                  "rirodudedarazi://auth?oauth_token=tok&oauth_verifier=ver") != std::string::npos;
    })) << readFile(log);
    EXPECT_TRUE(waitFor([&] {
        return readFile(log).find("Dropped an opened URL of no scheme of this application: https://example.org/page") !=
            std::string::npos;
    })) << readFile(log);

    EXPECT_EQ(first.finish(30, true), 0) << readFile(log);
    EXPECT_FALSE(fs::exists(socket)) << "the socket outlived the program";
    unsetenv("LUMAREX_PICTURES_DIR");
    unsetenv("XDG_RUNTIME_DIR");
    remove_temp_folder(folder);
}
