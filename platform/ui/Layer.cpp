/*
 * Holds a layer's visual attributes and its place in the layer tree. A layer with view_ set takes
 * its geometry from that view, while others use frame_. Attribute changes climb to the topmost
 * layer and redraw the view that owns it, so a detached tree changes silently. Parents own
 * sublayers through shared pointers and children point back with plain ones, so insertion and
 * removal update both sides together.
 */
#include "platform/ui/Layer.h"

#include <algorithm>
#include <utility>

#include "platform/ui/Animator.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

Rect Layer::frame() const { return view_ ? view_->frame() : frame_; }

void Layer::setFrame(Rect frame)
{
    if (view_) {
        view_->setFrame(frame);
        return;
    }
    // The old size is kept because sublayers are resized from the change between old and new. A
    // pure move skips them, since their frames are relative to this layer.
    Size old = frame_.size;
    frame_ = frame;
    if (old != frame.size)
        resizeSublayers(old, frame.size);
    setNeedsDisplay();
}

// Each setFrame call resizes that sublayer's own sublayers in turn, so a size change travels down
// the tree until it meets a layer whose size stays the same.
void Layer::resizeSublayers(Size oldSize, Size newSize)
{
    for (auto& s : sublayers_)
        if (s->autoresizingMask_ != AutoresizingNone)
            s->setFrame(autoresizedFrame(s->frame_, s->autoresizingMask_, oldSize, newSize));
}

Rect Layer::bounds() const { return view_ ? view_->bounds() : Rect{{0, 0}, frame_.size}; }

void Layer::setNeedsDisplay()
{
    const Layer* l = this;
    while (l->superlayer_)
        l = l->superlayer_;
    if (l->view_)
        l->view_->setNeedsDisplay();
}

void Layer::setBorderColor(Color c)
{
    borderColor_ = c;
    setNeedsDisplay();
}
void Layer::setBorderWidth(double w)
{
    borderWidth_ = w;
    setNeedsDisplay();
}
void Layer::setCornerRadius(double r)
{
    cornerRadius_ = r;
    setNeedsDisplay();
}
void Layer::setMasksToBounds(bool m)
{
    masksToBounds_ = m;
    setNeedsDisplay();
}
void Layer::setOpacity(double o)
{
    // 1.5 is stored as 1 and -0.2 as 0. Shadow opacity, by contrast, is stored as given.
    opacity_ = std::clamp(o, 0.0, 1.0);
    setNeedsDisplay();
}
void Layer::setHidden(bool h)
{
    hidden_ = h;
    setNeedsDisplay();
}
void Layer::setBackgroundColor(std::optional<Color> c)
{
    backgroundColor_ = c;
    setNeedsDisplay();
}
void Layer::setShadowColor(Color c)
{
    shadowColor_ = c;
    setNeedsDisplay();
}
void Layer::setShadowOffset(Size s)
{
    shadowOffset_ = s;
    setNeedsDisplay();
}
void Layer::setShadowRadius(double r)
{
    shadowRadius_ = r;
    setNeedsDisplay();
}
void Layer::setShadowOpacity(double o)
{
    shadowOpacity_ = o;
    setNeedsDisplay();
}
void Layer::setShadowPath(std::optional<Path> path)
{
    shadowPath_ = std::move(path);
    setNeedsDisplay();
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), sublayers_.size()); }

void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index)
{
    if (!layer || layer.get() == this)
        return;
    // Detaching first keeps a layer in one parent's list at a time. If that parent is this layer,
    // the list shrinks, so the index is clamped afterwards: re-adding A to [A, B, C] asks for 3,
    // gets 2 and yields [B, C, A].
    layer->removeFromSuperlayer();
    layer->superlayer_ = this;
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
    setNeedsDisplay();
}

void Layer::removeFromSuperlayer()
{
    Layer* parent = superlayer_;
    if (!parent)
        return;
    // The parent may hold the last reference, so this one keeps the layer alive while it is
    // erased.
    auto self = shared_from_this();
    superlayer_ = nullptr;
    auto& list = parent->sublayers_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    parent->setNeedsDisplay();
}

void Layer::addAnimation(const Transition& transition)
{
    ActiveTransition active;
    active.transition = transition;
    active.startTime = Animator::shared().now();
    // What the screen showed last in this layer's place is what fades out.
    if (view_) {
        if (Window* w = view_->window()) {
            Rect inWindow = view_->convertRect(view_->bounds(), nullptr);
            active.from = w->capturePresented(inWindow);
            active.fromScale = w->scale();
        }
    }
    // Replaces a transition still running. Without a view in a window, `from` keeps its default
    // value.
    transition_ = std::move(active);
    Animator::shared().trackTransition(shared_from_this());
    setNeedsDisplay();
}

void Layer::removeAllAnimations()
{
    transition_.reset();
    setNeedsDisplay();
}

void Layer::drawContents(cairo_t*) const {}

}  // namespace ui
