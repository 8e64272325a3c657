/*
 * Parses without exceptions; malformed text gives none, while the text null gives a null value.
 */
#include "platform/foundation/Json.h"

namespace foundation {

std::optional<Json> parseJson(std::string_view text)
{
    Json value = Json::parse(text, nullptr, /* allow_exceptions */ false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

}
