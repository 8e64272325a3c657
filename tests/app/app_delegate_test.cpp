#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/StickySettings.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "support/testdata.h"

using app::AppDelegate;
using foundation::Url;
using foundation::UserDefaults;

namespace {

struct Launch : ::testing::Test {
    std::string folder;
    void SetUp() override
    {
        folder = make_temp_folder();
        UserDefaults::setStandardFolder(folder);
    }
    void TearDown() override { remove_temp_folder(folder); }
    // A launch as a fresh process sees it: the store read again from its file.
    int64_t launchAndReadCount()
    {
        UserDefaults::setStandardFolder(folder);
        auto delegate = AppDelegate::create();
        EXPECT_TRUE(delegate->didFinishLaunchingWithOptions());
        UserDefaults::standard().synchronize();
        return UserDefaults(folder).integer(app::kLaunchesCount);
    }
};

}  // namespace

TEST_F(Launch, TheLaunchCountStopsAtTwo)
{
    EXPECT_EQ(UserDefaults(folder).integer(app::kLaunchesCount), 0);
    EXPECT_EQ(launchAndReadCount(), 1);
    EXPECT_EQ(launchAndReadCount(), 2);
    EXPECT_EQ(launchAndReadCount(), 2);
    EXPECT_EQ(launchAndReadCount(), 2);
}

TEST_F(Launch, DefaultsAreRegisteredButNotWritten)
{
    auto delegate = AppDelegate::create();
    delegate->didFinishLaunchingWithOptions();
    auto& d = UserDefaults::standard();
    EXPECT_EQ(d.integer(app::kStartWithEffect), 0);
    EXPECT_EQ(d.integer(app::kShowSliderPresets), 0);
    EXPECT_TRUE(d.boolean(app::kUseGeotagging));
    d.synchronize();
    UserDefaults file(folder);
    EXPECT_FALSE(file.object(app::kUseGeotagging));
    EXPECT_FALSE(file.object(app::kStartWithEffect));
    EXPECT_FALSE(file.object(app::kShowSliderPresets));
}

TEST_F(Launch, SharedDelegateIsTheLaunchedOne)
{
    auto delegate = AppDelegate::create();
    delegate->didFinishLaunchingWithOptions();
    EXPECT_EQ(AppDelegate::sharedDelegate(), delegate);
}

// Which way each URL goes, with handlers in place: the "fb" prefix first, then "auth_ins"
// anywhere, then everything else as the Flickr callback.
TEST(Routing, EachURLGoesWhereItsTextSays)
{
    struct Case {
        const char* url;
        const char* to;
        bool accepted;
    };
    const Case cases[] = {
        {"fb123456://authorize#access_token=x", "facebook", true},
        {"fb123://authorize?next=auth_ins", "facebook", true},  // the prefix wins over "auth_ins"
        {"rirodudedarazi://auth_ins#access_token=abc", "logged", true},
        {"https://example.org/auth_ins", "logged", true},
        {"rirodudedarazi://auth?oauth_token=a&oauth_verifier=b", "flickr", true},
        {"rirodudedarazi://auth", "flickr", false},
        {"other://fb", "flickr", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = Url::parse(c.url);
        ASSERT_TRUE(url);
        auto delegate = AppDelegate::create();
        std::string went = "logged", source;
        delegate->handlers().facebook = [&](const Url&, const std::string& s) { went = "facebook", source = s; };
        delegate->handlers().flickrCallback = [&](const Url& u) {
            went = "flickr";
            return u.query().find("oauth_verifier") != std::string::npos;
        };
        EXPECT_EQ(delegate->openURL(*url, "org.example.browser"), c.accepted);
        EXPECT_EQ(went, c.to);
        if (went == std::string("facebook")) {
            EXPECT_EQ(source, "org.example.browser");
        }
    }
}

// Until the sign-in clients exist: a Facebook URL is logged and accepted, "auth_ins" logs
// "Instagram", a Flickr callback is logged and refused.
TEST(Routing, WithoutClientsURLsAreLogged)
{
    foundation::SystemLog::Capture log;
    auto delegate = AppDelegate::create();
    EXPECT_TRUE(delegate->openURL(*Url::parse("fb42://authorize"), "browser"));
    EXPECT_TRUE(delegate->openURL(*Url::parse("rirodudedarazi://auth_ins#t=1"), "browser"));
    EXPECT_FALSE(delegate->openURL(*Url::parse("rirodudedarazi://auth?oauth_token=a&oauth_verifier=b"), "browser"));
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("fb42://authorize"), std::string::npos);
    EXPECT_EQ(lines[1], "Instagram");
    EXPECT_NE(lines[2].find("rirodudedarazi://auth?oauth_token=a"), std::string::npos);
}
