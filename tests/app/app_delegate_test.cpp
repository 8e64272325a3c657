/*
 * Checks what a launch stores and shows, and where the application delegate sends a URL. The
 * Launch tests work on a settings folder of their own, so each starts without stored values. The
 * Routing tests use a delegate that was never launched and replace its handlers with lambdas that
 * note the call. In those tables "logged" is the starting value of went, so it stands for a URL
 * that reached neither handler. The shared defaults, main bundle and current device belong to the
 * whole process, and tests that depend on them set them first.
 */
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/EntryScreenViewController.h"
#include "app/StickySettings.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "support/testdata.h"

using app::AppDelegate;
using foundation::Url;
using foundation::UserDefaults;

namespace {

// Gives each test a new folder for the standard defaults and removes it afterwards, so no launch
// count carries over to the next test.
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
        // Writes the store out before the next line reads the file; otherwise the reader could
        // miss the new count.
        UserDefaults::standard().synchronize();
        // A separate instance on the same folder shows what reached the file, not what the shared
        // store holds in memory.
        return UserDefaults(folder).integer(app::kLaunchesCount);
    }
};

}  // namespace

TEST_F(Launch, TheLaunchCountStopsAtTwo)
{
    // Nothing is stored yet, and a missing count reads as 0.
    EXPECT_EQ(UserDefaults(folder).integer(app::kLaunchesCount), 0);
    EXPECT_EQ(launchAndReadCount(), 1);
    EXPECT_EQ(launchAndReadCount(), 2);
    // The third and fourth launches both leave 2, which shows that the count has stopped and is
    // not just slow to rise.
    EXPECT_EQ(launchAndReadCount(), 2);
    EXPECT_EQ(launchAndReadCount(), 2);
}

TEST_F(Launch, DefaultsAreRegisteredButNotWritten)
{
    auto delegate = AppDelegate::create();
    delegate->didFinishLaunchingWithOptions();
    auto& d = UserDefaults::standard();
    // A missing integer reads as 0 too, so these two lines fix the value but do not prove a
    // registered default; the boolean below does.
    EXPECT_EQ(d.integer(app::kStartWithEffect), 0);
    EXPECT_EQ(d.integer(app::kShowSliderPresets), 0);
    // The file is shown below to hold no such key, so true can come only from the registered
    // defaults.
    EXPECT_TRUE(d.boolean(app::kUseGeotagging));
    // Flushed first, so that a default stored by mistake as a real value would show up in the
    // file.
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
    // Compares the pointers: it must be the same object, not an equal one.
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
        // There is no handler for "auth_ins" to replace, so went keeps its first value for those
        // rows.
        std::string went = "logged", source;
        delegate->handlers().facebook = [&](const Url&, const std::string& s) { went = "facebook", source = s; };
        delegate->handlers().flickrCallback = [&](const Url& u) {
            went = "flickr";
            return u.query().find("oauth_verifier") != std::string::npos;
        };
        // The Facebook handler returns nothing, so for those rows the acceptance is the delegate's
        // own.
        EXPECT_EQ(delegate->openURL(*url, "org.example.browser"), c.accepted);
        EXPECT_EQ(went, c.to);
        // Only the Facebook handler is given the name of the calling application.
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
    // One line per URL, in the order of the calls; the indexing below needs all three.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("fb42://authorize"), std::string::npos);
    EXPECT_EQ(lines[1], "Instagram");
    EXPECT_NE(lines[2].find("rirodudedarazi://auth?oauth_token=a"), std::string::npos);
}

// The launch's window: white, the screen's size, a navigation stack on the entry screen.
TEST_F(Launch, TheWindowShowsTheEntryScreen)
{
    foundation::Bundle::main().setResourceFolder(LUMAREX_SOURCE_DIR "/resources");
    // The device is set up before the launch because the window takes its size from it: a tablet
    // on its side gives 1024 by 768.
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::LandscapeLeft);
    auto delegate = AppDelegate::create();
    delegate->didFinishLaunchingWithOptions();
    ASSERT_TRUE(delegate->window);
    EXPECT_EQ(ui::Application::sharedApplication().mainWindow(), delegate->window);
    EXPECT_EQ(delegate->window->frame(), ui::Rect(0, 0, 1024, 768));
    EXPECT_EQ(delegate->window->backgroundColor(), gfx::Color::white());
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(delegate->window->rootViewController());
    ASSERT_TRUE(nav);
    // The front of the list is the bottom of the navigation stack, its root screen.
    EXPECT_TRUE(std::dynamic_pointer_cast<app::EntryScreenViewController>(nav->viewControllers().front()));
    // The device is shared by the whole process, so it goes back to an upright phone for the tests
    // that follow.
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::Portrait);
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
}

// A URL handed to the application as text (at start or by a later start) is routed only when it
// is of one of the two registered schemes; the Facebook one carries the bundle's application id.
TEST(Routing, OnlyURLsOfTheRegisteredSchemesAreRouted)
{
    foundation::Bundle::main().setResourceFolder(LUMAREX_SOURCE_DIR "/resources");
    // The scheme is built from the bundle's application id, so the resource folder has to be set
    // before this. The accepted Facebook row below relies on exactly this id.
    ASSERT_EQ(app::facebookURLScheme(), std::optional<std::string>("fb100000000000001"));
    struct Case {
        const char* text;
        const char* to;
    };
    const Case cases[] = {
        {"rirodudedarazi://auth?oauth_token=a&oauth_verifier=b", "flickr"},
        {"RIRODUDEDARAZI://auth?oauth_token=a&oauth_verifier=b", "flickr"},  // schemes ignore case
        {"rirodudedarazi://auth_ins#access_token=t", "logged"},
        {"fb100000000000001://authorize#access_token=x", "facebook"},
        {"fb42://authorize", "dropped"},  // another application's Facebook scheme
        {"https://example.org/auth_ins", "dropped"},
        {"file:///etc/passwd", "dropped"},
        {"not a url", "dropped"},
        {"", "dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new capture for each row, so the count of one line below covers that row alone.
        foundation::SystemLog::Capture log;
        auto delegate = AppDelegate::create();
        std::string went = "logged";
        delegate->handlers().facebook = [&](const Url&, const std::string&) { went = "facebook"; };
        // The comma expression notes the call and then returns true, so a routed Flickr URL counts
        // as accepted.
        delegate->handlers().flickrCallback = [&](const Url&) { return went = "flickr", true; };
        const bool routed = delegate->openURLText(c.text);
        const bool dropped = std::string(c.to) == "dropped";
        EXPECT_EQ(routed, !dropped);
        if (dropped) {
            // Asserted, not just expected, because the next line reads the first entry.
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].find("Dropped"), std::string::npos);
        } else {
            EXPECT_EQ(went, c.to);
        }
    }
}
