/*
 * Splits a URL by cutting pieces off a shrinking view of the text, and encodes and decodes percent
 * escapes. parse() first rejects unusable characters and a malformed scheme, then takes the
 * fragment, the query and the authority in turn; what is left is the path. The path is kept as
 * written, and path() and pathComponents() decode it on demand.
 */
#include "platform/foundation/Url.h"

#include <cctype>

namespace foundation {

namespace {

bool isUrlCharacter(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7f)
        return false;
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}': return false;
    default: return true;
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}

std::optional<Url> Url::parse(std::string_view text)
{
    for (unsigned char c : text) {
        if (!isUrlCharacter(c))
            return std::nullopt;
    }
    size_t colon = text.find(':');
    // The tests run in this order so that text[0] is read only when something stands before the
    // colon.
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    for (size_t i = 1; i < colon; ++i) {
        char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }

    Url url;
    url.text_ = std::string(text);
    for (size_t i = 0; i < colon; ++i)
        url.scheme_ += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));

    // The fragment starts at the first '#' (and may hold '?', '&' and more '#'); the query at the
    // first '?' before it.
    std::string_view rest = text.substr(colon + 1);
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment_ = std::string(rest.substr(hash + 1));
        url.hasFragment_ = true;
        rest = rest.substr(0, hash);
    }
    if (size_t question = rest.find('?'); question != std::string_view::npos) {
        url.query_ = std::string(rest.substr(question + 1));
        url.hasQuery_ = true;
        rest = rest.substr(0, question);
    }
    // Without "//" there is no authority: in "mailto:a@b" all of "a@b" is the path and the host
    // stays empty.
    if (rest.starts_with("//")) {
        rest = rest.substr(2);
        size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
        // User information is dropped from the host, up to the last '@'; it remains in text_.
        if (size_t at = authority.rfind('@'); at != std::string_view::npos)
            authority = authority.substr(at + 1);
        // A port is digits after the last ':' outside an IPv6 literal.
        size_t portColon = authority.rfind(':');
        // In "[::1]:80" no ']' follows the last colon, so 80 is the port; in "[::1]" one does, so
        // the colon belongs to the address.
        if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
            std::string_view digits = authority.substr(portColon + 1);
            if (!digits.empty()) {
                int port = 0;
                for (char c : digits) {
                    // Testing before each multiplication keeps port at or below 655359, so the int
                    // cannot overflow however many digits come; "65536" passes here and is refused
                    // after the loop.
                    if (!std::isdigit(static_cast<unsigned char>(c)) || port > 65535)
                        return std::nullopt;
                    port = port * 10 + (c - '0');
                }
                if (port > 65535)
                    return std::nullopt;
                url.port_ = port;
            }
            authority = authority.substr(0, portColon);
        }
        url.host_ = std::string(authority);
    }
    url.path_ = std::string(rest);
    return url;
}

Url Url::file(std::string_view path)
{
    std::string text = "file://" + percentEncode(path, "/!$&'()*+,;=:@");
    return *parse(text);
}

// A path with a broken escape, such as "/50%", comes back as written.
std::string Url::path() const { return percentDecode(path_).value_or(path_); }

std::vector<std::string> Url::pathComponents() const
{
    std::string decoded = path();
    std::vector<std::string> parts;
    if (decoded.empty())
        return parts;
    if (decoded[0] == '/')
        parts.push_back("/");
    size_t start = 0;
    while (start <= decoded.size()) {
        size_t slash = decoded.find('/', start);
        if (slash == std::string::npos)
            slash = decoded.size();
        if (slash > start)
            parts.push_back(decoded.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::string Url::percentEncode(std::string_view text, std::string_view alsoAllowed)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Bytes from 0x80 up are encoded whatever the caller allows, so the UTF-8 bytes C3 A9
        // become "%C3%A9".
        bool plain = (c < 0x80 && std::isalnum(c)) || c == '-' || c == '.' || c == '_' || c == '~' ||
            (c < 0x80 && alsoAllowed.find(static_cast<char>(c)) != std::string_view::npos);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::optional<std::string> Url::percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // For "%4" the second digit is missing: with i = 0 and size 2, 2 >= 2 refuses it before
        // text[i + 2] is read.
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

}
