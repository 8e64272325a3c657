/*
 * Keeps a retained tree of rectangles consistent while its geometry, membership and appearance
 * change. The frame, alpha and background setters skip equal values, hand the value now on screen
 * to the shared Animator when it is collecting, then store the new one. A size change also
 * autoresizes the subviews and marks layout, which layoutIfNeeded resolves from the root. Window
 * lookup, coordinate conversion and layout all climb the superview pointers, so insertion and
 * removal must keep subviews_ and superview_ in step.
 */
#include "platform/ui/View.h"

#include <algorithm>

#include "platform/ui/Animator.h"
#include "platform/ui/ConstraintSolver.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

View::View() : View(Rect{}) {}

View::View(Rect frame) : frame_(frame), layer_(std::make_shared<Layer>()) { layer_->view_ = this; }

// Subviews, recognizers and the layer are shared and may outlive this view, so their plain back
// pointers are cleared here. The Animator is keyed by the raw address and has to drop it too.
View::~View()
{
    Animator::shared().forget(this);
    for (auto& s : subviews_)
        s->superview_ = nullptr;
    for (auto& r : recognizers_)
        r->view_ = nullptr;
    layer_->view_ = nullptr;
}

void View::setFrame(Rect frame)
{
    if (frame == frame_)
        return;
    Rect old = frame_;
    // Must run before frame_ changes: presentationFrame falls back to frame_ when no animation is
    // running, and that old value is where the movement starts.
    if (Animator::shared().isCollecting())
        Animator::shared().animateFrame(*this, presentationFrame());
    frame_ = frame;
    if (old.size != frame.size) {
        // Sublayers and subviews are adjusted only for a new size. A pure move leaves them alone,
        // since their frames are relative to this view.
        layer_->resizeSublayers(old.size, frame.size);
        resizeSubviews(old.size);
        setNeedsLayout();
    }
    // Views pinned to this one follow it at the next layout pass.
    if (superview_)
        superview_->setNeedsLayout();
    setNeedsDisplay();
}

// Resizes around the centre: a frame of (0, 0, 100, 100) given bounds of size 50 by 50 becomes
// (25, 25, 50, 50).
void View::setBounds(Rect bounds)
{
    boundsOrigin_ = bounds.origin;
    Point c = center();
    setFrame(Rect(c.x - bounds.size.width / 2, c.y - bounds.size.height / 2, bounds.size.width, bounds.size.height));
    // setFrame returns early when the size is unchanged, so a change of bounds origin alone, as in
    // scrolling, needs its own redraw request.
    setNeedsDisplay();
}

void View::setCenter(Point c)
{
    setFrame(Rect(c.x - frame_.size.width / 2, c.y - frame_.size.height / 2, frame_.size.width, frame_.size.height));
}

// The Animator answers only for a property it is animating; otherwise the model value is what is
// on screen.
Rect View::presentationFrame() const { return Animator::shared().presentationFrame(*this).value_or(frame_); }
double View::presentationAlpha() const { return Animator::shared().presentationAlpha(*this).value_or(alpha_); }
std::optional<Color> View::presentationBackgroundColor() const
{
    return Animator::shared().presentationBackground(*this).value_or(backgroundColor());
}

void View::setHidden(bool hidden)
{
    if (hidden_ == hidden)
        return;
    hidden_ = hidden;
    setNeedsDisplay();
}

void View::setAlpha(double alpha)
{
    // Clamping comes before the comparison, so setting 1.5 on an opaque view counts as no change
    // and starts no animation.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alpha_)
        return;
    if (Animator::shared().isCollecting())
        Animator::shared().animateAlpha(*this, presentationAlpha());
    alpha_ = alpha;
    setNeedsDisplay();
}

void View::setBackgroundColor(std::optional<Color> color)
{
    if (color == backgroundColor())
        return;
    if (Animator::shared().isCollecting())
        Animator::shared().animateBackground(*this, presentationBackgroundColor());
    layer_->setBackgroundColor(color);
}

void View::addSubview(std::shared_ptr<View> view) { insertSubview(std::move(view), subviews_.size()); }

// Handles both a new subview and a reorder within this view. The index refers to the list before
// the call, and one past the end is clamped to the end.
void View::insertSubview(std::shared_ptr<View> view, size_t index)
{
    if (!view || view.get() == this)
        return;
    Window* oldWindow = view->window();
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        size_t at = static_cast<size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing shifts later entries down by one. Moving A to index 2 in [A, B, C] leaves [B, C]
        // and index 1, giving [B, A, C], so A still lands in front of B and behind C.
        if (index > at)
            index--;
    } else if (view->superview_) {
        auto keep = view;
        keep->removeFromSuperview();
    }
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = this;
    view->didMoveToSuperview();
    if (view->window() != oldWindow)
        view->notifyMovedToWindow();
    view->setNeedsLayout();
    setNeedsLayout();
    setNeedsDisplay();
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view)
{
    if (view && view->superview_ == this)
        insertSubview(view, subviews_.size());
}

void View::removeFromSuperview()
{
    View* parent = superview_;
    if (!parent)
        return;
    // The parent's list may hold the last reference, so this one keeps the view alive through the
    // callbacks below. The view must be owned by a shared_ptr.
    auto self = shared_from_this();
    parent->setNeedsDisplay();
    // Has to be read while superview_ is still set, because window() finds the window by climbing
    // it.
    bool hadWindow = window() != nullptr;
    // Constraints held by ancestors that name this view go with it.
    for (View* a = parent; a; a = a->superview_) {
        auto& list = a->constraints_;
        list.erase(std::remove_if(list.begin(), list.end(),
                       [&](const std::shared_ptr<LayoutConstraint>& c) {
                           // A view counts as its own descendant, so this matches constraints on
                           // the view itself and on anything below it. Constraints held inside the
                           // removed subtree are kept and travel with it.
                           auto f = c->firstItem();
                           auto s = c->secondItem();
                           return (f && f->isDescendantOfView(this)) || (s && s->isDescendantOfView(this));
                       }),
            list.end());
    }
    auto& list = parent->subviews_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    superview_ = nullptr;
    didMoveToSuperview();
    if (hadWindow)
        notifyMovedToWindow();
}

void View::notifyMovedToWindow()
{
    didMoveToWindow();
    // A view its controller has let go (it shows another one now) no longer speaks for it.
    if (auto c = controller_.lock(); c && c->isViewLoaded() && c->view().get() == this)
        c->viewDidChangeWindow(window() != nullptr);
    for (auto& s : subviews_)
        s->notifyMovedToWindow();
}

// True for the view itself as well as for views below the given one; a null argument gives false.
bool View::isDescendantOfView(const View* view) const
{
    for (const View* v = this; v; v = v->superview_)
        if (v == view)
            return true;
    return false;
}

// Searches depth first, this view before its subviews, and returns the first match. Tags start at
// 0, so asking for 0 also matches untagged views.
View* View::viewWithTag(long tag)
{
    if (tag_ == tag)
        return this;
    for (auto& s : subviews_)
        if (View* v = s->viewWithTag(tag))
            return v;
    return nullptr;
}

// Climbs to the root on each call and returns null when that root is not a Window, as for a
// detached tree.
Window* View::window() const
{
    const View* v = this;
    while (v->superview_)
        v = v->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

// Offset of this view's coordinate space from the root's.
static Point originInRoot(const View* view)
{
    Point p{0, 0};
    for (const View* v = view; v; v = v->superview()) {
        Rect f = v->frame();
        Rect b = v->bounds();
        // A window's own frame origin is left out, so results are relative to the window's
        // content. A detached root that is not a window does contribute its frame origin.
        if (v->superview() || !dynamic_cast<const Window*>(v)) {
            // Subtracting the bounds origin accounts for scrolling: a child at y 5 in a parent at
            // y 20 scrolled by 30 sits at 5 + 20 - 30 = -5.
            p.x += f.origin.x - b.origin.x;
            p.y += f.origin.y - b.origin.y;
        } else {
            p.x -= b.origin.x;
            p.y -= b.origin.y;
        }
    }
    return p;
}

// Goes through root coordinates. With this view at (15, 25) and toView at (10, 5), the point (1,
// 1) becomes (6, 21). A null view has a zero offset, which leaves the result in window
// coordinates.
Point View::convertPoint(Point point, const View* toView) const
{
    Point a = originInRoot(this);
    Point b = toView ? originInRoot(toView) : Point{0, 0};
    return {point.x + a.x - b.x, point.y + a.y - b.y};
}

Point View::convertPointFromView(Point point, const View* fromView) const
{
    Point a = fromView ? originInRoot(fromView) : Point{0, 0};
    Point b = originInRoot(this);
    return {point.x + a.x - b.x, point.y + a.y - b.y};
}

Rect View::convertRect(Rect rect, const View* toView) const
{
    // The conversion is a translation only, so the size carries over unchanged.
    return Rect{convertPoint(rect.origin, toView), rect.size};
}

Rect View::convertRectFromView(Rect rect, const View* fromView) const
{
    return Rect{convertPointFromView(rect.origin, fromView), rect.size};
}

bool View::pointInside(Point point) const { return bounds().contains(point); }

View* View::hitTest(Point point)
{
    if (hidden_ || !userInteractionEnabled_ || alpha_ <= 0.01)
        return nullptr;
    // Tested before the subviews, so a subview's part outside these bounds gets no touches,
    // whether or not the view clips.
    if (!pointInside(point))
        return nullptr;
    // Later subviews are in front, so the search runs backwards and the frontmost hit wins.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* s = it->get();
        // Uses the model frame, so during an animation touches land at the end position. For a
        // subview at (10, 20) with bounds origin (0, 100), the point (15, 30) becomes (5, 110).
        Point local{point.x - s->frame_.origin.x + s->boundsOrigin_.x,
            point.y - s->frame_.origin.y + s->boundsOrigin_.y};
        if (View* hit = s->hitTest(local))
            return hit;
    }
    return this;
}

// Expects frame_ to hold the new size already. Each setFrame that changes a subview's size repeats
// this one level down.
void View::resizeSubviews(Size old)
{
    if (!autoresizesSubviews_)
        return;
    for (auto& s : subviews_) {
        unsigned m = s->autoresizingMask_;
        if (m == AutoresizingNone || !s->translatesAutoresizing_)
            continue;
        s->setFrame(autoresizedFrame(s->frame_, m, old, frame_.size));
    }
}

void View::addConstraint(std::shared_ptr<LayoutConstraint> constraint)
{
    if (!constraint)
        return;
    constraint->holder_ = weak_from_this();
    constraints_.push_back(std::move(constraint));
    setNeedsLayout();
}

void View::addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints)
{
    for (auto& c : constraints)
        addConstraint(c);
}

void View::removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint)
{
    auto it = std::find(constraints_.begin(), constraints_.end(), constraint);
    if (it == constraints_.end())
        return;
    constraints_.erase(it);
    setNeedsLayout();
}

void View::removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints)
{
    for (auto& c : constraints)
        removeConstraint(c);
}

// Marks this view and the root, not the views between them. layoutIfNeeded starts from the same
// root, whichever view it is called on.
void View::setNeedsLayout()
{
    needsLayout_ = true;
    View* root = this;
    while (root->superview_)
        root = root->superview_;
    root->needsLayout_ = true;
    setNeedsDisplay();
}

void View::layoutIfNeeded()
{
    View* root = this;
    while (root->superview_)
        root = root->superview_;
    ConstraintSolver::layoutTree(*root);
}

// A negative intrinsic dimension means no natural size and keeps the present one: {-1, 20} in a
// 100 by 50 frame gives 100 by 20. The offered size is ignored here.
Size View::sizeThatFits(Size) const
{
    Size s = intrinsicContentSize();
    return {s.width < 0 ? frame_.size.width : s.width, s.height < 0 ? frame_.size.height : s.height};
}

void View::sizeToFit()
{
    Size s = sizeThatFits(frame_.size);
    setFrame(Rect{frame_.origin, s});
}

void View::setNeedsDisplay()
{
    if (Window* w = window())
        w->setNeedsRedraw();
}

void View::draw(cairo_t*) const {}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer)
{
    if (!recognizer)
        return;
    // A recognizer belongs to one view at a time. Leaving the old view clears view_, so the new
    // owner is set afterwards.
    if (recognizer->view_ && recognizer->view_ != this)
        recognizer->view_->removeGestureRecognizer(recognizer);
    recognizer->view_ = this;
    recognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end())
        return;
    (*it)->view_ = nullptr;
    recognizers_.erase(it);
}

void View::animateWithDuration(double duration, const std::function<void()>& animations,
    std::function<void(bool)> completion)
{
    animateWithDuration(duration, 0, animations, std::move(completion));
}

// The block runs synchronously between beginGroup and endGroup, so it may capture locals by
// reference. The completion is handed to the Animator and must own whatever it uses.
void View::animateWithDuration(double duration, double delay, const std::function<void()>& animations,
    std::function<void(bool)> completion)
{
    Animator& a = Animator::shared();
    a.beginGroup(duration, delay);
    if (animations)
        animations();
    a.endGroup(std::move(completion));
}

// Binds property names to the ordinary setters, so values from interface data get the same
// clamping and change checks as values set in code.
UI_REGISTER_VIEW(View, View)
{
    type.property("backgroundColor", [](View& v, const InterfaceValue& value) { v.setBackgroundColor(value.color()); });
    type.property("alpha", [](View& v, const InterfaceValue& value) { v.setAlpha(value.number()); });
    type.property("hidden", [](View& v, const InterfaceValue& value) { v.setHidden(value.boolean()); });
    type.property("tag", [](View& v, const InterfaceValue& value) { v.setTag(value.integer()); });
    type.property("userInteractionEnabled",
        [](View& v, const InterfaceValue& value) { v.setUserInteractionEnabled(value.boolean()); });
    type.property("clipsToBounds", [](View& v, const InterfaceValue& value) { v.setClipsToBounds(value.boolean()); });
    type.property("accessibilityLabel",
        [](View& v, const InterfaceValue& value) { v.setAccessibilityLabel(value.string()); });
    type.property("translatesAutoresizingMaskIntoConstraints",
        [](View& v, const InterfaceValue& value) { v.setTranslatesAutoresizingMaskIntoConstraints(value.boolean()); });
    type.property("autoresizingMask", [](View& v, const InterfaceValue& value) {
        v.setAutoresizingMask(value.flags("autoresizing flag",
            {{"flexibleLeftMargin", AutoresizingFlexibleLeftMargin}, {"flexibleWidth", AutoresizingFlexibleWidth},
                {"flexibleRightMargin", AutoresizingFlexibleRightMargin},
                {"flexibleTopMargin", AutoresizingFlexibleTopMargin}, {"flexibleHeight", AutoresizingFlexibleHeight},
                {"flexibleBottomMargin", AutoresizingFlexibleBottomMargin}}));
    });
}

}  // namespace ui
