/*
 * Sets up the application at launch and decides who receives a URL with which it is opened.
 * Launching records the delegate, registers the defaults, counts the launch and builds the window,
 * in that order. A URL that comes as text must first parse and carry a registered scheme; openURL
 * then chooses the receiver from the URL's text alone and reports whether it was accepted.
 */
#include "app/AppDelegate.h"

#include "app/BundleSettings.h"
#include "app/EntryScreenViewController.h"
#include "app/PhotoBrowserViewController.h"
#include "app/StickySettings.h"
#include "editor/AdjustmentsViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"

namespace app {

namespace {

// Held weakly, so this entry does not keep the delegate alive: once its last owner lets go,
// sharedDelegate gives null.
std::weak_ptr<AppDelegate>& running()
{
    static std::weak_ptr<AppDelegate> delegate;
    return delegate;
}

}  // namespace

std::optional<std::string> facebookURLScheme()
{
    const std::string id = bundleSetting("FacebookAppID");
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return "fb" + id;
}

bool isRegisteredURL(const std::string& text)
{
    auto url = foundation::Url::parse(text);
    if (!url)
        return false;
    // The Facebook scheme is optional, and an empty optional equals no string, so without a valid
    // id only the application's own scheme passes.
    return url->scheme() == kApplicationURLScheme || url->scheme() == facebookURLScheme();
}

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
    window = ui::Window::create(ui::Rect({0, 0}, ui::Device::currentDevice().screenSize()));
    window->setBackgroundColor(gfx::Color::white());
    ui::Application::sharedApplication().setMainWindow(window);
    // Set before any screen exists, so that the maker is in place by the time an editor is opened.
    AdjustmentsViewController::setPhotoBrowserMaker([] { return PhotoBrowserViewController::create(); });
    window->setRootViewController(ui::NavigationController::create(EntryScreenViewController::create()));
    window->makeKeyAndVisible();
    return true;
}

bool AppDelegate::openURL(const foundation::Url& url, const std::string& sourceApplication, const void*)
{
    const std::string& text = url.absoluteString();
    // Tested on the start of the whole text, before the other routes: a Facebook URL that also
    // contains "auth_ins" still goes to Facebook.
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

bool AppDelegate::openURLText(const std::string& text, const std::string& sourceApplication)
{
    if (!isRegisteredURL(text)) {
        foundation::SystemLog::printf("Dropped an opened URL of no scheme of this application: %s", text.c_str());
        return false;
    }
    // The same text has just been parsed by isRegisteredURL, so the result holds a URL here.
    return openURL(*foundation::Url::parse(text), sourceApplication);
}

}  // namespace app
