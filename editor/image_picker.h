// The system image picker as the editor uses it, standing in until the photo library's picker is
// part of the build (same names, same reports): its camera is never available, so the take-photo
// buttons stay disabled.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/ui/GraphicsTypes.h"
#include "platform/ui/ViewController.h"

namespace ui {

class ImagePickerController;

enum class ImagePickerControllerSourceType { PhotoLibrary, Camera };

using ImagePickerInfo = std::map<std::string, std::shared_ptr<const Image>>;
inline constexpr const char* ImagePickerControllerOriginalImage = "ImagePickerControllerOriginalImage";
inline constexpr const char* ImagePickerControllerEditedImage = "ImagePickerControllerEditedImage";

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerController(ImagePickerController& picker, const ImagePickerInfo& info) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) = 0;
};

class ImagePickerController : public ViewController {
    UI_CREATABLE(ImagePickerController)
public:
    static bool isSourceTypeAvailable(ImagePickerControllerSourceType) { return false; }

    ImagePickerControllerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerControllerSourceType sourceType) { sourceType_ = sourceType; }
    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }

private:
    ImagePickerController() = default;
    ImagePickerControllerSourceType sourceType_ = ImagePickerControllerSourceType::PhotoLibrary;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
};

} // namespace ui
