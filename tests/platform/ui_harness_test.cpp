/*
 * Checks snapshot comparison, PNG storage, redraw tracking, pixel density and the device's idiom
 * and orientation. The snapshot tests build cairo surfaces of a plain colour and alter known
 * pixels, so the number and size of the differences are exact. The harness tests draw a small view
 * tree and read back the redraw flag or pixels. The device tests work on the shared Device and
 * Application, so what they set can carry over into later tests in the same process.
 */
#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageDrawing.h"
#include "platform/ui/Label.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TestHarness.h"
#include "platform/ui/ViewController.h"
#include "support/testdata.h"

using namespace ui;

namespace {

// Pixels are written straight into cairo's memory, one 32-bit word each, alpha in the top byte.
// Rows are stride bytes apart, which may be more than 4 * w, so the row address comes from the
// stride. Marking the surface dirty tells cairo that its memory was changed from outside.
std::shared_ptr<cairo_surface_t> filled(int w, int h, uint32_t argb)
{
    auto s = adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    auto* data = cairo_image_surface_get_data(s.get());
    int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = argb;
    cairo_surface_mark_dirty(s.get());
    return s;
}

void setPixel(cairo_surface_t* s, int x, int y, uint32_t argb)
{
    // Cairo may still hold drawing back, so it is flushed before its memory is touched directly.
    cairo_surface_flush(s);
    reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] = argb;
    cairo_surface_mark_dirty(s);
}

}  // namespace

TEST(UiSnapshot, ComparisonToleratesSmallAndSparseDifferences)
{
    auto base = filled(100, 100, 0xFF808080);
    struct Case {
        const char* what;
        std::function<void(cairo_surface_t*)> change;
        bool matches;
    };
    std::vector<Case> cases = {
        {"identical", [](cairo_surface_t*) {}, true},
        {"every pixel off by 40",
            [](cairo_surface_t* s) {
                // 0xA8 - 0x80 = 40 in the three colour channels: too small a gap to count, even
                // with the whole picture off by it.
                for (int y = 0; y < 100; ++y)
                    for (int x = 0; x < 100; ++x)
                        setPixel(s, x, y, 0xFFA8A8A8);
            },
            true},
        {"100 pixels (1%) very different",
            [](cairo_surface_t* s) {
                for (int x = 0; x < 100; ++x)
                    setPixel(s, x, 50, 0xFFFFFFFF);
            },
            true},
        {"101 pixels very different",
            [](cairo_surface_t* s) {
                for (int x = 0; x < 100; ++x)
                    setPixel(s, x, 50, 0xFFFFFFFF);
                // Pixel (0, 0) is not on row 50, so it is the 101st of 10,000 and takes the share
                // just over 1%.
                setPixel(s, 0, 0, 0xFF000000);
            },
            false},
    };
    for (auto& c : cases) {
        auto other = filled(100, 100, 0xFF808080);
        c.change(other.get());
        EXPECT_EQ(snapshot::matches(base.get(), other.get()), c.matches) << c.what;
    }
    EXPECT_FALSE(snapshot::matches(base.get(), filled(100, 99, 0xFF808080).get()));
    // Red differs by 0x84 - 0x80 = 4. The gap is reported as the largest, but with 64 as the limit
    // no pixel counts as different.
    auto c = snapshot::compare(base.get(), filled(100, 100, 0xFF848080).get(), 64);
    EXPECT_EQ(c.largestDifference, 4);
    EXPECT_EQ(c.differingPixels, 0);
}

TEST(UiSnapshot, PngRoundTrip)
{
    std::string folder = make_temp_folder();
    auto s = filled(7, 5, 0xFF102030);
    ASSERT_TRUE(snapshot::writePNG(s.get(), folder + "/a.png"));
    auto back = snapshot::readPNG(folder + "/a.png");
    ASSERT_TRUE(back);
    EXPECT_EQ(snapshot::compare(s.get(), back.get(), 0).differingPixels, 0);
    EXPECT_FALSE(snapshot::readPNG(folder + "/missing.png"));
    remove_temp_folder(folder);
}

TEST(UiHarness, RedrawsOnlyAfterAChange)
{
    TestHarness h;
    auto c = ViewController::create();
    h.setRootViewController(c);
    auto label = Label::create(Rect(0, 0, 100, 20));
    c->view()->addSubview(label);
    h.snapshotScreen();
    EXPECT_FALSE(h.window()->needsRedraw());
    label->setText("changed");
    EXPECT_TRUE(h.window()->needsRedraw());
    h.snapshotScreen();
    EXPECT_FALSE(h.window()->needsRedraw());
    label->setText("changed");  // the same text again is no change
    EXPECT_FALSE(h.window()->needsRedraw());
    // A view off the window changes nothing on screen.
    auto loose = Label::create(Rect(0, 0, 10, 10));
    loose->setText("x");
    EXPECT_FALSE(h.window()->needsRedraw());
}

TEST(UiHarness, HighDensityScreensDrawMorePixelsPerPoint)
{
    TestHarness h(UserInterfaceIdiom::Phone, 2);
    auto c = ViewController::create();
    h.setRootViewController(c);
    auto box = View::create(Rect(10, 10, 1, 1));
    box->setBackgroundColor(Color::rgb(1, 0, 0));
    c->view()->setBackgroundColor(Color::black());
    c->view()->addSubview(box);
    auto s = h.snapshotScreen();
    EXPECT_EQ(cairo_image_surface_get_width(s.get()), 640);
    // At two pixels a point the box covers pixels 20 and 21: 10.75 * 2 = 21.5 falls in its last
    // pixel, 11.25 * 2 = 22.5 in the first one beyond.
    EXPECT_EQ(h.pixelAt({10.75, 10.75}).r, 255);  // pixel (21, 21)
    EXPECT_EQ(h.pixelAt({11.25, 10.75}).r, 0);    // pixel (22, 21)
}

TEST(UiDevice, IdiomFromTheCommandLine)
{
    struct Case {
        const char* option;
        UserInterfaceIdiom idiom;
        bool tablet;
    };
    for (Case c :
        {Case{"--idiom=tablet", UserInterfaceIdiom::Pad, true}, Case{"--idiom=phone", UserInterfaceIdiom::Phone, false},
            Case{"--idiom=watch", UserInterfaceIdiom::Unspecified, false}}) {
        std::string program = "app", option = c.option, other = "--other";
        char* argv[] = {program.data(), option.data(), other.data(), nullptr};
        int argc = 3;
        Device& d = Device::currentDevice();
        d.configureFromArguments(argc, argv);
        EXPECT_EQ(d.userInterfaceIdiom(), c.idiom) << c.option;
        EXPECT_EQ(d.isTablet(), c.tablet) << c.option;
        // The recognised option is taken out and argc lowered from 3 to 2, so the rest of the
        // program does not see it; this also holds for the unknown idiom.
        ASSERT_EQ(argc, 2);
        EXPECT_STREQ(argv[1], "--other");
    }
    // The device is shared by the process, so the last case's idiom must not stay behind.
    Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
}

TEST(UiDevice, TurningWalksTheFourOrientationsAndTheStatusBarFollows)
{
    TestHarness h;
    Device& d = Device::currentDevice();
    // A device turned to its left has its interface turned to the right, so the two landscape
    // values are crossed; the fourth turn is back at the start.
    std::vector<std::pair<DeviceOrientation, InterfaceOrientation>> steps = {
        {DeviceOrientation::LandscapeLeft, InterfaceOrientation::LandscapeRight},
        {DeviceOrientation::PortraitUpsideDown, InterfaceOrientation::PortraitUpsideDown},
        {DeviceOrientation::LandscapeRight, InterfaceOrientation::LandscapeLeft},
        {DeviceOrientation::Portrait, InterfaceOrientation::Portrait},
    };
    for (auto [device, bar] : steps) {
        d.turn();
        EXPECT_EQ(d.orientation(), device);
        EXPECT_EQ(Application::sharedApplication().statusBarOrientation(), bar);
    }
    Application& app = Application::sharedApplication();
    app.setIdleTimerDisabled(true);
    app.setNetworkActivityIndicatorVisible(true);
    EXPECT_TRUE(app.isIdleTimerDisabled());
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    EXPECT_EQ(app.mainWindow(), h.window());
}
