/*
 * Drives a window through the main run loop on a virtual clock. Each input is stamped with the
 * current virtual time, sent to the window and followed by present(), so the next check sees its
 * effect. Time passes through advance(), on which taps, drags and runUntilIdle() are built. The
 * run loop, device, application and animator are shared by the whole process, so the constructor's
 * setup and the destructor's cleanup affect code outside the harness too.
 */
#include "platform/ui/TestHarness.h"

#include <chrono>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageDrawing.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/ViewController.h"

namespace ui {

using foundation::RunLoop;

TestHarness::TestHarness(UserInterfaceIdiom idiom, double scale) : scale_(scale)
{
    RunLoop& loop = RunLoop::main();
    // Remembered so that the destructor returns to the real clock only if this harness switched it
    // off.
    hadVirtualClock_ = loop.hasVirtualClock();
    if (!hadVirtualClock_)
        loop.useVirtualClock();
    Device& device = Device::currentDevice();
    device.setUserInterfaceIdiom(idiom);
    window_ = Window::create(Rect({0, 0}, Device::portraitScreenSize(idiom)));
    window_->setScale(scale);
    Application::sharedApplication().setMainWindow(window_);
    device.setOrientation(DeviceOrientation::Portrait);
    window_->makeKeyAndVisible();
}

TestHarness::~TestHarness()
{
    // A main window set by someone else in the meantime is left in place.
    if (Application::sharedApplication().mainWindow() == window_)
        Application::sharedApplication().setMainWindow(nullptr);
    Device::currentDevice().setOrientation(DeviceOrientation::Portrait);
    if (!hadVirtualClock_)
        RunLoop::main().useRealClock();
}

void TestHarness::setRootViewController(std::shared_ptr<ViewController> controller)
{
    window_->setRootViewController(std::move(controller));
    present();
}

static std::shared_ptr<View> findIn(const std::shared_ptr<View>& v, const std::string& name)
{
    if (v->outletName() == name || v->accessibilityLabel() == name)
        return v;
    // Goes from the last subview to the first, so of two siblings with the same name the later one
    // is found.
    for (auto it = v->subviews().rbegin(); it != v->subviews().rend(); ++it)
        if (auto found = findIn(*it, name))
            return found;
    return nullptr;
}

std::shared_ptr<View> TestHarness::findView(const std::string& name) const { return findIn(window_, name); }

Point TestHarness::pointIn(const View& view, Point local) { return view.convertPoint(local, nullptr); }

Point TestHarness::centerOf(const View& view)
{
    Rect b = view.bounds();
    return pointIn(view, {b.midX(), b.midY()});
}

double TestHarness::now() const { return Animator::shared().now(); }

// The order matters: queued work may change views or start animations, the tick then brings
// animations to the current time, and only then is the frame drawn.
void TestHarness::present()
{
    RunLoop::main().runUntilIdle();
    Animator::shared().tick();
    window_->render();
}

void TestHarness::touchDown(Point p)
{
    window_->sendTouch(TouchPhase::Began, p, now());
    present();
}
void TestHarness::touchMove(Point p)
{
    window_->sendTouch(TouchPhase::Moved, p, now());
    present();
}
void TestHarness::touchUp(Point p)
{
    window_->sendTouch(TouchPhase::Ended, p, now());
    present();
}
void TestHarness::cancelTouch()
{
    window_->sendTouch(TouchPhase::Cancelled, {0, 0}, now());
    present();
}
void TestHarness::wheel(Point p, Point delta)
{
    window_->sendWheel(p, delta);
    present();
}

void TestHarness::tap(Point p)
{
    touchDown(p);
    advance(0.05);
    touchUp(p);
}

void TestHarness::tap(const View& view) { tap(centerOf(view)); }

void TestHarness::drag(const std::vector<Point>& path, double duration, int stepsPerSegment)
{
    if (path.empty())
        return;
    touchDown(path.front());
    int segments = int(path.size()) - 1;
    // Three points with 4 steps per segment give 8 moves, each 0.0375 s apart for a duration of
    // 0.3. A single point has no segments; the minimum of 1 avoids dividing by zero, and the touch
    // goes down and up in place.
    int steps = std::max(1, segments * stepsPerSegment);
    double dt = duration / steps;
    Point last = path.front();
    for (int s = 0; s < segments; ++s) {
        for (int i = 1; i <= stepsPerSegment; ++i) {
            double f = double(i) / stepsPerSegment;
            last = {path[s].x + (path[s + 1].x - path[s].x) * f, path[s].y + (path[s + 1].y - path[s].y) * f};
            advance(dt);
            touchMove(last);
        }
    }
    touchUp(last);
}

void TestHarness::advance(double seconds)
{
    RunLoop& loop = RunLoop::main();
    double target = now() + seconds;
    // Stop at every animation end on the way, so completions run at their own time.
    while (true) {
        loop.runUntilIdle();
        Animator::shared().tick();
        double t = now();
        if (t >= target)
            break;
        double next = target;
        // Only an end strictly later than now shortens the step; one already reached would leave
        // the loop with no time to move.
        if (auto end = Animator::shared().nextEndTime(); end && *end > t && *end < next)
            next = *end;
        auto step = std::chrono::duration_cast<RunLoop::Clock::duration>(std::chrono::duration<double>(next - t));
        // The conversion cuts off fractions of a clock tick. A remainder below one tick would
        // become 0 and the loop would never finish, so it moves by at least one.
        if (step.count() <= 0)
            step = RunLoop::Clock::duration(1);
        loop.runFor(step);
    }
    present();
}

void TestHarness::runUntilIdle()
{
    // The limit of 1000 rounds makes this return even when animations or tasks keep starting new
    // ones.
    for (int guard = 0; guard < 1000; ++guard) {
        RunLoop::main().runUntilIdle();
        Animator::shared().tick();
        auto end = Animator::shared().nextEndTime();
        if (!end && RunLoop::main().pendingTaskCount() == 0)
            break;
        // Goes a microsecond past the animation's end so that rounding does not stop just before
        // it. With only tasks left it runs what is due without moving the clock.
        advance(end ? std::max(0.0, *end - now()) + 1e-6 : 0);
    }
    present();
}

std::shared_ptr<cairo_surface_t> TestHarness::snapshotScreen()
{
    present();
    return window_->presentedFrame();
}

std::shared_ptr<cairo_surface_t> TestHarness::snapshotView(const View& view)
{
    present();
    Rect b = view.bounds();
    // Rounds to whole pixels and keeps at least one, so an empty view still gives a valid surface.
    // A width of 33.3 at scale 2 becomes 67 pixels.
    int w = std::max(1, int(std::lround(b.width() * scale_)));
    int h = std::max(1, int(std::lround(b.height() * scale_)));
    auto surface = adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale_, scale_);
    renderer::renderView(cr, view, true);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return surface;
}

bool TestHarness::writeSnapshot(const std::shared_ptr<cairo_surface_t>& surface, const std::string& path) const
{
    return snapshot::writePNG(surface.get(), path);
}

TestHarness::Pixel TestHarness::pixelAt(Point p)
{
    auto s = snapshotScreen();
    int x = int(p.x * scale_), y = int(p.y * scale_);
    int w = cairo_image_surface_get_width(s.get()), h = cairo_image_surface_get_height(s.get());
    // A point outside the frame reads as all zeros instead of reading past the pixel data.
    if (x < 0 || y < 0 || x >= w || y >= h)
        return {0, 0, 0, 0};
    // The stride is in bytes, so the row is found before the cast to 32-bit pixels. Alpha is the
    // top byte: 0xFF007AFF gives 255, 0, 122, 255.
    auto* row = reinterpret_cast<const uint32_t*>(
        cairo_image_surface_get_data(s.get()) + size_t(y) * cairo_image_surface_get_stride(s.get()));
    uint32_t v = row[x];
    return {int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)};
}

void TestHarness::turnDevice(DeviceOrientation orientation)
{
    Device::currentDevice().setOrientation(orientation);
    present();
}

}  // namespace ui
