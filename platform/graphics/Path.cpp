/*
 * Collects polygons as a list of subpaths, each a run of points with a closed flag. Lines extend
 * the last subpath while it is open, whereas the rectangle calls append whole closed ones. The
 * bounding box is worked out afresh from the points on each call.
 */
#include "platform/graphics/Path.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace gfx {

void Path::moveTo(Point p) { subpaths_.push_back({{p}, false}); }

void Path::lineTo(Point p)
{
    // A closed subpath takes no more points, so a line after close() opens a new one that begins
    // at p itself.
    if (subpaths_.empty() || subpaths_.back().closed)
        subpaths_.push_back({{}, false});
    subpaths_.back().points.push_back(p);
}

void Path::close()
{
    if (!subpaths_.empty())
        subpaths_.back().closed = true;
}

void Path::addRect(const Rect& r)
{
    Rect s = r.standardized();
    subpaths_.push_back(
        {{{s.minX(), s.minY()}, {s.maxX(), s.minY()}, {s.maxX(), s.maxY()}, {s.minX(), s.maxY()}}, true});
}

void Path::addRoundedRect(const Rect& r, double radius)
{
    Rect s = r.standardized();
    radius = std::min({radius, s.width() / 2, s.height() / 2});
    if (radius <= 0) {
        addRect(s);
        return;
    }
    // The chord of a step spans at most this angle, so it strays at most 1/64 from the arc.
    constexpr double tolerance = 1.0 / 64;
    // A chord spanning angle t strays radius * (1 - cos(t / 2)) from its arc, solved here for t.
    // Radius 8 gives about 0.125, hence 13 steps a corner. The clamp keeps acos defined for radii
    // under 1/128.
    double most = 2 * std::acos(std::max(-1.0, 1 - tolerance / radius));
    int steps = std::max(1, int(std::ceil(M_PI / 2 / most)));
    // Clockwise on a screen whose y grows downwards, from the top right corner, as Cairo's arcs go.
    const Point centres[] = {{s.maxX() - radius, s.minY() + radius}, {s.maxX() - radius, s.maxY() - radius},
        {s.minX() + radius, s.maxY() - radius}, {s.minX() + radius, s.minY() + radius}};
    Subpath subpath{{}, true};
    for (int corner = 0; corner < 4; ++corner) {
        double start = -M_PI / 2 + corner * M_PI / 2;
        for (int i = 0; i <= steps; ++i) {
            double angle = start + M_PI / 2 * i / steps;
            subpath.points.push_back(
                {centres[corner].x + radius * std::cos(angle), centres[corner].y + radius * std::sin(angle)});
        }
    }
    subpaths_.push_back(std::move(subpath));
}

Rect Path::boundingBox() const
{
    // Seeding from the first point keeps (0, 0) from stretching the box; a path without points
    // gives an empty rectangle at the origin.
    bool first = true;
    double left = 0, top = 0, right = 0, bottom = 0;
    for (auto& subpath : subpaths_) {
        for (auto& p : subpath.points) {
            if (first) {
                left = right = p.x;
                top = bottom = p.y;
                first = false;
            }
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    }
    return {left, top, right - left, bottom - top};
}

}
