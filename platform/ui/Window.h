#pragma once
#include <cairo.h>
#include <memory>
#include <vector>

#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace ui {

class GestureRecognizer;
class ViewController;

// The root of a view tree on screen: shows its root view controller's view, delivers touches and
// keeps the last picture it presented. The backend (SDL window or headless screen) asks it to
// render when it needs a redraw.
class Window : public View {
    UI_CREATABLE(Window)
public:
    ~Window() override;

    const std::shared_ptr<ViewController>& rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);
    void makeKeyAndVisible();

    // Points to pixels.
    double scale() const { return scale_; }
    void setScale(double scale);

    // Something changed since the last presented frame.
    bool needsRedraw() const { return needsRedraw_; }
    void setNeedsRedraw() { needsRedraw_ = true; }

    // Lays out, ticks animations and draws the whole window into a new surface of
    // size × scale pixels, which becomes the presented frame.
    std::shared_ptr<cairo_surface_t> render();
    const std::shared_ptr<cairo_surface_t>& presentedFrame() const { return presented_; }
    // A copy of part of the presented frame (window points), for fade transitions.
    std::shared_ptr<cairo_surface_t> capturePresented(Rect rect) const;

    // Input from the backend, in window points. One touch at a time.
    void sendTouch(TouchPhase phase, Point location, double timestamp);
    bool isTouchActive() const { return touchActive_; }
    // A turn of the mouse wheel over a point, in points of scrolling (positive y: further down).
    void sendWheel(Point location, Point delta);

protected:
    explicit Window(Rect frame);

private:
    void dispatchToRecognizers(const Touch& touch);
    void cancelViewTouch();

    std::shared_ptr<ViewController> rootViewController_;
    double scale_ = 1;
    bool needsRedraw_ = true;
    std::shared_ptr<cairo_surface_t> presented_;

    bool touchActive_ = false;
    bool viewTouchCancelled_ = false;
    Touch touch_;
    std::shared_ptr<View> touchView_;
    std::vector<std::shared_ptr<GestureRecognizer>> touchRecognizers_;
};

}  // namespace ui
