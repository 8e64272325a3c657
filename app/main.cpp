// Lumarex FX in a desktop window: the entry screen, in the tablet form held sideways by default
// (--portrait holds it upright; the phone form is upright). Resizing the window taller than wide
// turns the device upright, wider than tall sideways; R turns it, Escape quits.
//
//   lumarex [--idiom=phone|tablet] [--portrait] [--screenshot=FILE.png] [URL | PHOTO.jpg]
//
// A URL of the application's schemes is routed once the window is up; when the application runs
// already, the URL goes to the running one and this start ends. A photo opens in the editor over
// the entry screen. With --screenshot the program shows its screen, writes what the display shows
// in the window to the file and ends, whether or not another instance runs.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "app/InstanceSocket.h"
#include "editor/AdjustmentsViewController.h"
#include "editor/photo_alert.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SdlWindowHost.h"

namespace {

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [--idiom=phone|tablet] [--portrait] [--screenshot=FILE.png] [URL | PHOTO.jpg]\n",
        program);
    return 2;
}

struct Arguments {
    std::string screenshot;
    std::string url;
    std::string photo;
    bool portrait = false;
};

bool parse(int argc, char** argv, Arguments& a)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--screenshot=", 13) == 0)
            a.screenshot = arg + 13;
        else if (std::strcmp(arg, "--portrait") == 0)
            a.portrait = true;
        else if (arg[0] == '-' || !a.url.empty() || !a.photo.empty())
            return false;
        else if (std::strstr(arg, "://") || foundation::Url::parse(arg))
            a.url = arg;
        else
            a.photo = arg;
    }
    return true;
}

void openPhoto(const std::string& path)
{
    std::string error;
    auto document = openPhotoFile(path, &error);
    if (!document) {
        showPhotoCannotOpenAlert(error);
        return;
    }
    auto editor = AdjustmentsViewController::create();
    editor->setImageDocument(document);
    auto window = ui::Application::sharedApplication().mainWindow();
    if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController()))
        nav->pushViewController(editor, false);
}

}  // namespace

int main(int argc, char** argv)
{
    auto& device = ui::Device::currentDevice();
    device.setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    device.configureFromArguments(argc, argv);
    Arguments args;
    if (!parse(argc, argv, args))
        return usage(argv[0]);

    // One instance per user: a later start hands its URL to the running one.
    const auto socketPath = app::instanceSocketPath();
    app::InstanceListener listener;
    if (args.screenshot.empty() && socketPath) {
        if (app::sendToRunningInstance(*socketPath, args.url)) {
            std::fprintf(stderr, "lumarex: handed to the running instance%s%s\n", args.url.empty() ? "" : ": ",
                args.url.c_str());
            return 0;
        }
    }

    const bool sideways = device.isTablet() && !args.portrait;
    device.setOrientation(sideways ? ui::DeviceOrientation::LandscapeLeft : ui::DeviceOrientation::Portrait);
    auto delegate = app::AppDelegate::create();
    delegate->didFinishLaunchingWithOptions();
    ui::SdlWindowHost host(delegate->window, "Lumarex FX");
    if (!host.open()) {
        std::fprintf(stderr, "lumarex: %s\n", host.error().c_str());
        return 1;
    }
    if (args.screenshot.empty() && socketPath) {
        // A later start without a URL only finds this one running.
        if (!listener.listen(*socketPath, [delegate](const std::string& text) {
                if (!text.empty())
                    delegate->openURLText(text);
            }))
            foundation::SystemLog::printf("Later starts will not reach this one: %s", listener.error().c_str());
    }
    if (!args.photo.empty())
        openPhoto(args.photo);
    if (!args.url.empty())
        delegate->openURLText(args.url);
    if (!args.screenshot.empty()) {
        if (!host.writeScreenshot(args.screenshot)) {
            std::fprintf(stderr, "lumarex: no screenshot could be taken\n");
            return 1;
        }
        return 0;
    }
    host.run();
    return 0;
}
