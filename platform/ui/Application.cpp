/*
 * Holds the one application object, which passes device turns on to the main window and hands URLs
 * to the desktop's applications. A turn first settles the status bar's orientation and then gives
 * the window the screen's size.
 */
#include "platform/ui/Application.h"

#include "platform/photos/Applications.h"

#include "platform/ui/Window.h"

namespace ui {

Application& Application::sharedApplication()
{
    static Application application;
    return application;
}

void Application::setMainWindow(std::shared_ptr<Window> window) { window_ = std::move(window); }

void Application::deviceDidTurn(DeviceOrientation o)
{
    switch (o) {
    case DeviceOrientation::Portrait: statusBarOrientation_ = InterfaceOrientation::Portrait; break;
    case DeviceOrientation::PortraitUpsideDown: statusBarOrientation_ = InterfaceOrientation::PortraitUpsideDown; break;
    // The interface turns against the device.
    case DeviceOrientation::LandscapeLeft: statusBarOrientation_ = InterfaceOrientation::LandscapeRight; break;
    case DeviceOrientation::LandscapeRight: statusBarOrientation_ = InterfaceOrientation::LandscapeLeft; break;
    // Leaves before the window is touched, so both orientation and frame stay as they were.
    case DeviceOrientation::Unknown: return;
    }
    if (window_) {
        Size s = Device::currentDevice().screenSize();
        window_->setFrame(Rect({0, 0}, s));
        // Lays the window out at once instead of leaving it for a later pass.
        window_->layoutIfNeeded();
    }
}

}  // namespace ui

namespace ui {

bool Application::canOpenURL(const foundation::Url& url) const { return photos::Applications::canOpenURL(url); }

bool Application::openURL(const foundation::Url& url) { return photos::Applications::openURL(url); }

}  // namespace ui
