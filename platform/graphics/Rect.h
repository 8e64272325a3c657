/*
 * Defines the rectangle as a raw origin and size, with accessors that read it in standard form.
 * The x() and y() calls return the origin as stored, whereas width(), height() and the edges allow
 * for negative sizes.
 */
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
    double minX() const;
    double minY() const;
    double maxX() const { return minX() + width(); }
    double maxY() const { return minY() + height(); }
    double midX() const { return minX() + width() / 2; }
    double midY() const { return minY() + height() / 2; }
    Point center() const { return {midX(), midY()}; }

    // A negative size is not empty here; Size::is_empty() counts it as empty.
    bool isEmpty() const { return size.width == 0 || size.height == 0; }
    Rect standardized() const { return {minX(), minY(), width(), height()}; }
    bool contains(Point) const;
    bool intersects(const Rect&) const;
    // The common part; an empty rectangle at the origin when there is none.
    Rect intersection(const Rect&) const;
    Rect united(const Rect&) const;
    // Keeps the sign of the size, unlike the insets, which return a rectangle built from the
    // standard form.
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    Rect insetBy(double dx, double dy) const;
    Rect insetBy(const EdgeInsets&) const;

    // Compares the stored fields, so a rectangle with a negative size differs from its
    // standardised form although both cover the same area.
    bool operator==(const Rect&) const = default;
};

}
