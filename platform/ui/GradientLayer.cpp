/*
 * Paints a linear gradient inside the layer's rounded outline. The setters store their value and
 * ask for a redraw, and drawContents builds the Cairo pattern afresh from the colours, locations
 * and unit points scaled to the bounds.
 */
#include "platform/ui/GradientLayer.h"

#include "platform/ui/Renderer.h"

namespace ui {

void GradientLayer::setColors(std::vector<Color> colors)
{
    colors_ = std::move(colors);
    setNeedsDisplay();
}
void GradientLayer::setLocations(std::vector<double> locations)
{
    locations_ = std::move(locations);
    setNeedsDisplay();
}
void GradientLayer::setStartPoint(Point p)
{
    start_ = p;
    setNeedsDisplay();
}
void GradientLayer::setEndPoint(Point p)
{
    end_ = p;
    setNeedsDisplay();
}

void GradientLayer::drawContents(cairo_t* cr) const
{
    if (colors_.empty())
        return;
    Rect b = bounds();
    cairo_pattern_t* pattern = cairo_pattern_create_linear(b.minX() + start_.x * b.width(),
        b.minY() + start_.y * b.height(), b.minX() + end_.x * b.width(), b.minY() + end_.y * b.height());
    size_t n = colors_.size();
    for (size_t i = 0; i < n; ++i) {
        // A colour without its own location is spaced evenly by index: three colours and no
        // locations give 0, 0.5 and 1. A single colour sits at 0, which avoids dividing by zero.
        double at = i < locations_.size() ? locations_[i] : (n == 1 ? 0 : double(i) / double(n - 1));
        const Color& c = colors_[i];
        cairo_pattern_add_color_stop_rgba(pattern, at, c.red(), c.green(), c.blue(), c.alpha());
    }
    cairo_save(cr);
    renderer::roundedRectPath(cr, b, cornerRadius());
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
}

}  // namespace ui
