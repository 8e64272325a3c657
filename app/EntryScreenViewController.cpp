/*
 * Runs the first screen, whose buttons lead to a photo source, the settings or the help. Which
 * screen opens, and how, depends on the device: a tablet browses albums in the application's own
 * browser, other devices use the image picker. The picker answers through the delegate methods,
 * where a picked photo becomes a document for a new editor on the navigation stack. Both answers
 * end by closing the picker.
 */
#include "app/EntryScreenViewController.h"

#include "app/PhotoBrowserViewController.h"
#include "app/SettingsPopoverBackgroundView.h"
#include "app/SettingsViewController.h"
#include "editor/AdjustmentsViewController.h"
#include "editor/HelpOverlayViewController.h"
#include "editor/photo_alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/InterfaceBindings.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

namespace app {

void EntryScreenViewController::declareInterface(ui::InterfaceBindings& b)
{
    b.outlet("settingsButton", settingsButton);
    b.action("openPhotoClicked", [this] { openPhotoClicked(); });
    b.action("takePhotoClicked", [this] { takePhotoClicked(); });
    // This action passes its sender on because the popover is anchored to the button; a sender of
    // another kind is ignored.
    b.action("settingsClicked:", [this](ui::Sender& sender) {
        if (auto* button = sender.as<ui::Button>())
            settingsClicked(*button);
    });
    b.action("helpClicked", [this] { helpClicked(); });
}

void EntryScreenViewController::viewDidLoad()
{
    ui::Application::sharedApplication().setStatusBarHidden(true);
    // On a Pad the navigation bar keeps its colours; the black bar with a white title is for the
    // other devices.
    if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad)
        return;
    if (auto* nav = navigationController()) {
        nav->navigationBar()->setBarTintColor(gfx::Color::black());
        nav->navigationBar()->setTitleColor(gfx::Color::white());
    }
}

void EntryScreenViewController::viewWillAppear(bool)
{
    // Repeated at each appearance, because the photo browser shows the bar again while it is on
    // the stack.
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, false);
}

void EntryScreenViewController::openPhotoClicked()
{
    if (ui::Device::currentDevice().isTablet()) {
        if (auto* nav = navigationController())
            nav->pushViewController(PhotoBrowserViewController::create(), true);
        return;
    }
    presentPicker(ui::ImagePickerControllerSourceType::PhotoLibrary);
}

void EntryScreenViewController::takePhotoClicked()
{
    // Set before presentPicker, so that the style is in place when the camera is presented.
    if (auto* nav = navigationController())
        nav->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    presentPicker(ui::ImagePickerControllerSourceType::Camera);
}

void EntryScreenViewController::presentPicker(ui::ImagePickerControllerSourceType source)
{
    auto picker = ui::ImagePickerController::create();
    picker->setSourceType(source);
    // The outcome arrives later, in imagePickerController or imagePickerControllerDidCancel, not
    // as a result of this call.
    picker->setDelegate(sharedFromThis());
    presentViewController(picker, true);
}

void EntryScreenViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker)
{
    picker.dismissViewControllerAnimated(true);
}

void EntryScreenViewController::imagePickerController(ui::ImagePickerController& picker,
    const ui::ImagePickerInfo& info)
{
    const bool camera = picker.sourceType() == ui::ImagePickerControllerSourceType::Camera;
    std::string error;
    auto document = makePickedImageDocument(info, camera, &error);
    if (!document) {
        // On failure no editor is opened, and imageDocument keeps the document it had.
        picker.dismissViewControllerAnimated(true);
        showPhotoCannotOpenAlert(error);
        return;
    }
    imageDocument = document;
    auto editor = AdjustmentsViewController::create();
    editor->setImageDocument(document);
    // Pushed first, so that the closing picker uncovers the editor rather than this screen.
    if (auto* nav = navigationController())
        nav->pushViewController(editor, true);
    picker.dismissViewControllerAnimated(true);
}

void EntryScreenViewController::settingsClicked(ui::Button& sender)
{
    const auto idiom = ui::Device::currentDevice().userInterfaceIdiom();
    // A Phone pushes the settings on the stack, a Pad shows them in a popover, and another idiom
    // does nothing.
    if (idiom == ui::UserInterfaceIdiom::Phone) {
        if (auto* nav = navigationController())
            nav->pushViewController(SettingsViewController::create(), true);
        return;
    }
    if (idiom != ui::UserInterfaceIdiom::Pad)
        return;
    auto settings = SettingsViewController::create();
    settings->setPreferredContentSize(kSettingsPopoverSize);
    auto popover = ui::PopoverController::create(ui::NavigationController::create(settings));
    popover->setPopoverBackgroundViewClass<SettingsPopoverBackgroundView>();
    settings->parentPopOverController = popover;
    // The member holds the popover after this method returns; the next click replaces it.
    settingsPopoverController = popover;
    // Counted from the button's own bounds: with an origin of (0, 0) the anchor starts at (-154,
    // 25).
    const ui::Rect anchor = sender.bounds().offsetBy(-kSettingsPopoverLeft, kSettingsPopoverDown);
    popover->presentPopoverFromRect(anchor, sender, ui::PopoverArrowDirectionAny, true);
}

void EntryScreenViewController::helpClicked() { showHelpOverlay(*this); }

}  // namespace app
