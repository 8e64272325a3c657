#include "app/AppDelegate.h"

#include "app/StickySettings.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"

namespace app {

namespace {

std::weak_ptr<AppDelegate>& running()
{
    static std::weak_ptr<AppDelegate> delegate;
    return delegate;
}

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::sharedDelegate() { return running().lock(); }

bool AppDelegate::didFinishLaunchingWithOptions()
{
    running() = weak_from_this();
    auto& defaults = foundation::UserDefaults::standard();
    registerStickyDefaults(defaults);
    // Counted up to 2 and no further.
    int64_t launches = defaults.integer(kLaunchesCount);
    if (launches <= 1)
        defaults.setInteger(kLaunchesCount, launches + 1);
    return true;
}

bool AppDelegate::openURL(const foundation::Url& url, const std::string& sourceApplication, const void*)
{
    const std::string& text = url.absoluteString();
    if (text.starts_with("fb")) {
        if (handlers_.facebook)
            handlers_.facebook(url, sourceApplication);
        else
            foundation::SystemLog::printf("No Facebook sign-in to complete with %s", text.c_str());
        return true;
    }
    if (text.find("auth_ins") != std::string::npos) {
        // The Instagram sign-in page catches its redirect itself.
        foundation::SystemLog::printf("Instagram");
        return true;
    }
    if (handlers_.flickrCallback)
        return handlers_.flickrCallback(url);
    foundation::SystemLog::printf("No Flickr sign-in takes the callback %s", text.c_str());
    return false;
}

}  // namespace app
