#pragma once

#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"

#include <vector>

namespace gfx {

// Closed polygons built from straight lines, in user-space coordinates; curves are flattened.
class Path {
public:
    struct Subpath {
        std::vector<Point> points;
        bool closed = false;
    };

    void moveTo(Point);
    void lineTo(Point);
    void close();
    // A closed four-sided subpath.
    void addRect(const Rect&);
    // A closed rectangle with corners of the given radius (at most half the shorter side), each
    // corner flattened into lines that stay within 1/64 of a unit of the true arc.
    void addRoundedRect(const Rect&, double radius);

    bool isEmpty() const { return subpaths_.empty(); }
    const std::vector<Subpath>& subpaths() const { return subpaths_; }
    Rect boundingBox() const;

private:
    std::vector<Subpath> subpaths_;
};

}
