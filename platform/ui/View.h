#pragma once
#include <cairo.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Autoresizing.h"
#include "platform/ui/Creatable.h"
#include "platform/ui/GraphicsTypes.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Sender.h"

namespace ui {

class GestureRecognizer;
class InterfaceBuilder;
class LayoutConstraint;
class ViewController;
class Window;
struct Touch;

// A rectangle on screen in a retained tree. A view owns its subviews and its layer; its superview
// is a plain back pointer that the superview clears when it lets the view go.
class View : public Sender, public std::enable_shared_from_this<View> {
    UI_CREATABLE(View)
public:
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry. The frame is in the superview's coordinates, the bounds in the view's own.
    Rect frame() const { return frame_; }
    void setFrame(Rect frame);
    Rect bounds() const { return Rect{boundsOrigin_, frame_.size}; }
    void setBounds(Rect bounds);
    Point center() const { return {frame_.midX(), frame_.midY()}; }
    void setCenter(Point center);

    // What is drawn now, while an animation runs; the model values above are the end values.
    Rect presentationFrame() const;
    double presentationAlpha() const;
    std::optional<Color> presentationBackgroundColor() const;

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    std::optional<Color> backgroundColor() const { return layer_->backgroundColor(); }
    void setBackgroundColor(std::optional<Color> color);
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool clipsToBounds() const { return layer_->masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
    // The outlet name given by the interface file that made the view, for finding it in tests.
    const std::string& outletName() const { return outletName_; }

    const std::shared_ptr<Layer>& layer() const { return layer_; }

    // The tree.
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, size_t index);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;
    View* viewWithTag(long tag);
    Window* window() const;

    // Coordinates. A null view stands for the window (the screen).
    Point convertPoint(Point point, const View* toView) const;
    Point convertPointFromView(Point point, const View* fromView) const;
    Rect convertRect(Rect rect, const View* toView) const;
    Rect convertRectFromView(Rect rect, const View* fromView) const;

    // Touches: the deepest visible, interactive, non-transparent view under the point (in the
    // view's own coordinates), or null.
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const;

    // Layout.
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizing_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool t) { translatesAutoresizing_ = t; }
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
    void addConstraint(std::shared_ptr<LayoutConstraint> constraint);
    void addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    void removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
    void removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    void setNeedsLayout();
    void setNeedsUpdateConstraints() { setNeedsLayout(); }
    void updateConstraintsIfNeeded() { layoutIfNeeded(); }
    // Solves the constraints of the whole tree this view is in and lays out what needs it.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size intrinsicContentSize() const { return {-1, -1}; }
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // Drawing.
    void setNeedsDisplay();
    // The view's own content inside its bounds, drawn over its background and sublayers and under
    // its subviews.
    virtual void draw(cairo_t* cr) const;

    // Gestures.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // Whether a touch on this view keeps the gesture recognisers of its superviews out.
    virtual bool tracksTouchesItself() const { return false; }

    // Animation: property changes made inside `animations` move from their present values to the
    // new ones over `duration` seconds of the animation clock.
    static void animateWithDuration(double duration, const std::function<void()>& animations,
        std::function<void(bool finished)> completion = {});
    static void animateWithDuration(double duration, double delay, const std::function<void()>& animations,
        std::function<void(bool finished)> completion);

protected:
    View();
    explicit View(Rect frame);
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

    // Touch handling for views that track touches themselves (controls); the window delivers the
    // touches. Points are in the view's own coordinates.
    virtual void touchesBegan(const Touch&) {}
    virtual void touchesMoved(const Touch&) {}
    virtual void touchesEnded(const Touch&) {}
    virtual void touchesCancelled(const Touch&) {}

private:
    friend class Animator;
    friend class ConstraintSolver;
    friend class InterfaceBuilder;
    friend class ViewController;
    friend class Window;
    void setOutletName(std::string name) { outletName_ = std::move(name); }
    // The controller whose view this is, told when the view comes onto or leaves a window.
    void setOwningController(const std::shared_ptr<ViewController>& c) { controller_ = c; }
    void resizeSubviews(Size oldSize);
    void notifyMovedToWindow();
    void markTreeNeedsDisplay();

    Rect frame_{};
    Point boundsOrigin_{};
    bool hidden_ = false;
    double alpha_ = 1;
    long tag_ = 0;
    bool userInteractionEnabled_ = true;
    bool autoresizesSubviews_ = true;
    bool translatesAutoresizing_ = true;
    bool needsLayout_ = true;
    unsigned autoresizingMask_ = AutoresizingNone;
    std::string accessibilityLabel_;
    std::string outletName_;
    std::shared_ptr<Layer> layer_;
    View* superview_ = nullptr;
    std::weak_ptr<ViewController> controller_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
};

}  // namespace ui
