#pragma once
#include <string>

#include "platform/ui/GraphicsTypes.h"

namespace ui {

enum class UserInterfaceIdiom { Unspecified, Phone, Pad };

enum class DeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };
enum class InterfaceOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

// The name of the notification posted (object: the device) when the orientation changes.
inline constexpr const char* DeviceOrientationDidChangeNotification = "DeviceOrientationDidChangeNotification";

// The device the program pretends to be: phone or tablet (from --idiom=phone|tablet or the
// LUMAREX_IDIOM setting; a device that is neither counts as a phone) and how it is held.
class Device {
public:
    static Device& currentDevice();

    UserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { idiom_ = idiom; }
    bool isTablet() const { return idiom_ == UserInterfaceIdiom::Pad; }
    // Reads --idiom=phone|tablet|none (and removes it from argv); else LUMAREX_IDIOM.
    void configureFromArguments(int& argc, char** argv);

    DeviceOrientation orientation() const { return orientation_; }
    // Turns the device and posts DeviceOrientationDidChangeNotification when it changed.
    void setOrientation(DeviceOrientation orientation);
    // A quarter turn clockwise, as the keyboard shortcut does.
    void turn();

    std::string systemVersion() const { return "8.0"; }

    // The screen's size in points for the idiom, held upright.
    static Size portraitScreenSize(UserInterfaceIdiom idiom);
    // The screen's size in points as the device is held now.
    Size screenSize() const;

private:
    UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
    DeviceOrientation orientation_ = DeviceOrientation::Portrait;
};

bool isLandscape(DeviceOrientation o);

}  // namespace ui
