#pragma once
#include <memory>

#include "platform/foundation/Url.h"
#include "platform/ui/Device.h"

namespace ui {

class Window;

// The running application: its main window, the status bar and its orientation, and the idle
// timer and network activity flags, and the hand-off of URLs to other applications.
class Application {
public:
    static Application& sharedApplication();

    const std::shared_ptr<Window>& mainWindow() const { return window_; }
    void setMainWindow(std::shared_ptr<Window> window);

    // Follows the device as it turns (face-up and unknown keep the last one).
    InterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }

    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool visible) { networkActivity_ = visible; }

    // Whether some application of the desktop handles the URL's scheme, and handing the URL to the
    // user's handler for it (the browser for web pages); false when none takes it.
    bool canOpenURL(const foundation::Url& url) const;
    bool openURL(const foundation::Url& url);

    // Called by the device before it tells anyone else that it turned: the status bar turns and
    // the main window takes the screen's new size.
    void deviceDidTurn(DeviceOrientation orientation);

private:
    std::shared_ptr<Window> window_;
    InterfaceOrientation statusBarOrientation_ = InterfaceOrientation::Portrait;
    bool statusBarHidden_ = false;
    bool idleTimerDisabled_ = false;
    bool networkActivity_ = false;
};

}  // namespace ui
