/*
 * Hosts the picker's screens inside one controller and carries their results to the delegate. The
 * source type decides, when the view loads, whether the content is the camera screen or a
 * navigation stack that starts at the albums. The screens end by calling finishPicking or cancel,
 * which pass the outcome on through a weakly held delegate.
 */
#include "platform/ui/ImagePickerController.h"

#include "platform/photos/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerAlbumsViewController.h"
#include "platform/ui/ImagePickerCameraViewController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

namespace ui {

void ImagePickerControllerDelegate::imagePickerControllerDidCancel(ImagePickerController& picker)
{
    picker.dismissViewControllerAnimated(true);
}

ImagePickerController::ImagePickerController() = default;
ImagePickerController::~ImagePickerController() = default;

bool ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType sourceType)
{
    switch (sourceType) {
    case ImagePickerControllerSourceType::PhotoLibrary: return true;
    case ImagePickerControllerSourceType::Camera: return photos::Camera::isAvailable();
    }
    // Reached just for a value outside the enumerators.
    return false;
}

void ImagePickerController::loadView()
{
    auto root = View::create(Rect(0, 0, 320, 480));
    // The source type is read here and again in viewDidLoad, so a change after loading would not
    // replace the screen.
    root->setBackgroundColor(sourceType_ == ImagePickerControllerSourceType::Camera ? Color::black() : Color::white());
    setView(root);
}

void ImagePickerController::viewDidLoad()
{
    auto self = sharedFromThis();
    if (sourceType_ == ImagePickerControllerSourceType::Camera) {
        content_ = ImagePickerCameraViewController::create(self);
    } else {
        auto navigation = NavigationController::create(ImagePickerAlbumsViewController::create(self));
        content_ = navigation;
    }
    addChildViewController(content_);
    auto& contentView = content_->view();
    contentView->setFrame(view()->bounds());
    contentView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view()->addSubview(contentView);
    content_->didMoveToParentViewController(self);

    if (auto navigation = std::dynamic_pointer_cast<NavigationController>(content_)) {
        // Cancel stays at the right of the bar on every screen of the library.
        auto& bar = navigation->navigationBar();
        // Starting 78 from the right edge with a width of 70 leaves a margin of 8, which the
        // flexible left margin keeps when the bar widens.
        auto cancel =
            Button::create(Rect(bar->bounds().width() - 78, 0, 70, NavigationBar::height), ButtonType::System);
        cancel->setTitle("Cancel", ControlStateNormal);
        cancel->setTitleFont(Font::systemFontOfSize(17));
        cancel->setAccessibilityLabel("Cancel");
        cancel->setAutoresizingMask(AutoresizingFlexibleLeftMargin);
        // The picker owns the content that leads to this button, so a strong capture would keep
        // the picker alive through itself.
        std::weak_ptr<ImagePickerController> weakSelf = self;
        cancel->addTarget(
            [weakSelf](Sender&) {
                if (auto picker = weakSelf.lock())
                    picker->cancel();
            },
            ControlEventTouchUpInside);
        bar->addSubview(cancel);
    }
}

void ImagePickerController::finishPicking(std::shared_ptr<const Image> original)
{
    // With the delegate gone, the image is dropped and nothing dismisses the picker here.
    if (auto delegate = delegate_.lock())
        delegate->imagePickerController(*this, {{ImagePickerControllerOriginalImage, std::move(original)}});
}

void ImagePickerController::cancel()
{
    // With no delegate to decide, the picker dismisses itself, as the default delegate method
    // does.
    if (auto delegate = delegate_.lock())
        delegate->imagePickerControllerDidCancel(*this);
    else
        dismissViewControllerAnimated(true);
}

}  // namespace ui
