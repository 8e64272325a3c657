#include "platform/graphics/Path.h"

#include <algorithm>

namespace gfx {

void Path::move_to(Point p)
{
    m_subpaths.push_back({{p}, false});
}

void Path::line_to(Point p)
{
    if (m_subpaths.empty() || m_subpaths.back().closed)
        m_subpaths.push_back({{}, false});
    m_subpaths.back().points.push_back(p);
}

void Path::close()
{
    if (!m_subpaths.empty())
        m_subpaths.back().closed = true;
}

void Path::add_rect(const Rect& r)
{
    Rect s = r.standardized();
    m_subpaths.push_back({{{s.min_x(), s.min_y()}, {s.max_x(), s.min_y()}, {s.max_x(), s.max_y()}, {s.min_x(), s.max_y()}}, true});
}

Rect Path::bounding_box() const
{
    bool first = true;
    double left = 0, top = 0, right = 0, bottom = 0;
    for (auto& subpath : m_subpaths) {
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
