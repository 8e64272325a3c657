// One edit in the editor's history: what kind it is, whether undo must reverse it geometrically,
// and its contents (the look, then what the kind records).
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "platform/graphics/Rect.h"

class HistoryAction {
public:
    enum Type : int64_t { Adjustments = 0, Look = 1, Crop = 2, Rotation = 3 };
    using Value = std::variant<int64_t, float, gfx::Rect>;

    std::vector<Value> settings;
    int64_t actionType = Adjustments;
    bool needsToRevert = false;
};
