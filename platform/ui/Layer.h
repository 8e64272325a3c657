#pragma once
#include <cairo.h>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Autoresizing.h"
#include "platform/ui/GraphicsTypes.h"
#include "platform/ui/Transition.h"

namespace ui {

class View;

// The visual attributes of a view (border, corners, masking, shadow) and the extra layers drawn
// between its background and its content, such as gradients. A view owns exactly one layer; a
// free-standing layer is a sublayer of some view's layer.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer() = default;
    virtual ~Layer() = default;

    // The frame of a sublayer in its superlayer's coordinates. A view's own layer reports the view's
    // bounds instead.
    Rect frame() const;
    void setFrame(Rect frame);
    Rect bounds() const;
    // How the layer follows its superlayer's size (or its view's, for a sublayer of a view's own
    // layer); a gradient that fills its view is flexible in width and height.
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }

    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color c);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m);
    double opacity() const { return opacity_; }
    void setOpacity(double o);
    bool isHidden() const { return hidden_; }
    void setHidden(bool h);
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> c);

    Color shadowColor() const { return shadowColor_; }
    void setShadowColor(Color c);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s);
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double r);
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double o);
    // The outline the shadow takes, in the layer's own coordinates; without one the shadow takes
    // the rounded bounds.
    const std::optional<Path>& shadowPath() const { return shadowPath_; }
    void setShadowPath(std::optional<Path> path);
    bool shouldRasterize() const { return shouldRasterize_; }
    void setShouldRasterize(bool r) { shouldRasterize_ = r; }

    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
    void removeFromSuperlayer();
    Layer* superlayer() const { return superlayer_; }

    // A fade transition: what the layer showed when the transition was added cross-fades into what
    // it shows now, over the transition's duration.
    void addAnimation(const Transition& transition);
    void removeAllAnimations();
    const std::optional<ActiveTransition>& activeTransition() const { return transition_; }
    void clearTransition() { transition_.reset(); }

    View* owningView() const { return view_; }

    // Draws what the layer itself shows inside its bounds (the gradient of a gradient layer).
    virtual void drawContents(cairo_t* cr) const;

    void setNeedsDisplay();

private:
    friend class View;
    void resizeSublayers(Size oldSize, Size newSize);

    View* view_ = nullptr;
    unsigned autoresizingMask_ = 0;
    Layer* superlayer_ = nullptr;
    Rect frame_{};
    Color borderColor_ = Color::black();
    double borderWidth_ = 0;
    double cornerRadius_ = 0;
    bool masksToBounds_ = false;
    double opacity_ = 1;
    bool hidden_ = false;
    std::optional<Color> backgroundColor_;
    Color shadowColor_ = Color::black();
    Size shadowOffset_{0, -3};
    double shadowRadius_ = 3;
    double shadowOpacity_ = 0;
    std::optional<Path> shadowPath_;
    bool shouldRasterize_ = false;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::optional<ActiveTransition> transition_;
};

}  // namespace ui
