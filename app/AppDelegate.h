#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Url.h"
#include "platform/ui/Creatable.h"
#include "platform/ui/Window.h"

namespace app {

// The callback URL of the Flickr sign-in, which the routing below expects.
inline constexpr const char* kFlickrCallbackURL = "rirodudedarazi://auth";

// The application's URL scheme, and the Facebook one: "fb" and the bundle setting "FacebookAppID"
// (none when the setting is missing or not all digits).
inline constexpr const char* kApplicationURLScheme = "rirodudedarazi";
std::optional<std::string> facebookURLScheme();
// Whether the text is a URL of one of the two schemes the application is registered for.
bool isRegisteredURL(const std::string& text);

// Where opened URLs go once their clients exist. Unset, a URL for it is logged: a Facebook URL is
// still accepted, a Flickr callback refused.
struct OpenedURLHandlers {
    // Completes a pending Facebook sign-in; its result is not used.
    std::function<void(const foundation::Url&, const std::string& sourceApplication)> facebook;
    // Takes a Flickr callback; false when the URL cannot be read.
    std::function<bool(const foundation::Url&)> flickrCallback;
};

// The application's delegate: the registered defaults, the launch count and the routing of URLs
// with which the application is opened.
class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
    UI_CREATABLE(AppDelegate)
public:
    // The delegate of the running application (the last one launched); null before a launch.
    static std::shared_ptr<AppDelegate> sharedDelegate();

    // The defaults, the launch count, then the window: white, the screen's size, a navigation stack
    // on the entry screen.
    bool didFinishLaunchingWithOptions();
    bool openURL(const foundation::Url& url, const std::string& sourceApplication, const void* annotation = nullptr);
    // A URL's text handed to the application, at start or by a later start: a URL of the registered
    // schemes goes through openURL, anything else is dropped with a log line. False when dropped or
    // refused.
    bool openURLText(const std::string& text, const std::string& sourceApplication = "");

    std::shared_ptr<ui::Window> window;

    OpenedURLHandlers& handlers() { return handlers_; }

protected:
    AppDelegate() = default;

private:
    OpenedURLHandlers handlers_;
};

}  // namespace app
