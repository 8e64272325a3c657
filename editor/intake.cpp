// How a photo comes into the editor and how the editor takes further photos in.
#include "editor/AdjustmentsViewController.h"
#include "editor/fix_orientation.h"
#include "editor/photo_alert.h"
#include "platform/ui/NavigationController.h"

std::shared_ptr<AdjustmentsViewController> AdjustmentsViewController::create()
{
    return std::shared_ptr<AdjustmentsViewController>(new AdjustmentsViewController());
}

AdjustmentsViewController::AdjustmentsViewController()
    : ui::ViewController("AdjustmentsViewController")
{
}

void AdjustmentsViewController::setImageDocument(std::shared_ptr<ImageDocument> document)
{
    imageDocument = std::move(document);
}

void AdjustmentsViewController::homeClicked(ui::Sender&)
{
    if (auto* nav = navigationController())
        nav->popToRootViewControllerAnimated(true);
}

// The photo browser belongs to the application shell; until it is there the button is not shown.
void AdjustmentsViewController::openPhotoClicked(ui::Sender&) {}

void AdjustmentsViewController::takePhotoClicked(ui::Sender&)
{
    if (!photos::ImagePickerController::isSourceTypeAvailable(photos::ImagePickerSourceType::Camera))
        return;
    auto* nav = navigationController();
    if (nav)
        nav->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    auto picker = std::make_shared<photos::ImagePickerController>();
    picker->sourceType = photos::ImagePickerSourceType::Camera;
    picker->delegate = std::static_pointer_cast<AdjustmentsViewController>(shared_from_this());
    presentViewController(picker, true);
}

void AdjustmentsViewController::imagePickerControllerDidCancel(photos::ImagePickerController& picker)
{
    picker.dismissViewControllerAnimated(true);
}

void AdjustmentsViewController::imagePickerController(photos::ImagePickerController& picker,
    const photos::PickedMediaInfo& info)
{
    auto picked = info.editedImage ? info.editedImage : info.originalImage;
    std::string error;
    auto document = makeImageDocument(fixOrientation(picked), true, std::nullopt, &error);
    picker.dismissViewControllerAnimated(true);
    if (!document) {
        showPhotoCannotOpenAlert(error);
        return;
    }
    auto editor = AdjustmentsViewController::create();
    editor->setImageDocument(document);
    if (auto* nav = navigationController())
        nav->pushViewController(editor, true);
}
