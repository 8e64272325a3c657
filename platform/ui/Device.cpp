/*
 * Holds the single simulated device and derives its screen size from idiom and orientation. The
 * environment is read once, on first use, and configureFromArguments can override it afterwards.
 * Changes of orientation, turn() included, go through setOrientation, which tells the application
 * before it posts the notification.
 */
#include "platform/ui/Device.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

namespace ui {

static UserInterfaceIdiom parseIdiom(const std::string& s)
{
    if (s == "tablet" || s == "pad")
        return UserInterfaceIdiom::Pad;
    if (s == "phone")
        return UserInterfaceIdiom::Phone;
    // Unknown words, "none" among them, end here, and portraitScreenSize then gives the phone
    // size.
    return UserInterfaceIdiom::Unspecified;
}

Device& Device::currentDevice()
{
    static Device device = [] {
        Device d;
        if (const char* env = std::getenv("LUMAREX_IDIOM"); env && *env)
            d.idiom_ = parseIdiom(env);
        return d;
    }();
    return device;
}

void Device::configureFromArguments(int& argc, char** argv)
{
    // Compacts argv in place, keeping argv[0]: "app --idiom=pad x" becomes "app x" with argc 2.
    // When the option is repeated, the last one wins.
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--idiom=", 8) == 0) {
            idiom_ = parseIdiom(argv[i] + 8);
            continue;
        }
        argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
}

bool isLandscape(DeviceOrientation o)
{
    return o == DeviceOrientation::LandscapeLeft || o == DeviceOrientation::LandscapeRight;
}

void Device::setOrientation(DeviceOrientation orientation)
{
    if (orientation == orientation_)
        return;
    // Stored before anyone is told, so screenSize() already answers for the new orientation.
    orientation_ = orientation;
    Application::sharedApplication().deviceDidTurn(orientation);
    foundation::NotificationCenter::defaultCenter().post(DeviceOrientationDidChangeNotification, this);
}

void Device::turn()
{
    // Four turns from Portrait lead back to it; Unknown turns as if upright.
    switch (orientation_) {
    case DeviceOrientation::Unknown:
    case DeviceOrientation::Portrait: setOrientation(DeviceOrientation::LandscapeLeft); break;
    case DeviceOrientation::LandscapeLeft: setOrientation(DeviceOrientation::PortraitUpsideDown); break;
    case DeviceOrientation::PortraitUpsideDown: setOrientation(DeviceOrientation::LandscapeRight); break;
    case DeviceOrientation::LandscapeRight: setOrientation(DeviceOrientation::Portrait); break;
    }
}

Size Device::portraitScreenSize(UserInterfaceIdiom idiom)
{
    return idiom == UserInterfaceIdiom::Pad ? Size{768, 1024} : Size{320, 568};
}

Size Device::screenSize() const
{
    Size s = portraitScreenSize(idiom_);
    return isLandscape(orientation_) ? Size{s.height, s.width} : s;
}

}  // namespace ui
