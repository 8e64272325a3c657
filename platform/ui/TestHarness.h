#pragma once
#include <cairo.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/SystemLog.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"

namespace ui {

class ViewController;

// The headless backend with the tools tests drive screens with: a window of the idiom's screen
// size on a virtual clock, taps and drags by view or by point, time that moves only when told,
// snapshots to PNG and the log lines written meanwhile. One harness at a time.
class TestHarness {
public:
    explicit TestHarness(UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone, double scale = 1);
    ~TestHarness();
    TestHarness(const TestHarness&) = delete;
    TestHarness& operator=(const TestHarness&) = delete;

    const std::shared_ptr<Window>& window() const { return window_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // The first view (depth first, front to back) whose outlet name or accessibility label is the
    // given text; null when none.
    std::shared_ptr<View> findView(const std::string& outletOrLabel) const;
    template <class T>
    std::shared_ptr<T> find(const std::string& outletOrLabel) const
    {
        return std::dynamic_pointer_cast<T>(findView(outletOrLabel));
    }

    // Touches, in window points. A tap goes down and up at the centre of the view.
    void tap(const View& view);
    void tap(Point point);
    void touchDown(Point point);
    void touchMove(Point point);
    void touchUp(Point point);
    void cancelTouch();
    // A mouse-wheel turn over a point, in points of scrolling (positive y: further down).
    void wheel(Point point, Point delta);
    // Down at the first point, through the others, up at the last, spread over the duration.
    void drag(const std::vector<Point>& path, double duration = 0.3, int stepsPerSegment = 4);
    // A point of a view in window coordinates.
    static Point pointIn(const View& view, Point local);
    static Point centerOf(const View& view);

    // Moves the virtual clock, firing timers and finishing animations on the way, then draws.
    void advance(double seconds);
    // Runs queued work and lets every running animation finish.
    void runUntilIdle();
    double now() const;

    // Pictures: the whole screen as presented now, or one view (drawn alone, at the harness's scale).
    std::shared_ptr<cairo_surface_t> snapshotScreen();
    std::shared_ptr<cairo_surface_t> snapshotView(const View& view);
    bool writeSnapshot(const std::shared_ptr<cairo_surface_t>& surface, const std::string& path) const;
    // The colour of one pixel of the screen at a window point, components 0 to 255 (a, r, g, b).
    struct Pixel {
        int a, r, g, b;
    };
    Pixel pixelAt(Point point);

    // Log lines written since the harness started.
    std::vector<std::string> logLines() const { return log_.lines(); }

    // Turns the device (as the window's keyboard shortcut does).
    void turnDevice(DeviceOrientation orientation);

private:
    void present();
    std::shared_ptr<Window> window_;
    foundation::SystemLog::Capture log_;
    double scale_;
    bool hadVirtualClock_ = false;
};

}  // namespace ui
