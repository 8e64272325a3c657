#pragma once
#include <memory>

#include "editor/ImageDocument.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewController.h"

namespace app {

// The root of the navigation stack: open a photo, take one, the settings and the help. A photo
// from the image picker is redrawn upright and handed to a new editor.
class EntryScreenViewController : public ui::ViewController, public ui::ImagePickerControllerDelegate {
    UI_CREATABLE(EntryScreenViewController)
public:
    // The settings popover sits this far left of and below the settings button.
    static constexpr double kSettingsPopoverLeft = 154;
    static constexpr double kSettingsPopoverDown = 25;
    static constexpr ui::Size kSettingsPopoverSize{290, 307};

    std::shared_ptr<ImageDocument> imageDocument;
    std::shared_ptr<ui::PopoverController> settingsPopoverController;
    std::weak_ptr<ui::Button> settingsButton;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void openPhotoClicked();
    void takePhotoClicked();
    void settingsClicked(ui::Button& sender);
    void helpClicked();

    void imagePickerController(ui::ImagePickerController& picker, const ui::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;

protected:
    EntryScreenViewController() : ViewController("EntryScreenViewController") {}
    void declareInterface(ui::InterfaceBindings& b) override;

private:
    void presentPicker(ui::ImagePickerControllerSourceType source);
};

}  // namespace app
