#include "platform/ui/ImagePickerController.h"

namespace ui {

void ImagePickerControllerDelegate::imagePickerControllerDidCancel(ImagePickerController& picker)
{
    picker.dismissViewControllerAnimated(true);
}

std::shared_ptr<ImagePickerController> ImagePickerController::create() { return std::make_shared<ImagePickerController>(); }
ImagePickerController::ImagePickerController() = default;
ImagePickerController::~ImagePickerController() = default;

bool ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType sourceType)
{
    return sourceType == ImagePickerControllerSourceType::PhotoLibrary;
}

void ImagePickerController::loadView() { ViewController::loadView(); }
void ImagePickerController::viewDidLoad() {}

void ImagePickerController::finishPicking(std::shared_ptr<const Image> original)
{
    if (auto delegate = delegate_.lock())
        delegate->imagePickerController(*this, {{ImagePickerControllerOriginalImage, std::move(original)}});
}

void ImagePickerController::cancel()
{
    if (auto delegate = delegate_.lock())
        delegate->imagePickerControllerDidCancel(*this);
}

}  // namespace ui
