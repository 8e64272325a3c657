/*
 * Does the geometry of rectangles whose width or height may be negative. Everything goes through
 * the edge accessors or standardized(), so results do not depend on the corner a rectangle was
 * drawn from.
 */
#include "platform/graphics/Rect.h"

#include <algorithm>

namespace gfx {

// With origin 10 and width -4 the left edge is 6, and maxX() gives 10.
double Rect::minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }

double Rect::minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }

// The right and bottom edges are outside, so a point on an edge shared by two neighbours belongs
// to one of them.
bool Rect::contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }

bool Rect::intersects(const Rect& other) const { return !intersection(other).isEmpty(); }

Rect Rect::intersection(const Rect& other) const
{
    double left = std::max(minX(), other.minX());
    double top = std::max(minY(), other.minY());
    double right = std::min(maxX(), other.maxX());
    double bottom = std::min(maxY(), other.maxY());
    // Rectangles that merely touch have no common part, and so do not intersect either.
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

Rect Rect::united(const Rect& other) const
{
    // An empty rectangle adds nothing, wherever its origin lies.
    if (isEmpty())
        return other.standardized();
    if (other.isEmpty())
        return standardized();
    double left = std::min(minX(), other.minX());
    double top = std::min(minY(), other.minY());
    double right = std::max(maxX(), other.maxX());
    double bottom = std::max(maxY(), other.maxY());
    return {left, top, right - left, bottom - top};
}

Rect Rect::insetBy(double dx, double dy) const
{
    // Standardised first so that positive amounts move the edges inwards for negative sizes too;
    // negative amounts grow the rectangle.
    Rect r = standardized();
    return {r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy};
}

Rect Rect::insetBy(const EdgeInsets& insets) const
{
    Rect r = standardized();
    return {r.origin.x + insets.left, r.origin.y + insets.top, r.size.width - insets.left - insets.right,
        r.size.height - insets.top - insets.bottom};
}

}
