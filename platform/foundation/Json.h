#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace foundation {

// JSON values and dictionaries (objects) throughout the platform layer.
using Json = nlohmann::json;

// None for text that is not one well-formed JSON value.
std::optional<Json> parseJson(std::string_view text);

}
