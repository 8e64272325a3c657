// The image picker as the editor uses it, until the photo library's own picker is part of the
// build: a source that is never available, so the take-photo buttons stay disabled.
#pragma once

#include <memory>

#include "platform/graphics/Image.h"
#include "platform/ui/ViewController.h"

namespace photos {

enum class ImagePickerSourceType { PhotoLibrary, Camera };

// What a picker hands back: the picked photo, and the edited one when the user edited it.
struct PickedMediaInfo {
    std::shared_ptr<gfx::Image> originalImage;
    std::shared_ptr<gfx::Image> editedImage;
};

class ImagePickerController;

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerController(ImagePickerController& picker, const PickedMediaInfo& info) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) = 0;
};

class ImagePickerController : public ui::ViewController {
public:
    static bool isSourceTypeAvailable(ImagePickerSourceType) { return false; }

    ImagePickerSourceType sourceType = ImagePickerSourceType::PhotoLibrary;
    std::weak_ptr<ImagePickerControllerDelegate> delegate;
};

}  // namespace photos
