#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Url.h"
#include "platform/ui/Creatable.h"

namespace app {

// The callback URL of the Flickr sign-in, which the routing below expects.
inline constexpr const char* kFlickrCallbackURL = "rirodudedarazi://auth";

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

    bool didFinishLaunchingWithOptions();
    bool openURL(const foundation::Url& url, const std::string& sourceApplication, const void* annotation = nullptr);

    OpenedURLHandlers& handlers() { return handlers_; }

protected:
    AppDelegate() = default;

private:
    OpenedURLHandlers handlers_;
};

}  // namespace app
