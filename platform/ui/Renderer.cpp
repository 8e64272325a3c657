#include "platform/ui/Renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Animator.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace ui::renderer {

void setSource(cairo_t* cr, const Color& c, double alpha) {
    cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha() * alpha);
}

void roundedRectPath(cairo_t* cr, Rect r, double radius) {
    double x = r.minX(), y = r.minY(), w = r.width(), h = r.height();
    radius = std::min({radius, w / 2, h / 2});
    if (radius <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

namespace {

// A soft shadow of the layer's rounded shape: concentric fills whose alpha adds up to the shadow's
// opacity at the centre and fades over the radius.
void drawShadow(cairo_t* cr, const Layer& layer, Rect bounds) {
    if (layer.shadowOpacity() <= 0) return;
    Rect r = bounds.offsetBy(layer.shadowOffset().width, layer.shadowOffset().height);
    double radius = std::max(0.0, layer.shadowRadius());
    int steps = radius > 0 ? std::max(1, int(std::ceil(radius))) : 1;
    double each = layer.shadowOpacity() / steps;
    for (int i = 0; i < steps; ++i) {
        double grow = radius * (1 - double(i) / steps);
        roundedRectPath(cr, r.insetBy(-grow + radius / 2, -grow + radius / 2), layer.cornerRadius() + grow);
        setSource(cr, layer.shadowColor(), each);
        cairo_fill(cr);
    }
}

void drawBody(cairo_t* cr, const Layer& layer, Rect bounds, const std::optional<Color>& background) {
    drawShadow(cr, layer, bounds);
    cairo_save(cr);
    if (layer.masksToBounds()) {
        roundedRectPath(cr, bounds, layer.cornerRadius());
        cairo_clip(cr);
    }
    if (background && background->alpha() > 0) {
        roundedRectPath(cr, bounds, layer.cornerRadius());
        setSource(cr, *background);
        cairo_fill(cr);
    }
    layer.drawContents(cr);
    for (auto& sub : layer.sublayers()) renderLayer(cr, *sub);
}

void drawBorder(cairo_t* cr, const Layer& layer, Rect bounds) {
    if (layer.borderWidth() <= 0) return;
    double w = layer.borderWidth();
    roundedRectPath(cr, bounds.insetBy(w / 2, w / 2), std::max(0.0, layer.cornerRadius() - w / 2));
    setSource(cr, layer.borderColor());
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
}

}  // namespace

void renderLayer(cairo_t* cr, const Layer& layer) {
    if (layer.isHidden() || layer.opacity() <= 0) return;
    Rect f = layer.frame();
    cairo_save(cr);
    cairo_translate(cr, f.minX(), f.minY());
    bool group = layer.opacity() < 1;
    if (group) cairo_push_group(cr);
    Rect b(0, 0, f.width(), f.height());
    drawBody(cr, layer, b, layer.backgroundColor());
    cairo_restore(cr);  // the clip of drawBody
    drawBorder(cr, layer, b);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, layer.opacity());
    }
    cairo_restore(cr);
}

void renderView(cairo_t* cr, const View& view, bool isRoot) {
    const Layer& layer = *view.layer();
    if (view.isHidden() || layer.isHidden()) return;
    double alpha = view.presentationAlpha() * layer.opacity();
    if (alpha <= 0) return;
    Rect f = isRoot ? Rect(0, 0, view.frame().width(), view.frame().height()) : view.presentationFrame();
    Rect b = view.bounds();
    Rect local(b.origin.x, b.origin.y, f.width(), f.height());

    cairo_save(cr);
    cairo_translate(cr, f.minX() - b.origin.x, f.minY() - b.origin.y);
    const auto& transition = layer.activeTransition();
    double progress = 1;
    if (transition) {
        double elapsed = Animator::shared().now() - transition->startTime;
        double d = transition->transition.duration;
        progress = d <= 0 ? 1 : transition->transition.timingFunction.valueAt(elapsed / d);
    }
    bool group = alpha < 1 || (transition && progress < 1);
    if (group) cairo_push_group(cr);

    drawBody(cr, layer, local, view.presentationBackgroundColor());
    view.draw(cr);
    for (auto& sub : view.subviews()) renderView(cr, *sub);
    cairo_restore(cr);  // the clip of drawBody
    drawBorder(cr, layer, local);

    if (group) {
        cairo_pattern_t* now = cairo_pop_group(cr);
        if (transition && progress < 1) {
            // Cross-fade: the new picture under the old one fading out.
            cairo_push_group(cr);
            cairo_set_source(cr, now);
            cairo_paint(cr);
            if (transition->from) {
                cairo_save(cr);
                cairo_translate(cr, local.minX(), local.minY());
                cairo_scale(cr, 1 / transition->fromScale, 1 / transition->fromScale);
                cairo_set_source_surface(cr, transition->from.get(), 0, 0);
                cairo_paint_with_alpha(cr, 1 - progress);
                cairo_restore(cr);
            }
            cairo_pattern_destroy(now);
            now = cairo_pop_group(cr);
        }
        cairo_set_source(cr, now);
        cairo_paint_with_alpha(cr, alpha);
        cairo_pattern_destroy(now);
    }
    cairo_restore(cr);
}

}  // namespace ui::renderer
