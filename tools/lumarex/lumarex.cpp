// Lumarex FX in a desktop window: the photo editor on a photo (the sample photo when none is
// named), in the tablet form held sideways (--portrait holds it upright; the phone form is upright).
// R turns the device, Escape quits.
//
//   lumarex [--idiom=phone|tablet] [--portrait] [--screenshot=FILE.png] [PHOTO.jpg]
//
// With --screenshot the program shows the editor, writes what the display shows in the window to
// the file and ends. A photo that cannot be edited opens no editor: an alert says why.
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/AdjustmentsViewController.h"
#include "editor/photo_alert.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SdlWindowHost.h"
#include "platform/ui/Window.h"

namespace {

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [--idiom=phone|tablet] [--portrait] [--screenshot=FILE.png] [PHOTO.jpg]\n",
        program);
    return 2;
}

// A plain dark screen for when there is no photo to edit.
class EmptyScreen : public ui::ViewController {
    UI_CREATABLE(EmptyScreen)
public:
    void loadView() override
    {
        setView(ui::View::create(ui::Rect({0, 0}, ui::Device::currentDevice().screenSize())));
        view()->setBackgroundColor(gfx::Color::grey(0.05));
        view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    auto& device = ui::Device::currentDevice();
    device.setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    device.configureFromArguments(argc, argv);
    std::string screenshot;
    std::string photo;
    bool portrait = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--screenshot=", 13) == 0)
            screenshot = argv[i] + 13;
        else if (std::strcmp(argv[i], "--portrait") == 0)
            portrait = true;
        else if (argv[i][0] == '-' || !photo.empty())
            return usage(argv[0]);
        else
            photo = argv[i];
    }
    if (photo.empty())
        photo = foundation::Bundle::main().pathForResource("evening-glow", "jpg").value_or("");
    const bool sideways = device.isTablet() && !portrait;
    device.setOrientation(sideways ? ui::DeviceOrientation::LandscapeLeft : ui::DeviceOrientation::Portrait);

    auto window = ui::Window::create(ui::Rect({0, 0}, device.screenSize()));
    ui::Application::sharedApplication().setMainWindow(window);
    std::string error;
    auto document = openPhotoFile(photo, &error);
    std::shared_ptr<ui::ViewController> root;
    if (document) {
        auto editor = AdjustmentsViewController::create();
        editor->setImageDocument(document);
        root = editor;
    } else {
        root = EmptyScreen::create();
    }
    auto navigation = ui::NavigationController::create(root);
    navigation->setNavigationBarHidden(true, false);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    ui::SdlWindowHost host(window, "Lumarex FX");
    if (!host.open()) {
        std::fprintf(stderr, "lumarex: %s\n", host.error().c_str());
        return 1;
    }
    if (!document)
        showPhotoCannotOpenAlert(error);
    if (!screenshot.empty()) {
        if (!host.writeScreenshot(screenshot)) {
            std::fprintf(stderr, "lumarex: no screenshot could be taken\n");
            return 1;
        }
        return 0;
    }
    host.run();
    return document ? 0 : 1;
}
