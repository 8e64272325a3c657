#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// An absolute URL, split into its parts as written: scheme://host:port/path?query#fragment.
// Only the scheme is normalised (to lower case) and only the path is percent-decoded.
class Url {
public:
    // None unless text is an absolute URL (a scheme, then ':') made of URL characters only.
    static std::optional<Url> parse(std::string_view text);
    // A file URL for an absolute path, its characters percent-encoded as a path needs.
    static Url file(std::string_view path);

    const std::string& absoluteString() const { return text_; }
    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    std::optional<int> port() const { return port_; }
    // The decoded path ("" when there is none).
    std::string path() const;
    // The path's parts: a leading "/" is a part of its own, empty parts are dropped, so "/" gives
    // ["/"] and an empty path none.
    std::vector<std::string> pathComponents() const;
    // Query and fragment as written (still percent-encoded); empty when absent.
    const std::string& query() const { return query_; }
    const std::string& fragment() const { return fragment_; }
    bool hasQuery() const { return hasQuery_; }
    bool hasFragment() const { return hasFragment_; }
    bool isFile() const { return scheme_ == "file"; }

    // Percent-encodes every byte but letters, digits, "-._~" and the ones in alsoAllowed.
    static std::string percentEncode(std::string_view text, std::string_view alsoAllowed = "");
    // None when a '%' is not followed by two hexadecimal digits.
    static std::optional<std::string> percentDecode(std::string_view text);

    bool operator==(const Url& other) const { return text_ == other.text_; }

private:
    Url() = default;

    std::string text_;
    std::string scheme_;
    std::string host_;
    std::optional<int> port_;
    std::string path_;  // as written
    std::string query_;
    std::string fragment_;
    bool hasQuery_ = false;
    bool hasFragment_ = false;
};

}
