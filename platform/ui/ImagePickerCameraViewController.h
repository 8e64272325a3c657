#pragma once
#include <memory>

#include "platform/ui/Creatable.h"
#include "platform/ui/ViewController.h"

namespace foundation {
class Timer;
}
namespace photos {
class FrameSource;
}

namespace ui {

class Button;
class ImagePickerController;
class ImageView;
class Label;

// The picker's camera: the live picture over the screen with a bar holding Cancel and the shutter.
// The shutter reports the frame in sight. Without a camera it says so and the shutter is off.
class ImagePickerCameraViewController : public ViewController {
    UI_CREATABLE(ImagePickerCameraViewController)
public:
    ~ImagePickerCameraViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Shows the newest frame (the preview's timer calls it).
    void updatePreview();
    void takePicture();

    const std::shared_ptr<ImageView>& preview() const { return preview_; }
    const std::shared_ptr<Button>& shutterButton() const { return shutter_; }

    static constexpr double barHeight = 96;
    static constexpr double previewInterval = 1.0 / 30;

protected:
    explicit ImagePickerCameraViewController(std::weak_ptr<ImagePickerController> picker);

private:
    void showNoCamera();

    std::weak_ptr<ImagePickerController> picker_;
    std::unique_ptr<photos::FrameSource> source_;
    bool running_ = false;
    std::shared_ptr<foundation::Timer> timer_;
    std::shared_ptr<ImageView> preview_;
    std::shared_ptr<Button> shutter_;
    std::shared_ptr<Button> cancel_;
    std::shared_ptr<Label> message_;
};

}  // namespace ui
