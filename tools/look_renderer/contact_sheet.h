// The contact sheet: one row per photo (its name and size above, each look's label below), one
// column per look, drawn with Cairo and its text with Pango.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"

struct SheetRow {
    std::string title;
    std::vector<std::shared_ptr<gfx::Image>> tiles;  // each `cell` pixels wide
    std::vector<std::string> labels;
};

// Null when there are no rows or the surface cannot be made.
std::shared_ptr<gfx::Image> drawContactSheet(const std::vector<SheetRow>& rows, int cell);
