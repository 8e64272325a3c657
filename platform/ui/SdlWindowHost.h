#pragma once
#include <cairo.h>
#include <memory>
#include <string>

#include "platform/ui/Window.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace ui {

// Shows a Window in a real SDL2 desktop window of the window's size in points: draws it when it
// changed, turns mouse and touch input into touches, resizes it with the desktop window (turning the
// device upright when the window is made taller than wide, sideways when wider than tall), and turns
// the device on the R key. Escape or closing the window ends run().
class SdlWindowHost {
public:
    explicit SdlWindowHost(std::shared_ptr<Window> window, std::string title = "Lumarex");
    ~SdlWindowHost();
    SdlWindowHost(const SdlWindowHost&) = delete;
    SdlWindowHost& operator=(const SdlWindowHost&) = delete;

    // False (with the reason in error()) when no display can be opened: one named by DISPLAY or
    // WAYLAND_DISPLAY, or a driver that SDL_VIDEODRIVER names.
    bool open();
    const std::string& error() const { return error_; }

    // The event loop, with the main run loop's work and timers in between, until quit.
    void run();
    // One turn of the loop: waits at most maxWait seconds for an event; false once quit was asked.
    bool runOnce(double maxWait);
    void requestQuit() { quit_ = true; }

    // The desktop window's size in points.
    Size desktopWindowSize() const;
    // Draws the window now and shows it.
    void present();
    // What the display server shows in the window, read back from it (X11 only); null elsewhere.
    std::shared_ptr<cairo_surface_t> captureScreenshot();
    // Lets the window settle for a few turns of the loop, then writes what it shows to a PNG file;
    // false when nothing could be read back or written.
    bool writeScreenshot(const std::string& path);

private:
    void handle(const SDL_Event& event);
    void syncSize();
    void touch(int phase, double x, double y);

    std::shared_ptr<Window> window_;
    std::string title_;
    std::string error_;
    SDL_Window* sdlWindow_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    bool quit_ = false;
    bool mouseDown_ = false;
    bool initialised_ = false;
    Size lastSize_{};
};

}  // namespace ui
