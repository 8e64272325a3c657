/*
 * Turns command line words into render options and loads the photo files they name. Parsing works
 * on a copy of the defaults and stops at the first bad argument, so a caller gets complete options
 * or an error text. Reading a photo goes from cheap checks on the path to the first two bytes, and
 * only then to the decoder, so that common mistakes get a short reason.
 */
#include "options.h"

#include <charconv>
#include <filesystem>
#include <fstream>

#include "platform/graphics/JpegCodec.h"

namespace {

// A whole number of at least `least`, written as digits alone.
std::optional<int> wholeNumber(const std::string& text, int least)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    // Each test matters: "12px" stops before the end, and a number too big for int leaves value at
    // 0, which --size would accept.
    if (text.empty() || failure != std::errc() || stop != end || value < least)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<RenderOptions> parseOptions(const std::vector<std::string>& arguments, const RenderOptions& defaults,
    std::string& error)
{
    RenderOptions options = defaults;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        if (flag.empty() || flag[0] != '-') {
            options.photos.push_back(flag);
            continue;
        }
        if (flag != "--size" && flag != "--cell" && flag != "--out" && flag != "--resources") {
            error = "unknown option " + flag;
            return std::nullopt;
        }
        if (i + 1 == arguments.size()) {
            error = flag + " needs a value";
            return std::nullopt;
        }
        // The value is consumed whatever it looks like, so "--out --size" writes to a file named
        // "--size".
        const std::string& value = arguments[++i];
        if (flag == "--size" || flag == "--cell") {
            const int least = flag == "--size" ? 0 : kSmallestCell;
            const std::optional<int> number = wholeNumber(value, least);
            if (!number) {
                const std::string range = std::to_string(least) + " or more";
                error = flag + " takes a whole number of pixels, " + range + ", not '" + value + "'";
                return std::nullopt;
            }
            (flag == "--size" ? options.size : options.cell) = *number;
        } else if (value.empty()) {
            error = flag + " needs a value";
            return std::nullopt;
        } else {
            (flag == "--out" ? options.out : options.resources) = value;
        }
    }
    return options;
}

std::shared_ptr<gfx::Image> readPhoto(const std::string& path, std::string& reason)
{
    // With an error code these calls return false instead of throwing; a path that cannot be
    // examined counts as not found.
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) {
        reason = "not found";
        return nullptr;
    }
    if (std::filesystem::is_directory(path, ignored)) {
        reason = "is a folder";
        return nullptr;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        reason = "cannot be opened";
        return nullptr;
    }
    // Zeroed so that a file shorter than two bytes fails the comparison below.
    char head[2] = {};
    file.read(head, sizeof head);
    if (static_cast<unsigned char>(head[0]) != 0xFF || static_cast<unsigned char>(head[1]) != 0xD8) {
        reason = "reads JPEG only";
        return nullptr;
    }
    return gfx::JpegCodec::decodeFile(path, &reason);
}
