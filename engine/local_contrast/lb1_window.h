// The full-resolution window from which the local-contrast method recomputes one detail
// coefficient, shared by its two remapping routes.
#pragma once

#include <algorithm>
#include <cstdint>

struct lb1_window {
    int32_t row0, row1, col0, col1;  // full-resolution rows and columns, end exclusive

    int32_t width() const { return col1 - col0; }
    int32_t height() const { return row1 - row0; }
};

// The window of coefficient (r, c) of level k: B * (floor(r/2) - 1) .. B * (floor(r/2) + r%2 + 1)
// with B = 2^(k+1), clipped to the image; likewise for columns.
[[gnu::always_inline]] inline lb1_window coefficient_window(int32_t r, int32_t c, int32_t level, int32_t fullWidth,
    int32_t fullHeight)
{
    const int64_t block = int64_t(2) << level;
    auto span = [block](int32_t i, int32_t size, int32_t& first, int32_t& end) {
        first = static_cast<int32_t>(std::max<int64_t>(block * (i / 2 - 1), 0));
        end = static_cast<int32_t>(std::min<int64_t>(block * (i / 2 + i % 2 + 1), size));
    };
    lb1_window w{};
    span(r, fullHeight, w.row0, w.row1);
    span(c, fullWidth, w.col0, w.col1);
    return w;
}
