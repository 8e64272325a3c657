/*
 * Computes products, inverses and bounding boxes of affine maps, treating a point as a row vector,
 * so concatenated() multiplies this matrix by the later one on its right.
 */
#include "platform/graphics/AffineTransform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gfx {

AffineTransform AffineTransform::rotation(double radians)
{
    double quarters = radians / (std::numbers::pi / 2);
    double nearest = std::round(quarters);
    double sine, cosine;
    if (std::abs(quarters - nearest) < 1e-12) {
        static constexpr double quarterSines[4] = {0, 1, 0, -1};
        // Reducing before the cast keeps the int small. For -pi/2, nearest is -1 and k becomes 3:
        // sine -1, cosine quarterSines[0] = 0.
        int k = static_cast<int>(std::fmod(nearest, 4.0));
        if (k < 0)
            k += 4;
        sine = quarterSines[k];
        cosine = quarterSines[(k + 1) % 4];
    } else {
        sine = std::sin(radians);
        cosine = std::cos(radians);
    }
    return {cosine, sine, -sine, cosine, 0, 0};
}

AffineTransform AffineTransform::concatenated(const AffineTransform& t) const
{
    return {a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c, c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx,
        tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::inverted() const
{
    double det = a * d - b * c;
    if (det == 0)
        return *this;
    // Undoes the linear part and carries the offset back through it: scale 2 with tx 6 gives scale
    // 0.5 with tx -3.
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Rect AffineTransform::map(const Rect& r) const
{
    Rect s = r.standardized();
    // All four corners count, since a turn or skew can make any of them the extreme one.
    Point corners[4] = {map(Point{s.minX(), s.minY()}), map(Point{s.maxX(), s.minY()}), map(Point{s.minX(), s.maxY()}),
        map(Point{s.maxX(), s.maxY()})};
    double left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
    for (auto& p : corners) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return {left, top, right - left, bottom - top};
}

}
