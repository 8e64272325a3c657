#include "app/SettingsPopoverArtwork.h"

#include <cairo.h>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/ui/ImageDrawing.h"
#include "platform/ui/Renderer.h"

namespace app {

namespace {

const ui::Color panelColour = ui::Color::rgb(28 / 255.0, 28 / 255.0, 30 / 255.0);

constexpr double kPanelSide = 2 * kSettingsPopoverCapInset + 2;  // the caps and a stretchable middle
constexpr double kArrowBase = 29, kArrowDepth = 34;

// A surface of the given size in points at the scale, its drawing space in points.
struct Canvas {
    std::shared_ptr<cairo_surface_t> surface;
    cairo_t* cr;

    Canvas(double width, double height, double scale)
        : surface(ui::adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
              static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(height * scale))))),
          cr(cairo_create(surface.get()))
    {
        cairo_scale(cr, scale, scale);
    }
    std::shared_ptr<const ui::Image> finish(double scale)
    {
        cairo_destroy(cr);
        cairo_surface_flush(surface.get());
        return ui::imagedrawing::imageFromSurface(surface.get(), scale);
    }
};

std::shared_ptr<const ui::Image> drawPanel(double scale)
{
    Canvas c(kPanelSide, kPanelSide, scale);
    ui::renderer::roundedRectPath(c.cr, ui::Rect(0, 0, kPanelSide, kPanelSide), kSettingsPopoverCornerRadius);
    ui::renderer::setSource(c.cr, panelColour);
    cairo_fill(c.cr);
    return c.finish(scale);
}

// An arrow laid out as if it pointed down: u across its base, v from the panel's side towards the
// tip. Its first `overlap` points lie over the panel and are filled across the whole base, which
// squares off the panel's corner where the arrow sits at the end of an edge.
std::shared_ptr<const ui::Image> drawArrow(ArrowEdge edge, double scale)
{
    bool across = edge == ArrowEdge::Top || edge == ArrowEdge::Bottom;
    Canvas c(across ? kArrowBase : kArrowDepth, across ? kArrowDepth : kArrowBase, scale);
    // The upward arrow's background starts 6 points into it, the others' 2.
    double overlap = edge == ArrowEdge::Top ? 6 : 2;
    auto to = [&](double u, double v) {
        switch (edge) {
        case ArrowEdge::Top: return ui::Point{u, kArrowDepth - v};
        case ArrowEdge::Bottom: return ui::Point{u, v};
        case ArrowEdge::Left: return ui::Point{kArrowDepth - v, u};
        case ArrowEdge::Right: return ui::Point{v, u};
        }
        return ui::Point{u, v};
    };
    const double shape[][2] = {{0, 0}, {kArrowBase, 0}, {kArrowBase, overlap}, {kArrowBase / 2, kArrowDepth - 0.5},
        {0, overlap}};
    for (const auto& p : shape) {
        ui::Point q = to(p[0], p[1]);
        cairo_line_to(c.cr, q.x, q.y);
    }
    cairo_close_path(c.cr);
    ui::renderer::setSource(c.cr, panelColour);
    cairo_fill(c.cr);
    return c.finish(scale);
}

}  // namespace

std::shared_ptr<const SettingsPopoverArtwork> settingsPopoverArtwork(double scale)
{
    static std::mutex lock;
    static std::map<double, std::shared_ptr<const SettingsPopoverArtwork>> drawn;
    if (!(scale > 0))
        scale = 1;
    std::lock_guard hold(lock);
    auto& entry = drawn[scale];
    if (!entry) {
        auto art = std::make_shared<SettingsPopoverArtwork>();
        art->background = drawPanel(scale);
        for (ArrowEdge e : {ArrowEdge::Top, ArrowEdge::Left, ArrowEdge::Bottom, ArrowEdge::Right})
            art->arrows[static_cast<int>(e)] = drawArrow(e, scale);
        entry = art;
    }
    return entry;
}

}  // namespace app
