/*
 * A width and a height, empty when either is zero or negative.
 */
#pragma once

namespace gfx {

struct Size {
    double width = 0;
    double height = 0;

    bool is_empty() const { return width <= 0 || height <= 0; }
    bool operator==(const Size&) const = default;
};

}
