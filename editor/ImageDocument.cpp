/*
 * Turns a photo into the document an editor works on. openPhotoFile and makePickedImageDocument
 * get the image from a file or a picker and pass it through fixOrientation. Both end in
 * makeImageDocument, which checks the image, widens its rows and fills in the fields. A failure
 * comes back as a null pointer with a sentence for the user.
 */
#include "editor/ImageDocument.h"

#include <cstdio>
#include <cstring>

#include "editor/fix_orientation.h"
#include "editor/preview_geometry.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/Time.h"
#include "platform/graphics/ImageLoader.h"

ImageDocument::ImageDocument(std::string fileURL) : fileURL_(std::move(fileURL)) {}

std::string ImageDocument::nominalFileURL()
{
    // The format gives six decimals, so a time of 12.5 becomes 12.500000.img. Documents made
    // within the same microsecond would share a name.
    char name[64];
    std::snprintf(name, sizeof name, "%f.img", foundation::secondsSince1970());
    return "file://" + foundation::Folders::documentation() + "/" + name;
}

std::optional<std::vector<uint8_t>> ImageDocument::contentsForType(const std::string&) const { return std::nullopt; }

// Accepts any contents and leaves every field as it was.
bool ImageDocument::loadFromContents(const std::vector<uint8_t>&, const std::string&) { return true; }

namespace {

// The image with rows long enough for its width rounded up to a multiple of 4; each row's last
// pixel fills the added ones, so the preview's resize sees no dark edge.
std::shared_ptr<const gfx::Image> widenRows(const std::shared_ptr<const gfx::Image>& image)
{
    // A pixel takes four bytes: a width of 5 is rounded up to 8 pixels, so a row needs 32 bytes.
    const size_t needed = 4 * size_t(roundUpToMultipleOf4(image->width()));
    if (image->bytesPerRow() >= needed)
        return image;
    const int width = image->width();
    const int height = image->height();
    std::vector<uint8_t> rows(needed * size_t(height));
    for (int y = 0; y < height; ++y) {
        // Source and target rows each advance by their own stride, since the source may have
        // padding of a different length.
        const uint8_t* from = image->pixels() + size_t(y) * image->bytesPerRow();
        uint8_t* to = rows.data() + size_t(y) * needed;
        std::memcpy(to, from, 4 * size_t(width));
        // With a width of 5, pixel 4 is copied into places 5, 6 and 7.
        for (size_t x = 4 * size_t(width); x < needed; x += 4)
            std::memcpy(to + x, from + 4 * size_t(width - 1), 4);
    }
    // Only the stride changes. The layout keeps the real width, so the added pixels are row
    // padding and not part of the picture.
    gfx::Image::Layout layout = image->layout();
    layout.bytesPerRow = needed;
    return gfx::Image::create(layout, std::move(rows), image->orientation(), image->scale());
}

}  // namespace

std::shared_ptr<ImageDocument> makeImageDocument(std::shared_ptr<const gfx::Image> uprightImage, bool takenWithCamera,
    std::optional<std::string> imageURL, std::string* error)
{
    auto fail = [error](const char* reason) -> std::shared_ptr<ImageDocument> {
        // The caller may pass a null error pointer; the reason is then dropped.
        if (error)
            *error = reason;
        return nullptr;
    };
    if (!uprightImage)
        return fail("The photo could not be read.");
    const gfx::Size size = uprightImage->size();
    // Truncated before the test, just as the size is when stored below: 0.9 counts as 0 and is
    // refused.
    if (int64_t(size.width) < 1 || int64_t(size.height) < 1)
        return fail("The photo has no pixels.");
    // One factor is widened first, because 50,000 by 50,000 would overflow a 32-bit product.
    // Exactly kMaxEditorPixels is still accepted.
    if (int64_t(uprightImage->width()) * uprightImage->height() > kMaxEditorPixels)
        return fail("The photo is too large to edit.");
    auto image = widenRows(uprightImage);
    if (!image)
        return fail("The photo could not be read.");
    auto document = std::make_shared<ImageDocument>(ImageDocument::nominalFileURL());
    document->image = image;
    // Copied from the widened image, not from the one passed in, so that the rows match
    // image->bytesPerRow().
    document->imageData = image->copyPixels();
    document->width = int32_t(size.width);
    document->height = int32_t(size.height);
    document->takenWithCamera = takenWithCamera;
    document->imageURL = std::move(imageURL);
    return document;
}

std::shared_ptr<ImageDocument> openPhotoFile(const std::string& path, std::string* error)
{
    std::string why;
    auto image = gfx::ImageLoader::loadFile(path, &why);
    if (!image) {
        // The loader's own reason goes to the log with the path, while the caller gets a fixed
        // sentence.
        foundation::SystemLog::printf("%s: %s", path.c_str(), why.c_str());
        if (error)
            *error = "The photo could not be read.";
        return nullptr;
    }
    // makeImageDocument tests this too, but here an oversized photo is refused before
    // fixOrientation has to work on it.
    if (int64_t(image->width()) * image->height() > kMaxEditorPixels) {
        if (error)
            *error = "The photo is too large to edit.";
        return nullptr;
    }
    return makeImageDocument(fixOrientation(image), false, std::nullopt, error);
}

std::shared_ptr<ImageDocument> makePickedImageDocument(const ui::ImagePickerInfo& info, bool takenWithCamera,
    std::string* error)
{
    auto image = [&info](const char* key) -> std::shared_ptr<const gfx::Image> {
        // A key that is present with a null image is treated like a missing one, so the original
        // is tried next.
        auto found = info.find(key);
        return found == info.end() ? nullptr : found->second;
    };
    auto picked = image(ui::ImagePickerControllerEditedImage);
    if (!picked)
        picked = image(ui::ImagePickerControllerOriginalImage);
    return makeImageDocument(fixOrientation(picked), takenWithCamera, std::nullopt, error);
}
