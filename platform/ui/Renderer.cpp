/*
 * Paints a tree of views and layers by walking it depth first, each level moving Cairo's origin to
 * its own coordinates. renderView handles views, with animated values and transitions, and hands
 * their plain sublayers to renderLayer; both share drawBody and drawBorder. drawBody leaves a
 * saved graphics state open, with the clip in it, so each caller can go on drawing inside the clip
 * and must restore once before the border. Anything partly transparent is first drawn into a group
 * and then painted as one picture, so overlapping parts don't show through each other.
 */
#include "platform/ui/Renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ui/Animator.h"
#include "platform/ui/ImageDrawing.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace ui::renderer {

void setSource(cairo_t* cr, const Color& c, double alpha)
{
    cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha() * alpha);
}

void roundedRectPath(cairo_t* cr, Rect r, double radius)
{
    double x = r.minX(), y = r.minY(), w = r.width(), h = r.height();
    // A radius over half the shorter side would make the corner arcs overlap, so it is cut: 30 on
    // a 100 × 40 rectangle becomes 20, which gives a pill.
    radius = std::min({radius, w / 2, h / 2});
    if (radius <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Without a new subpath, cairo_arc would draw a line from the current point to the first
    // corner.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void appendPath(cairo_t* cr, const Path& path)
{
    for (const auto& subpath : path.subpaths()) {
        if (subpath.points.empty())
            continue;
        cairo_move_to(cr, subpath.points.front().x, subpath.points.front().y);
        for (size_t i = 1; i < subpath.points.size(); ++i)
            cairo_line_to(cr, subpath.points[i].x, subpath.points[i].y);
        // Open subpaths stay open here, which matters when stroking; a fill closes them by itself.
        if (subpath.closed)
            cairo_close_path(cr);
    }
}

namespace {

// A box blur along one axis of an 8-bit mask, in place, over 2 * reach + 1 pixels: a straight edge
// becomes a ramp `reach` pixels either side of it, and a pixel further than `reach` from every
// filled one stays exactly 0.
void blurLines(unsigned char* data, int length, int lines, ptrdiff_t step, ptrdiff_t lineStep, int reach)
{
    const int width = 2 * reach + 1;
    // The line is copied first because the results overwrite pixels that later windows still have
    // to subtract.
    std::vector<int> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        unsigned char* p = data + l * lineStep;
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = p[i * step];
        // The sum starts with the pixels before `reach`; the loop below adds the one at `reach`
        // itself on its first turn.
        int sum = 0;
        for (int i = 0; i < std::min(reach, length); ++i)
            sum += line[size_t(i)];
        for (int i = 0; i < length; ++i) {
            if (i + reach < length)
                sum += line[size_t(i + reach)];
            if (i - reach - 1 >= 0)
                sum -= line[size_t(i - reach - 1)];
            p[i * step] = static_cast<unsigned char>(sum / width);
        }
    }
}

// A shadow of any outline: the outline, moved by the offset, filled into a mask at the target's
// resolution, blurred across and down over the shadow radius (the same fade, half inside and half
// outside the edge, that the rounded shadow gives) and painted through in the shadow colour.
void drawPathShadow(cairo_t* cr, const Layer& layer, const Path& path)
{
    if (path.isEmpty())
        return;
    cairo_save(cr);
    cairo_translate(cr, layer.shadowOffset().width, layer.shadowOffset().height);
    // The radius is measured as a vector through the current transform to get device pixels: a
    // radius of 8 at scale 2 gives 16, hence a reach of 8.
    double rx = std::max(0.0, layer.shadowRadius()), ry = 0;
    cairo_user_to_device_distance(cr, &rx, &ry);
    const int reach = int(std::lround(std::hypot(rx, ry) / 2));
    Rect box = path.boundingBox();
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    // All four corners are transformed, since under a rotation any of them can be the outermost.
    for (Point p : {Point{box.minX(), box.minY()}, Point{box.maxX(), box.minY()}, Point{box.minX(), box.maxY()},
             Point{box.maxX(), box.maxY()}}) {
        cairo_user_to_device(cr, &p.x, &p.y);
        left = std::min(left, p.x), top = std::min(top, p.y), right = std::max(right, p.x),
        bottom = std::max(bottom, p.y);
    }
    // The mask is larger than the outline by the reach on each side, to leave room for the blur to
    // spread.
    const int x0 = int(std::floor(left)) - reach, y0 = int(std::floor(top)) - reach;
    const int w = int(std::ceil(right)) + reach - x0, h = int(std::ceil(bottom)) + reach - y0;
    auto mask = adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(w, 1), std::max(h, 1)));
    // The same transform as the target's, shifted so that device pixel (x0, y0) falls on the
    // mask's first pixel.
    cairo_matrix_t toMask;
    cairo_get_matrix(cr, &toMask);
    toMask.x0 -= x0, toMask.y0 -= y0;
    cairo_t* m = cairo_create(mask.get());
    cairo_set_matrix(m, &toMask);
    appendPath(m, path);
    cairo_fill(m);
    cairo_destroy(m);
    // Cairo needs a flush before its pixels are touched directly and a dirty mark afterwards, or
    // it may work with stale data.
    cairo_surface_flush(mask.get());
    unsigned char* data = cairo_image_surface_get_data(mask.get());
    const int stride = cairo_image_surface_get_stride(mask.get());
    blurLines(data, w, h, 1, stride, reach);
    // The second pass runs down the columns by swapping the two steps: the next pixel is one
    // stride away and the next line one byte.
    blurLines(data, h, w, stride, 1, reach);
    cairo_surface_mark_dirty(mask.get());
    // The mask is in device pixels; groups share the target's device space.
    cairo_identity_matrix(cr);
    setSource(cr, layer.shadowColor(), layer.shadowOpacity());
    cairo_mask_surface(cr, mask.get(), x0, y0);
    cairo_restore(cr);
}

// A soft shadow of the layer's rounded shape: concentric fills whose alpha adds up to the shadow's
// opacity at the centre and fades over the radius.
void drawShadow(cairo_t* cr, const Layer& layer, Rect bounds)
{
    if (layer.shadowOpacity() <= 0)
        return;
    if (const auto& path = layer.shadowPath()) {
        drawPathShadow(cr, layer, *path);
        return;
    }
    Rect r = bounds.offsetBy(layer.shadowOffset().width, layer.shadowOffset().height);
    double radius = std::max(0.0, layer.shadowRadius());
    int steps = radius > 0 ? std::max(1, int(std::ceil(radius))) : 1;
    double each = layer.shadowOpacity() / steps;
    for (int i = 0; i < steps; ++i) {
        // The fills go from the largest to the smallest. For a radius of 4 there are four,
        // reaching 2, 1 and 0 points outside the edge and then 1 point inside it, each with a
        // quarter of the opacity.
        double grow = radius * (1 - double(i) / steps);
        roundedRectPath(cr, r.insetBy(-grow + radius / 2, -grow + radius / 2), layer.cornerRadius() + grow);
        setSource(cr, layer.shadowColor(), each);
        cairo_fill(cr);
    }
}

// Returns with one cairo_save still open, which the caller must restore. The shadow comes before
// that save, so masking to the bounds doesn't cut it off.
void drawBody(cairo_t* cr, const Layer& layer, Rect bounds, const std::optional<Color>& background)
{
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
    for (auto& sub : layer.sublayers())
        renderLayer(cr, *sub);
}

void drawBorder(cairo_t* cr, const Layer& layer, Rect bounds)
{
    if (layer.borderWidth() <= 0)
        return;
    double w = layer.borderWidth();
    // Cairo centres a stroke on its path, so the path moves in by half the width to keep the
    // border inside the bounds. The radius shrinks to match: a border of 2 on a corner of 10
    // follows a radius of 9, and its outer edge keeps the 10.
    roundedRectPath(cr, bounds.insetBy(w / 2, w / 2), std::max(0.0, layer.cornerRadius() - w / 2));
    setSource(cr, layer.borderColor());
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
}

}  // namespace

void renderLayer(cairo_t* cr, const Layer& layer)
{
    if (layer.isHidden() || layer.opacity() <= 0)
        return;
    Rect f = layer.frame();
    cairo_save(cr);
    cairo_translate(cr, f.minX(), f.minY());
    bool group = layer.opacity() < 1;
    if (group)
        cairo_push_group(cr);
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

void renderView(cairo_t* cr, const View& view, bool isRoot)
{
    const Layer& layer = *view.layer();
    if (view.isHidden() || layer.isHidden())
        return;
    double alpha = view.presentationAlpha() * layer.opacity();
    if (alpha <= 0)
        return;
    // The root is drawn at the origin wherever its frame lies; other views use their frame as it
    // stands in a running animation.
    Rect f = isRoot ? Rect(0, 0, view.frame().width(), view.frame().height()) : view.presentationFrame();
    Rect b = view.bounds();
    // The animated size at the bounds' origin, so the background and border stay in place when the
    // content is scrolled.
    Rect local(b.origin.x, b.origin.y, f.width(), f.height());

    cairo_save(cr);
    // Subtracting the bounds' origin is what scrolls the content: with the frame at y 100 and a
    // bounds origin of 30, the shift is 70 and content at y 30 lands at 100.
    cairo_translate(cr, f.minX() - b.origin.x, f.minY() - b.origin.y);
    const auto& transition = layer.activeTransition();
    double progress = 1;
    if (transition) {
        double elapsed = Animator::shared().now() - transition->startTime;
        double d = transition->transition.duration;
        progress = d <= 0 ? 1 : transition->transition.timingFunction.valueAt(elapsed / d);
    }
    // A running transition needs the new picture on its own to blend it, even when the view is
    // fully opaque.
    bool group = alpha < 1 || (transition && progress < 1);
    if (group)
        cairo_push_group(cr);

    drawBody(cr, layer, local, view.presentationBackgroundColor());
    view.draw(cr);
    for (auto& sub : view.subviews())
        renderView(cr, *sub);
    cairo_restore(cr);  // the clip of drawBody
    drawBorder(cr, layer, local);

    if (group) {
        // The popped pattern belongs to this function and must be destroyed, here and again after
        // the cross-fade replaces it.
        cairo_pattern_t* now = cairo_pop_group(cr);
        if (transition && progress < 1) {
            // Cross-fade: the new picture under the old one fading out.
            cairo_push_group(cr);
            cairo_set_source(cr, now);
            cairo_paint(cr);
            if (transition->from) {
                cairo_save(cr);
                cairo_translate(cr, local.minX(), local.minY());
                // The old picture is in pixels, fromScale of them to a point, so it is scaled back
                // down to the view's size.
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
