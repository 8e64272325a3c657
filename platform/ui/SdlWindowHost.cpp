/*
 * Bridges a Window to an SDL desktop window. open() must succeed before the event loop or a
 * capture, because they work on the SDL window and renderer it creates. Each runOnce() turn waits
 * for events, which handle() passes to the Window as touches, wheel turns and size changes; it
 * then runs the main run loop's work and the animations, and draws last. present() does the
 * drawing by uploading the Window's rendered cairo surface as a texture. lastSize_ holds the size
 * on which both windows last agreed, which lets runOnce() notice a resize that began on the
 * program's side.
 */
#include "platform/ui/SdlWindowHost.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageDrawing.h"

namespace ui {

using foundation::RunLoop;

namespace {

// A variable that is set but empty counts as unset, so an empty DISPLAY is treated like no display
// at all.
bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

}  // namespace

SdlWindowHost::SdlWindowHost(std::shared_ptr<Window> window, std::string title)
    : window_(std::move(window)), title_(std::move(title))
{
}

SdlWindowHost::~SdlWindowHost()
{
    // The wakeup handler pushes SDL events, so it is removed before SDL goes down.
    RunLoop::main().setWakeupHandler(nullptr);
    // The order is the reverse of creation: destroying a renderer also frees its textures, so a
    // texture destroyed after it would be freed twice.
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (sdlWindow_)
        SDL_DestroyWindow(sdlWindow_);
    if (initialised_)
        SDL_Quit();
}

bool SdlWindowHost::open()
{
    // Without a display SDL falls back to drivers that show nothing, and the program would wait
    // for events that never come: only a desktop's display will do, unless SDL_VIDEODRIVER names
    // another driver.
    if (!isSet("SDL_VIDEODRIVER")) {
        if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
            error_ = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
            return false;
        }
        // SDL_Init reads the hint, so it has to be set first. X11 is tried before Wayland, and it
        // is the one captureScreenshot() can read back.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = std::string("cannot start SDL video: ") + SDL_GetError();
        // At least one of the two display variables is set here, since the check above has already
        // returned otherwise; the getenv result joined to the message is therefore not null.
        if (!isSet("SDL_VIDEODRIVER"))
            error_ = std::string("cannot reach the display ") +
                (isSet("DISPLAY") ? std::getenv("DISPLAY") : std::getenv("WAYLAND_DISPLAY")) + " (" + SDL_GetError() +
                ")";
        return false;
    }
    // Set before the window and renderer are made, so that the destructor shuts SDL down even when
    // one of the later steps fails.
    initialised_ = true;
    Rect f = window_->frame();
    sdlWindow_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(f.width()),
        int(f.height()), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!sdlWindow_) {
        error_ = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    // Index -1 lets SDL choose a render driver; the software renderer is the fallback when that
    // yields none.
    renderer_ = SDL_CreateRenderer(sdlWindow_, -1, 0);
    if (!renderer_)
        renderer_ = SDL_CreateRenderer(sdlWindow_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error_ = std::string("cannot draw into the window: ") + SDL_GetError();
        return false;
    }
    // Work posted from other threads wakes the event wait.
    RunLoop::main().setWakeupHandler([] {
        // The event carries no data and handle() ignores it. Its arrival alone ends the wait in
        // runOnce(), which then goes on to run the posted work. SDL_PushEvent may be called from
        // any thread.
        SDL_Event e{};
        e.type = SDL_USEREVENT;
        SDL_PushEvent(&e);
    });
    lastSize_ = f.size;
    // Picks up the size SDL really gave the window and the display's scale before the first
    // drawing.
    syncSize();
    present();
    return true;
}

void SdlWindowHost::syncSize()
{
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(sdlWindow_, &w, &h);
    SDL_GetRendererOutputSize(renderer_, &pw, &ph);
    // Pixels per point: a window 800 points wide with an output of 1600 pixels gives a scale of 2.
    // The check keeps a zero width out of the division.
    if (w > 0)
        window_->setScale(double(pw) / w);
    // The frame is cut to whole points just as it was when handed to SDL, so a frame 320.5 wide
    // does not count as different from a desktop window of 320.
    if (w != int(window_->frame().width()) || h != int(window_->frame().height())) {
        // A window made taller than wide holds the device upright, one made wider than tall holds
        // it sideways; the window keeps the size it was given.
        auto& device = Device::currentDevice();
        const bool landscape = isLandscape(device.orientation());
        if (h > w && landscape)
            device.setOrientation(DeviceOrientation::Portrait);
        else if (w > h && !landscape)
            device.setOrientation(DeviceOrientation::LandscapeLeft);
        // Set after any turn of the device, so that the desktop window's size has the last word. A
        // square window leaves the orientation alone.
        window_->setFrame(Rect(0, 0, w, h));
        window_->layoutIfNeeded();
    }
    // Without this, runOnce() would take the new frame for a change made by the program and resize
    // the desktop window again.
    lastSize_ = window_->frame().size;
}

// Zero by zero until open() has made the window.
Size SdlWindowHost::desktopWindowSize() const
{
    int w = 0, h = 0;
    if (sdlWindow_)
        SDL_GetWindowSize(sdlWindow_, &w, &h);
    return {double(w), double(h)};
}

void SdlWindowHost::present()
{
    auto surface = window_->render();
    int w = cairo_image_surface_get_width(surface.get()), h = cairo_image_surface_get_height(surface.get());
    // The texture is kept from one drawing to the next and remade only when the rendered size in
    // pixels changes.
    if (!texture_ || w != textureWidth_ || h != textureHeight_) {
        if (texture_)
            SDL_DestroyTexture(texture_);
        // SDL's ARGB8888 and cairo's ARGB32 are both 32-bit words in native byte order with alpha
        // on top, so the pixels are copied without conversion.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        textureWidth_ = w;
        textureHeight_ = h;
    }
    // The stride is cairo's own, since its rows may be longer than the width times four bytes.
    SDL_UpdateTexture(texture_, nullptr, cairo_image_surface_get_data(surface.get()),
        cairo_image_surface_get_stride(surface.get()));
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void SdlWindowHost::touch(int phase, double x, double y)
{
    // Touches are stamped with the animator's clock, so they share one time base with the
    // animations.
    auto now = Animator::shared().now();
    window_->sendTouch(static_cast<TouchPhase>(phase), {x, y}, now);
}

void SdlWindowHost::handle(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_ESCAPE)
            quit_ = true;
        if (e.key.keysym.sym == SDLK_r)
            Device::currentDevice().turn();
        break;
    case SDL_MOUSEBUTTONDOWN:
        // Touches arrive on their own below; SDL's copies of them as mouse events are dropped.
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
            // While this is false, mouse moves are plain hovering and send no touch, and a release
            // without a press seen here ends nothing.
            mouseDown_ = true;
            touch(int(TouchPhase::Began), e.button.x, e.button.y);
        }
        break;
    case SDL_MOUSEMOTION:
        if (mouseDown_ && e.motion.which != SDL_TOUCH_MOUSEID)
            touch(int(TouchPhase::Moved), e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && mouseDown_ && e.button.which != SDL_TOUCH_MOUSEID) {
            mouseDown_ = false;
            touch(int(TouchPhase::Ended), e.button.x, e.button.y);
        }
        break;
    case SDL_MOUSEWHEEL: {
        // One notch scrolls 40 points; positive y turns the wheel away, which shows what is above.
        double sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
#if SDL_VERSION_ATLEAST(2, 26, 0)
        int mx = e.wheel.mouseX, my = e.wheel.mouseY;
#else
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
#endif
        // SDL counts y positive away from the user, while scroll offsets grow downwards, hence the
        // minus: y = 1 gives -40 and shows what is above, y = -1 gives 40. A flipped wheel
        // reverses both axes.
        window_->sendWheel({double(mx), double(my)}, {sign * e.wheel.x * 40.0, -sign * e.wheel.y * 40.0});
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // SDL gives finger positions as fractions of the window: 0.5 across a frame 400 points
        // wide is x = 200.
        Rect f = window_->frame();
        int phase = e.type == SDL_FINGERDOWN ? int(TouchPhase::Began)
            : e.type == SDL_FINGERUP         ? int(TouchPhase::Ended)
                                             : int(TouchPhase::Moved);
        touch(phase, e.tfinger.x * f.width(), e.tfinger.y * f.height());
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            syncSize();
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
            window_->setNeedsRedraw();
        // The release may go to another window once the focus is lost, so an active touch is
        // cancelled here.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && window_->isTouchActive())
            touch(int(TouchPhase::Cancelled), 0, 0);
        break;
    default: break;
    }
}

bool SdlWindowHost::runOnce(double maxWait)
{
    // The device may have turned: the desktop window follows the window's new size.
    if (window_->frame().size != lastSize_) {
        // Recorded before the resize, and the resize event that follows finds frame and desktop
        // window equal, so syncSize() leaves the frame and the orientation as they are.
        lastSize_ = window_->frame().size;
        SDL_SetWindowSize(sdlWindow_, int(lastSize_.width), int(lastSize_.height));
    }
    // The shortest need wins: with maxWait 0.5, a timer due in 0.1 seconds cuts the wait to 0.1,
    // and a running animation cuts it to 1/60, which is 16 whole milliseconds.
    double wait = maxWait;
    if (window_->needsRedraw() || Animator::shared().hasRunningAnimations())
        wait = std::min(wait, 1.0 / 60);
    if (auto next = RunLoop::main().timeUntilNextTimer())
        wait = std::min(wait, std::chrono::duration<double>(*next).count());
    SDL_Event e;
    // A negative wait becomes zero, which only looks at the queue.
    if (SDL_WaitEventTimeout(&e, std::max(0, int(wait * 1000)))) {
        handle(e);
        // Emptying the queue first lets a burst of mouse moves end in one drawing.
        while (SDL_PollEvent(&e))
            handle(e);
    }
    // Timers and posted work run before the animation tick, and drawing comes last, so whatever
    // they change is shown in this same turn.
    RunLoop::main().runPending();
    Animator::shared().tick();
    if (window_->needsRedraw())
        present();
    return !quit_;
}

void SdlWindowHost::run()
{
    // The limit means that a requestQuit() which brings no event with it is still noticed after
    // about half a second.
    while (runOnce(0.5)) {}
}

bool SdlWindowHost::writeScreenshot(const std::string& path)
{
    // At most about 0.4 seconds of waiting in all; events cut it shorter. A quit asked for
    // meanwhile does not stop the turns.
    for (int i = 0; i < 20; ++i)
        runOnce(0.02);
    present();
    auto shot = captureScreenshot();
    return shot && snapshot::writePNG(shot.get(), path);
}

std::shared_ptr<cairo_surface_t> SdlWindowHost::captureScreenshot()
{
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the version filled in beforehand, as it tells SDL which layout of
    // the structure the caller was built with.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdlWindow_, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    Display* display = info.info.x11.display;
    ::Window xwindow = info.info.x11.window;
    // Waits until the X server has handled the requests sent so far on this connection, so that
    // they are not still queued when the window is read.
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xwindow, &attributes))
        return nullptr;
    XImage* image = XGetImage(display, xwindow, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return nullptr;
    auto out = adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, attributes.width, attributes.height));
    unsigned char* data = cairo_image_surface_get_data(out.get());
    int stride = cairo_image_surface_get_stride(out.get());
    // Counts the zero bits below a channel's mask: 0xFF0000 gives 16, 0x00FF00 gives 8. An empty
    // mask gives 0 instead of looping forever.
    auto shiftOf = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    int rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask), bs = shiftOf(image->blue_mask);
    for (int y = 0; y < attributes.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < attributes.width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            // With the masks 0xFF0000, 0xFF00 and 0xFF, the pixel 0x336699 splits into 0x33, 0x66
            // and 0x99. Alpha is forced to 255, as the top byte of an X pixel need not hold any.
            uint32_t r = (p & image->red_mask) >> rs, g = (p & image->green_mask) >> gs,
                     b = (p & image->blue_mask) >> bs;
            row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    // The pixels were written behind cairo's back, so it has to be told before the surface is
    // used.
    cairo_surface_mark_dirty(out.get());
    XDestroyImage(image);
    return out;
}

}  // namespace ui
