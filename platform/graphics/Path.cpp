#include "platform/graphics/Path.h"

#include <algorithm>

namespace gfx {

void Path::moveTo(Point p)
{
    subpaths_.push_back({{p}, false});
}

void Path::lineTo(Point p)
{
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
    subpaths_.push_back({{{s.minX(), s.minY()}, {s.maxX(), s.minY()}, {s.maxX(), s.maxY()}, {s.minX(), s.maxY()}}, true});
}

Rect Path::boundingBox() const
{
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
