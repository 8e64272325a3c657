#pragma once

#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"
#include "platform/graphics/Size.h"

namespace gfx {

// A 2-D affine map: x' = a x + c y + tx, y' = b x + d y + ty.
// translated/scaled/rotated put the new step *before* this transform (the step acts on the point
// first), as a drawing context's current transform grows; concatenated(t) applies this, then t.
class AffineTransform {
public:
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    constexpr AffineTransform() = default;
    constexpr AffineTransform(double a_, double b_, double c_, double d_, double tx_, double ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_)
    {
    }

    static constexpr AffineTransform identity() { return {}; }
    static constexpr AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static constexpr AffineTransform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Quarter turns (any multiple of pi/2) get exact sines and cosines, so turned pixels land on
    // whole pixel positions.
    static AffineTransform rotation(double radians);

    AffineTransform translated(double x, double y) const { return translation(x, y).concatenated(*this); }
    AffineTransform scaled(double sx, double sy) const { return scaling(sx, sy).concatenated(*this); }
    AffineTransform rotated(double radians) const { return rotation(radians).concatenated(*this); }
    AffineTransform concatenated(const AffineTransform& then) const;
    // The inverse; a singular transform comes back unchanged.
    AffineTransform inverted() const;
    bool isInvertible() const { return a * d - b * c != 0; }
    bool isIdentity() const { return *this == identity(); }

    Point map(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size map(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // The bounding box of the mapped rectangle.
    Rect map(const Rect&) const;

    bool operator==(const AffineTransform&) const = default;
};

}
