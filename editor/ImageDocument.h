// The photo handed to an editor: the upright image, a copy of its decoded pixels, its size and
// where it came from. Lives only in memory; its file URL is nominal and nothing is written there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/ImagePickerController.h"

class ImageDocument {
public:
    // A document at the given nominal URL (see nominalFileURL).
    explicit ImageDocument(std::string fileURL);

    // The documentation folder's "%f.img" for the current time in seconds since 1970.
    static std::string nominalFileURL();

    const std::string& fileURL() const { return fileURL_; }
    // A document keeps no contents and loads from none.
    std::optional<std::vector<uint8_t>> contentsForType(const std::string& type) const;
    bool loadFromContents(const std::vector<uint8_t>& contents, const std::string& type);

    std::shared_ptr<const gfx::Image> image;
    // The decoded pixels of image: rows of image->bytesPerRow() bytes, each holding at least the
    // width rounded up to a multiple of 4 pixels.
    std::vector<uint8_t> imageData;
    std::optional<std::string> imageURL;
    int32_t width = 0;
    int32_t height = 0;
    int32_t samplesPerPixel = 0;
    bool takenWithCamera = false;

private:
    std::string fileURL_;
};

// The most pixels a photo may have to open in the editor (the full-resolution work holds several
// copies of it).
inline constexpr int64_t kMaxEditorPixels = 100'000'000;

// A document over an upright image: its rows widened to hold the width rounded up to a multiple of
// 4 pixels when they are shorter (the added pixels repeat each row's last one), the pixel copy, the
// size truncated. Null, with the reason in `error`, for no image, an empty one or one with more
// than kMaxEditorPixels pixels.
std::shared_ptr<ImageDocument> makeImageDocument(std::shared_ptr<const gfx::Image> uprightImage, bool takenWithCamera,
    std::optional<std::string> imageURL, std::string* error);

// A photo file as the editor takes it: decoded, redrawn upright and wrapped in a document. Null,
// with the reason in `error`, when the file cannot be read or decoded or the photo cannot open.
std::shared_ptr<ImageDocument> openPhotoFile(const std::string& path, std::string* error);

// An image picker's photo as the editor takes it: the edited image when the picker gives one, else
// the original, redrawn upright and wrapped in a document as makeImageDocument does.
std::shared_ptr<ImageDocument> makePickedImageDocument(const ui::ImagePickerInfo& info, bool takenWithCamera,
    std::string* error);
