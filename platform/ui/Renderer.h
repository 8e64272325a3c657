#pragma once
#include <cairo.h>

#include "platform/ui/GraphicsTypes.h"

namespace ui {

class Layer;
class View;

// Draws a view tree with Cairo: for each view its shadow, background, sublayers, own content,
// subviews and border, in that order, with its opacity, clipping and running transitions.
namespace renderer {

void renderView(cairo_t* cr, const View& view, bool isRoot = false);
void renderLayer(cairo_t* cr, const Layer& layer);
void roundedRectPath(cairo_t* cr, Rect rect, double radius);
// Adds the path's subpaths to Cairo's current path.
void appendPath(cairo_t* cr, const Path& path);
void setSource(cairo_t* cr, const Color& color, double alpha = 1);

}  // namespace renderer
}  // namespace ui
