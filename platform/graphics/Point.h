#pragma once

namespace gfx {

// A position in a drawing's user space, in points.
struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

}
