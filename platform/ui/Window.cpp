/*
 * Runs one window: puts the root controller's view into the tree, draws the tree into a new image
 * surface for each frame, and routes touches and wheel turns to views. A touch is bound on Began
 * to the hit view and to the recognisers found on the way up from it. Later phases go to that same
 * set, recognisers first, until Ended or Cancelled clears it. A recogniser can take the touch from
 * the view halfway through. The last rendered surface is kept, and captures are copied from it.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Animator.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageDrawing.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace ui {

Window::Window(Rect frame) : View(frame) { setBackgroundColor(Color::black()); }

Window::~Window() = default;

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (rootViewController_ == controller)
        return;
    // A view that was never loaded cannot be in the tree, so there is nothing to detach.
    if (rootViewController_ && rootViewController_->isViewLoaded())
        rootViewController_->view()->removeFromSuperview();
    rootViewController_ = std::move(controller);
    if (!rootViewController_)
        return;
    auto view = rootViewController_->view();
    view->setFrame(bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    rootViewController_->beginAppearance(true, false);
    // Inserted between beginAppearance and endAppearance, so the controller sees the change as one
    // appearance. Index 0 keeps the view behind other subviews of the window.
    insertSubview(view, 0);
    rootViewController_->endAppearance();
}

void Window::makeKeyAndVisible()
{
    setHidden(false);
    setNeedsRedraw();
}

void Window::setScale(double scale)
{
    // Zero, negative and NaN all fail the comparison and become 1.
    scale_ = scale > 0 ? scale : 1;
    setNeedsRedraw();
}

std::shared_ptr<cairo_surface_t> Window::render()
{
    // Animations move first, then layout runs, so the frame drawn below shows both.
    Animator::shared().tick();
    layoutIfNeeded();
    int w = static_cast<int>(std::lround(frame().width() * scale_));
    int h = static_cast<int>(std::lround(frame().height() * scale_));
    // A width of 375 points at scale 1.5 is 562.5, rounded to 563 pixels; an empty frame still
    // gets a surface of 1 by 1.
    auto surface = adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1)));
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale_, scale_);
    renderer::renderView(cr, *this, true);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    presented_ = surface;
    // While an animation runs the flag stays set, which keeps the backend asking for frames.
    needsRedraw_ = Animator::shared().hasRunningAnimations();
    return surface;
}

std::shared_ptr<cairo_surface_t> Window::capturePresented(Rect rect) const
{
    if (!presented_)
        return nullptr;
    int w = std::max(1, int(std::lround(rect.width() * scale_)));
    int h = std::max(1, int(std::lround(rect.height() * scale_)));
    auto out = adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_t* cr = cairo_create(out.get());
    // This context is not scaled, so the offsets are in pixels: at scale 2, a rect starting at x =
    // 10 shifts the source by -20. Whatever lies outside the presented frame stays transparent.
    cairo_set_source_surface(cr, presented_.get(), -rect.minX() * scale_, -rect.minY() * scale_);
    cairo_paint(cr);
    cairo_destroy(cr);
    return out;
}

void Window::sendTouch(TouchPhase phase, Point location, double timestamp)
{
    if (phase == TouchPhase::Began) {
        // A second Began first closes the running touch at its last known place, so its view and
        // recognisers get a final phase.
        if (touchActive_)
            sendTouch(TouchPhase::Cancelled, touch_.windowLocation, timestamp);
        layoutIfNeeded();
        View* hit = hitTest(location);
        touchActive_ = true;
        viewTouchCancelled_ = false;
        touch_ = Touch{};
        touch_.startWindowLocation = location;
        touch_.startTimestamp = timestamp;
        touch_.window = this;
        // The shared pointer keeps the view alive until the touch ends, even if it leaves the tree
        // meanwhile.
        touchView_ = hit ? hit->shared_from_this() : nullptr;
        touch_.view = hit;
        touchRecognizers_.clear();
        // A view that tracks touches itself (a control) keeps its superviews' recognisers out,
        // except those that take touches from controls (a scroll view's drag).
        bool ownOnly = hit && hit->tracksTouchesItself();
        for (View* v = hit; v; v = v->superview()) {
            for (auto& r : v->gestureRecognizers())
                if (r->isEnabled() && (!ownOnly || v == hit || r->takesTouchesFromControls()))
                    touchRecognizers_.push_back(r);
        }
    } else if (!touchActive_) {
        // A phase with no Began before it has no target and is dropped.
        return;
    }
    touch_.phase = phase;
    touch_.windowLocation = location;
    touch_.timestamp = timestamp;
    // Recognisers go first, because one that recognises now sets viewTouchCancelled_ and the view
    // must then not get this phase.
    dispatchToRecognizers(touch_);
    if (touchView_ && !viewTouchCancelled_) {
        switch (phase) {
        case TouchPhase::Began: touchView_->touchesBegan(touch_); break;
        case TouchPhase::Moved: touchView_->touchesMoved(touch_); break;
        case TouchPhase::Ended: touchView_->touchesEnded(touch_); break;
        case TouchPhase::Cancelled: touchView_->touchesCancelled(touch_); break;
        }
    }
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        touchActive_ = false;
        touchView_.reset();
        touchRecognizers_.clear();
    }
}

void Window::dispatchToRecognizers(const Touch& touch)
{
    // A handler may re-enter sendTouch, which clears or refills the member list; the copy keeps
    // this loop valid.
    auto recognizers = touchRecognizers_;
    for (auto& r : recognizers) {
        if (!r->view())
            continue;
        r->handleTouch(touch);
        // The flag limits the view to one cancellation per touch, however many recognisers
        // succeed.
        if (r->hasRecognized() && r->cancelsTouchesInView() && !viewTouchCancelled_)
            cancelViewTouch();
    }
}

void Window::cancelViewTouch()
{
    viewTouchCancelled_ = true;
    if (!touchView_)
        return;
    // The phase is changed on a copy, since the recognisers still waiting in dispatchToRecognizers
    // read touch_ itself.
    Touch t = touch_;
    t.phase = TouchPhase::Cancelled;
    touchView_->touchesCancelled(t);
}

void Window::sendWheel(Point location, Point delta)
{
    layoutIfNeeded();
    // The innermost scroll view under the pointer that can still move takes the turn.
    for (View* v = hitTest(location); v; v = v->superview())
        if (auto* scroll = dynamic_cast<ScrollView*>(v); scroll && scroll->scrollWheel(delta))
            return;
}

}  // namespace ui
