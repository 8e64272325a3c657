// How a photo comes into the editor and how the editor takes further photos in.
#include "editor/AdjustmentsViewController.h"
#include "editor/photo_alert.h"
#include "platform/ui/NavigationController.h"

AdjustmentsViewController::AdjustmentsViewController() : ui::ViewController("AdjustmentsViewController") {}

void AdjustmentsViewController::setImageDocument(std::shared_ptr<ImageDocument> document)
{
    imageDocument = std::move(document);
}

void AdjustmentsViewController::homeClicked(ui::Sender&)
{
    if (auto* nav = navigationController())
        nav->popToRootViewControllerAnimated(true);
}

namespace {

// One maker serves every editor. The local static is created on first use, so it can be set from
// start-up code in another file whatever the initialization order.
AdjustmentsViewController::ScreenMaker& photoBrowserMaker()
{
    static AdjustmentsViewController::ScreenMaker maker;
    return maker;
}

}  // namespace

void AdjustmentsViewController::setPhotoBrowserMaker(ScreenMaker maker) { photoBrowserMaker() = std::move(maker); }

// False until a maker is set, and again once an empty one is; openPhotoClicked then does nothing.
bool AdjustmentsViewController::hasPhotoBrowser() { return bool(photoBrowserMaker()); }

void AdjustmentsViewController::openPhotoClicked(ui::Sender&)
{
    auto* nav = navigationController();
    if (nav && photoBrowserMaker())
        nav->pushViewController(photoBrowserMaker()(), true);
}

void AdjustmentsViewController::takePhotoClicked(ui::Sender&)
{
    if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerControllerSourceType::Camera))
        return;
    if (auto* nav = navigationController())
        nav->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    auto picker = ui::ImagePickerController::create();
    picker->setSourceType(ui::ImagePickerControllerSourceType::Camera);
    // The picker holds its delegate weakly, so it does not keep this editor alive; once the editor
    // is gone, delegate() gives null.
    picker->setDelegate(sharedFromThis());
    presentViewController(picker, true);
}

void AdjustmentsViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker)
{
    picker.dismissViewControllerAnimated(true);
}

void AdjustmentsViewController::imagePickerController(ui::ImagePickerController& picker,
    const ui::ImagePickerInfo& info)
{
    std::string error;
    auto document = makePickedImageDocument(info, true, &error);
    // Dismissed before the result is checked, so that the picker also closes when no document
    // could be made.
    picker.dismissViewControllerAnimated(true);
    if (!document) {
        showPhotoCannotOpenAlert(error);
        return;
    }
    // The picked photo gets an editor of its own on top of the stack, so this one keeps its photo
    // and history.
    auto editor = AdjustmentsViewController::create();
    editor->setImageDocument(document);
    if (auto* nav = navigationController())
        nav->pushViewController(editor, true);
}
