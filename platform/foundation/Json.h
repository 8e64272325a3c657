#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

namespace foundation {

// JSON values and dictionaries (objects) throughout the platform layer.
using Json = nlohmann::json;

// Deeper nesting than this is refused: writing and walking values recurse once per level.
constexpr size_t maxJsonDepth = 256;

// How deeply arrays and objects nest in text (brackets inside strings do not count); counting
// stops once it passes limit.
size_t jsonNestingDepth(std::string_view text, size_t limit = maxJsonDepth);

// None for text that is not one well-formed JSON value or that nests deeper than maxDepth.
std::optional<Json> parseJson(std::string_view text, size_t maxDepth = maxJsonDepth);

}
