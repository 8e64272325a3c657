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

    const std::string& absolute_string() const { return m_text; }
    const std::string& scheme() const { return m_scheme; }
    const std::string& host() const { return m_host; }
    std::optional<int> port() const { return m_port; }
    // The decoded path ("" when there is none).
    std::string path() const;
    // The path's parts: a leading "/" is a part of its own, empty parts are dropped, so "/" gives
    // ["/"] and an empty path none.
    std::vector<std::string> path_components() const;
    // Query and fragment as written (still percent-encoded); empty when absent.
    const std::string& query() const { return m_query; }
    const std::string& fragment() const { return m_fragment; }
    bool has_query() const { return m_has_query; }
    bool has_fragment() const { return m_has_fragment; }
    bool is_file() const { return m_scheme == "file"; }

    // Percent-encodes every byte but letters, digits, "-._~" and the ones in also_allowed.
    static std::string percent_encode(std::string_view text, std::string_view also_allowed = "");
    // None when a '%' is not followed by two hexadecimal digits.
    static std::optional<std::string> percent_decode(std::string_view text);

    bool operator==(const Url& other) const { return m_text == other.m_text; }

private:
    Url() = default;

    std::string m_text;
    std::string m_scheme;
    std::string m_host;
    std::optional<int> m_port;
    std::string m_path; // as written
    std::string m_query;
    std::string m_fragment;
    bool m_has_query = false;
    bool m_has_fragment = false;
};

}
