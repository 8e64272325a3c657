#include "platform/foundation/Json.h"

namespace foundation {

size_t jsonNestingDepth(std::string_view text, size_t limit)
{
    size_t depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest && (deepest = depth) > limit)
                break;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

std::optional<Json> parseJson(std::string_view text, size_t maxDepth)
{
    if (jsonNestingDepth(text, maxDepth) > maxDepth)
        return std::nullopt;
    Json value = Json::parse(text, nullptr, /* allow_exceptions */ false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

}
