#pragma once

namespace gfx {

// Distances inward from each side of a rectangle, in a top-left-origin space (as views lay out).
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    bool operator==(const EdgeInsets&) const = default;
};

}
