#pragma once
#include <compare>

namespace ui {

// A row in a section of a table.
struct IndexPath {
    long section = 0;
    long row = 0;

    static IndexPath indexPathForRow(long row, long section) { return {section, row}; }
    auto operator<=>(const IndexPath&) const = default;
};

}  // namespace ui
