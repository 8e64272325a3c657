/*
 * Turns a photo's relative path into a library URL and back. Building percent-encodes the path
 * into the id parameter; reading takes id out, decodes it and returns it only if it names a file
 * at most one folder deep.
 */
#include "platform/photos/AssetURL.h"

#include <string_view>
#include <vector>

namespace photos {

namespace {

constexpr std::string_view scheme = "assets-library";
constexpr std::string_view host = "asset";

// The raw value of one query parameter; none when absent or given twice.
std::optional<std::string> queryValue(const std::string& query, std::string_view name)
{
    std::optional<std::string> found;
    size_t start = 0;
    // For id=a&ext=JPG start goes 0, 5, 13 and the loop ends, as 13 is past the size of 12.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string_view pair(query.data() + start, end - start);
        // The equals sign must follow the name directly, so idx=1 is not taken for id; the size
        // test keeps that index in range.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
            if (found)
                return std::nullopt;
            found = std::string(pair.substr(name.size() + 1));
        }
        start = end + 1;
    }
    return found;
}

bool isSafeName(std::string_view part)
{
    if (part.empty() || part == "." || part == "..")
        return false;
    for (char c : part)
        if (c == '/' || c == '\0')
            return false;
    return true;
}

}

foundation::Url assetURLFor(const PhotoFile& file)
{
    std::string ext = urlExtension(file.type);
    std::string text = std::string(scheme) + "://" + std::string(host) + "/asset." + ext +
        "?id=" + foundation::Url::percentEncode(file.relativePath) + "&ext=" + ext;
    return *foundation::Url::parse(text);
}

std::optional<std::string> relativePathForAssetURL(const foundation::Url& url)
{
    if (url.scheme() != scheme || url.host() != host)
        return std::nullopt;
    std::optional<std::string> id = queryValue(url.query(), "id");
    if (!id)
        return std::nullopt;
    // Decoded before it is split, so that an encoded slash (%2F) or dot is judged as the character
    // it stands for.
    std::optional<std::string> path = foundation::Url::percentDecode(*id);
    if (!path || path->empty())
        return std::nullopt;
    std::vector<std::string_view> parts;
    std::string_view rest(*path);
    while (true) {
        size_t slash = rest.find('/');
        parts.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    // Trip/a.jpg gives two parts and passes; Trip/x/a.jpg gives three and is refused. /a.jpg
    // starts with an empty part, which isSafeName refuses.
    if (parts.size() > 2)
        return std::nullopt;
    for (std::string_view part : parts)
        if (!isSafeName(part))
            return std::nullopt;
    // Hidden files are the library's own scratch files, never photos.
    for (std::string_view part : parts)
        if (part[0] == '.')
            return std::nullopt;
    return path;
}

}
