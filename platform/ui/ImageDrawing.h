#pragma once
#include <cairo.h>
#include <memory>

#include "platform/ui/GraphicsTypes.h"

namespace ui {

// Images of the graphics layer on Cairo surfaces.
namespace imagedrawing {

// A premultiplied ARGB surface of the image's stored pixels (cached while the image lives).
std::shared_ptr<cairo_surface_t> surfaceForImage(const std::shared_ptr<const Image>& image);
// Draws the image, its orientation applied, scaled to fill the rectangle.
void drawImage(cairo_t* cr, const std::shared_ptr<const Image>& image, Rect rect, double alpha = 1);
// A new image (red, green, blue, alpha in bytes 0 to 3) from an ARGB surface; scale as given.
std::shared_ptr<Image> imageFromSurface(cairo_surface_t* surface, double scale = 1);

}  // namespace imagedrawing

std::shared_ptr<cairo_surface_t> adoptSurface(cairo_surface_t* surface);

}  // namespace ui
