#pragma once

#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"

#include <vector>

namespace gfx {

// Closed polygons built from straight lines, in user-space coordinates.
class Path {
public:
    struct Subpath {
        std::vector<Point> points;
        bool closed = false;
    };

    void move_to(Point);
    void line_to(Point);
    void close();
    // A closed four-sided subpath.
    void add_rect(const Rect&);

    bool is_empty() const { return m_subpaths.empty(); }
    const std::vector<Subpath>& subpaths() const { return m_subpaths; }
    Rect bounding_box() const;

private:
    std::vector<Subpath> m_subpaths;
};

}
