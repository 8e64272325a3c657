#pragma once

#include "platform/graphics/EdgeInsets.h"
#include "platform/graphics/Point.h"
#include "platform/graphics/Size.h"

namespace gfx {

// An origin and a size. A negative width or height is allowed; the edge accessors standardise.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width < 0 ? -size.width : size.width; }
    double height() const { return size.height < 0 ? -size.height : size.height; }
    double min_x() const;
    double min_y() const;
    double max_x() const { return min_x() + width(); }
    double max_y() const { return min_y() + height(); }
    double mid_x() const { return min_x() + width() / 2; }
    double mid_y() const { return min_y() + height() / 2; }
    Point center() const { return {mid_x(), mid_y()}; }

    bool is_empty() const { return size.width == 0 || size.height == 0; }
    Rect standardized() const { return {min_x(), min_y(), width(), height()}; }
    bool contains(Point) const;
    bool intersects(const Rect&) const;
    // The common part; an empty rectangle at the origin when there is none.
    Rect intersection(const Rect&) const;
    Rect united(const Rect&) const;
    Rect offset_by(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    Rect inset_by(double dx, double dy) const;
    Rect inset_by(const EdgeInsets&) const;

    bool operator==(const Rect&) const = default;
};

}
