#include "platform/graphics/Rect.h"

#include <algorithm>

namespace gfx {

double Rect::min_x() const
{
    return size.width < 0 ? origin.x + size.width : origin.x;
}

double Rect::min_y() const
{
    return size.height < 0 ? origin.y + size.height : origin.y;
}

bool Rect::contains(Point p) const
{
    return p.x >= min_x() && p.x < max_x() && p.y >= min_y() && p.y < max_y();
}

bool Rect::intersects(const Rect& other) const
{
    return !intersection(other).is_empty();
}

Rect Rect::intersection(const Rect& other) const
{
    double left = std::max(min_x(), other.min_x());
    double top = std::max(min_y(), other.min_y());
    double right = std::min(max_x(), other.max_x());
    double bottom = std::min(max_y(), other.max_y());
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

Rect Rect::united(const Rect& other) const
{
    if (is_empty())
        return other.standardized();
    if (other.is_empty())
        return standardized();
    double left = std::min(min_x(), other.min_x());
    double top = std::min(min_y(), other.min_y());
    double right = std::max(max_x(), other.max_x());
    double bottom = std::max(max_y(), other.max_y());
    return {left, top, right - left, bottom - top};
}

Rect Rect::inset_by(double dx, double dy) const
{
    Rect r = standardized();
    return {r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy};
}

Rect Rect::inset_by(const EdgeInsets& insets) const
{
    Rect r = standardized();
    return {r.origin.x + insets.left, r.origin.y + insets.top, r.size.width - insets.left - insets.right,
        r.size.height - insets.top - insets.bottom};
}

}
