/*
 * Holds a width and height, unchecked.
 */
#pragma once

namespace gfx {

struct Size {
    double width = 0;
    double height = 0;

    /* Negative sides count too: -1 x 5 is empty. */
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const Size&) const = default;
};

}
