// The toolkit's showcase in a desktop window, for a person to try: click, drag the slider, fade
// the overlay, open the second screen; R turns the device, Escape quits.
//
//   ui_showcase [--idiom=phone|tablet] [--screenshot=FILE.png]
//
// With --screenshot the program shows the screen, writes what the display shows in the window to
// the file and ends.
#include <cstdio>
#include <cstring>
#include <string>

#include "examples/showcase/ShowcaseViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/SdlWindowHost.h"
#include "platform/ui/Window.h"

int main(int argc, char** argv)
{
    ui::Device::currentDevice().configureFromArguments(argc, argv);
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--screenshot=", 13) == 0)
            screenshot = argv[i] + 13;
        else {
            std::fprintf(stderr, "usage: %s [--idiom=phone|tablet] [--screenshot=FILE.png]\n", argv[0]);
            return 2;
        }
    }
    auto window = ui::Window::create(ui::Rect({0, 0}, ui::Device::currentDevice().screenSize()));
    ui::Application::sharedApplication().setMainWindow(window);
    window->setRootViewController(ui::showcase::makeShowcase());
    window->makeKeyAndVisible();
    ui::SdlWindowHost host(window, "Lumarex toolkit showcase");
    if (!host.open()) {
        std::fprintf(stderr, "ui_showcase: %s\n", host.error().c_str());
        return 1;
    }
    if (!screenshot.empty()) {
        if (!host.writeScreenshot(screenshot)) {
            std::fprintf(stderr, "ui_showcase: no screenshot could be taken\n");
            return 1;
        }
        return 0;
    }
    host.run();
    return 0;
}
