/*
 * Checks how Url splits text into parts, which text it refuses, how a local path becomes a file
 * URL, and how percent-encoding treats reserved and malformed input. The first two tests are
 * tables fed through Url::parse, whose result has to be tested before it is dereferenced. The
 * other two call the static helpers directly and compare whole strings. The tests share no state.
 */
#include "platform/foundation/Url.h"

#include <gtest/gtest.h>

using foundation::Url;

TEST(Url, SplitsTrickyUrls)
{
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        const char* path;
        std::vector<std::string> components;
        const char* query;
        const char* fragment;
    } cases[] = {
        {"rirodudedarazi://auth?oauth_token=a&oauth_verifier=b", "rirodudedarazi", "auth", "", {},
            "oauth_token=a&oauth_verifier=b", ""},
        {"rirodudedarazi://auth_ins#access_token=abc&expires=0", "rirodudedarazi", "auth_ins", "", {}, "",
            "access_token=abc&expires=0"},
        {"HTTPS://Example.com:8443/v1/users/self?access_token=t#top", "https", "Example.com", "/v1/users/self",
            {"/", "v1", "users", "self"}, "access_token=t", "top"},
        {"https://example.com/", "https", "example.com", "/", {"/"}, "", ""},
        {"https://example.com", "https", "example.com", "", {}, "", ""},
        {"https://example.com/a//b/", "https", "example.com", "/a//b/", {"/", "a", "b"}, "", ""},
        {"https://example.com/a%20b/c%2Fd", "https", "example.com", "/a b/c/d", {"/", "a b", "c", "d"}, "", ""},
        {"https://example.com/p?q=1#frag?with#hash&and", "https", "example.com", "/p", {"/", "p"}, "q=1",
            "frag?with#hash&and"},
        {"instagram://", "instagram", "", "", {}, "", ""},
        {"itms-apps://itunes.example/app/id123", "itms-apps", "itunes.example", "/app/id123", {"/", "app", "id123"}, "",
            ""},
        {"mailto:someone@example.com", "mailto", "", "someone@example.com", {"someone@example.com"}, "", ""},
        {"https://user:pw@host.example/x", "https", "host.example", "/x", {"/", "x"}, "", ""},
    };
    for (auto& c : cases) {
        auto url = Url::parse(c.text);
        // Stops the test at a row that does not parse, since the lines below dereference the
        // result.
        ASSERT_TRUE(url) << c.text;
        // The text comes back as written, although scheme() is lower-cased and path() is decoded.
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
        // The leading slash is a component of its own and empty segments vanish, so "/a//b/" gives
        // "/", "a", "b". The split follows decoding: "c%2Fd" ends up as "c" and "d".
        EXPECT_EQ(url->pathComponents(), c.components) << c.text;
        EXPECT_EQ(url->query(), c.query) << c.text;
        EXPECT_EQ(url->fragment(), c.fragment) << c.text;
    }
    EXPECT_EQ(Url::parse("HTTPS://Example.com:8443/x")->port(), 8443);
    // A URL without a port reports none, not the default of its scheme.
    EXPECT_FALSE(Url::parse("https://example.com/x")->port());
    // A bare "?" counts as a query, even with nothing after it.
    EXPECT_TRUE(Url::parse("rirodudedarazi://auth?")->hasQuery());
    EXPECT_FALSE(Url::parse("rirodudedarazi://auth")->hasQuery());
}

TEST(Url, RefusesWhatIsNoAbsoluteUrl)
{
    for (const char* text : {"", "no scheme", "/just/a/path", "://x", "1http://x", "http://a b", "http://x/\"",
             "http://host:99999/", "http://host:12ab/", "ht tp://x"})
        EXPECT_FALSE(Url::parse(text)) << text;
}

TEST(Url, FileUrls)
{
    auto url = Url::file("/tmp/lumarex-0/rozozerad img#1.jpg");
    // The "#" has to be escaped, or it would start a fragment and cut the path short at "img".
    EXPECT_EQ(url.absoluteString(), "file:///tmp/lumarex-0/rozozerad%20img%231.jpg");
    EXPECT_TRUE(url.isFile());
    EXPECT_EQ(url.path(), "/tmp/lumarex-0/rozozerad img#1.jpg");
    EXPECT_EQ(url.pathComponents().back(), "rozozerad img#1.jpg");
    EXPECT_FALSE(url.hasFragment());
}

TEST(Url, PercentEncodingRoundTrips)
{
    // "é" is two bytes in UTF-8 and each is escaped by itself; "~" is unreserved and stays.
    EXPECT_EQ(Url::percentEncode("a b&c=d/é~"), "a%20b%26c%3Dd%2F%C3%A9~");
    // The second argument names further characters to leave unescaped.
    EXPECT_EQ(Url::percentEncode("a/b", "/"), "a/b");
    EXPECT_EQ(Url::percentDecode("a%20b%26c%3dd%2F%C3%A9~"), "a b&c=d/é~");
    // Malformed escapes (no digit, one digit, no hex digits) give nullopt, which keeps them apart
    // from the valid empty result below.
    EXPECT_EQ(Url::percentDecode("100%"), std::nullopt);
    EXPECT_EQ(Url::percentDecode("%4"), std::nullopt);
    EXPECT_EQ(Url::percentDecode("%zz"), std::nullopt);
    EXPECT_EQ(Url::percentDecode(""), "");
}
