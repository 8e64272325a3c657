#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/ui/Creatable.h"
#include "platform/ui/GraphicsTypes.h"
#include "platform/ui/ViewController.h"

namespace ui {

class ImagePickerController;

enum class ImagePickerControllerSourceType { PhotoLibrary, Camera };

// What a pick reports, by key. The picker gives the original image (the photo's stored pixels with
// its orientation, or the camera's frame); it never gives an edited image.
using ImagePickerInfo = std::map<std::string, std::shared_ptr<const Image>>;
inline constexpr const char* ImagePickerControllerOriginalImage = "ImagePickerControllerOriginalImage";
inline constexpr const char* ImagePickerControllerEditedImage = "ImagePickerControllerEditedImage";

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // A photo was picked or taken; the picker stays on screen until the delegate dismisses it.
    virtual void imagePickerController(ImagePickerController& picker, const ImagePickerInfo& info) = 0;
    // Cancel was tapped; by default the picker dismisses itself.
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker);
};

// The system's photo picker, presented modally: from the photo library, the albums and then an
// album's grid of photos; from the camera, a live preview with a shutter button. Cancel leaves
// without a photo. Reports reach the delegate on the main thread.
class ImagePickerController : public ViewController {
    UI_CREATABLE(ImagePickerController)
public:
    ~ImagePickerController() override;

    // The photo library always is (an empty or missing Pictures folder is an empty library); the
    // camera is when a capture device (or a test's frame source) is there.
    static bool isSourceTypeAvailable(ImagePickerControllerSourceType sourceType);

    ImagePickerControllerSourceType sourceType() const { return sourceType_; }
    // Before the picker's view is loaded.
    void setSourceType(ImagePickerControllerSourceType sourceType) { sourceType_ = sourceType; }
    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    void loadView() override;
    void viewDidLoad() override;

    // The screens call these.
    void finishPicking(std::shared_ptr<const Image> original);
    void cancel();

protected:
    ImagePickerController();

private:
    ImagePickerControllerSourceType sourceType_ = ImagePickerControllerSourceType::PhotoLibrary;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    std::shared_ptr<ViewController> content_;
};

}  // namespace ui
