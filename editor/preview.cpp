// The preview in three buffers: the photo fitted to the image view, that with the look applied, and
// that with the five adjustments applied.
#include <algorithm>

#include "editor/AdjustmentsViewController.h"
#include "editor/pixel_pipeline.h"
#include "editor/preview_geometry.h"
#include "engine/api/looks.h"
#include "engine/api/pixel_utils.h"
#include "engine/api/tone_mapper.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"

namespace {

constexpr int64_t kNoLook = -1;

}  // namespace

gfx::Size AdjustmentsViewController::GetProportionalSize(gfx::Size source, gfx::Size box) const
{
    return proportionalSize(source, box);
}

std::shared_ptr<const gfx::Image> AdjustmentsViewController::shownImage() const
{
    auto view = imageView.lock();
    return view ? view->image() : nullptr;
}

// The pixels move into a shared vector that the image's release callback holds, so the memory
// lives as long as the image does. The byte layout follows sourceImage, but the orientation
// follows the picture on screen; each falls back to the document's, so a document must be loaded.
std::shared_ptr<gfx::Image> AdjustmentsViewController::wrapPixels(std::vector<uint8_t> pixels, int32_t width,
    int32_t height, int32_t rowBytes, const std::shared_ptr<const gfx::Image>& sourceImage) const
{
    gfx::Image::Layout layout;
    layout.width = width;
    layout.height = height;
    layout.bytesPerRow = size_t(rowBytes);
    layout.bitmapInfo = sourceImage ? sourceImage->bitmapInfo() : imageDocument->image->bitmapInfo();
    auto shown = shownImage();
    const gfx::ImageOrientation orientation = shown ? shown->orientation() : imageDocument->image->orientation();
    auto owned = std::make_shared<std::vector<uint8_t>>(std::move(pixels));
    uint8_t* memory = owned->data();
    return gfx::Image::create(
        layout, memory, [owned](uint8_t*) mutable { owned.reset(); }, orientation, 1.0,
        imageDocument->image->colorSpace());
}

// Sets the preview size, the untreated pixels, the byte offset and the base image, all before a
// start look can be picked.
void AdjustmentsViewController::InitPreview()
{
    if (!imageDocument || !imageDocument->image) {
        foundation::SystemLog::write("The editor was shown without a photo");
        return;
    }
    const auto& document = *imageDocument;
    const int32_t sourceWidth = roundUpToMultipleOf4(document.width);
    const int32_t sourceHeight = document.height;
    auto view = imageView.lock();
    const gfx::Size box = view ? view->frame().size : gfx::Size{320, 300};
    const gfx::Size fitted = GetProportionalSize({double(sourceWidth), double(sourceHeight)}, box);
    // A photo far narrower or flatter than the view would fit to no pixels at all.
    previewWidth = std::max<int32_t>(1, int32_t(fitted.width));
    previewHeight = std::max<int32_t>(1, int32_t(fitted.height));
    originalImageSize = {double(previewWidth), double(previewHeight)};

    const int32_t rowBytes = previewRowBytes(previewWidth);
    std::vector<uint8_t> pixels(size_t(previewHeight) * size_t(rowBytes), 0);
    image_resize_bilinear(sourceWidth, sourceHeight, int32_t(document.image->bytesPerRow()), previewWidth,
        previewHeight, rowBytes, 4, 8, document.imageData.data(), pixels.data());

    // Settled before a look is picked, because ToneMapImage and PostProcessImage pass it to the
    // pixel steps.
    shouldOffsetData = needsOneByteOffset(isTablet(), document.image->bitmapInfo(), document.takenWithCamera);

    // Copied before the move below empties pixels. ApplyEffect renders from this buffer, so a new
    // look replaces the last one instead of adding to it.
    originalImageData = pixels;
    gfx::Image::Layout layout{previewWidth, previewHeight, size_t(rowBytes), document.image->bitmapInfo()};
    auto owned = std::make_shared<std::vector<uint8_t>>(std::move(pixels));
    originalImage = gfx::Image::create(
        layout, owned->data(), [owned](uint8_t*) mutable { owned.reset(); }, document.image->orientation(), 1.0,
        document.image->colorSpace());
    if (view)
        view->setImage(originalImage);
    currentImage = originalImage;

    InitEffectsThumbnails();

    // Index 0 opens the photo without a look, as does an index with no button: with 10 buttons, 1
    // to 9 start a look and enable compare and adjust, while 10 leaves both off.
    const int64_t startEffect = foundation::UserDefaults::standard().integer("StartWithEffect");
    if (startEffect > 0 && startEffect < int64_t(effectThumbnailButtons.size()))
        EffectThumbnailClicked(*effectThumbnailButtons[size_t(startEffect)]);
    const bool started = startEffect > 0 && startEffect < int64_t(effectThumbnailButtons.size());
    if (compareButton)
        compareButton->setEnabled(started);
    if (auto adjust = adjustEffectButton.lock())
        adjust->setEnabled(started);
}

// Renders the look into a copy, so imageData stays as it was. With preview set, the result goes on
// screen and becomes currentImage and previewImageData, the input of later adjustments; otherwise
// it is just returned.
std::shared_ptr<gfx::Image> AdjustmentsViewController::ToneMapImage(int64_t effectIndex, bool preview,
    const std::vector<uint8_t>& imageData, int32_t width, int32_t height, int32_t stride,
    const std::shared_ptr<const gfx::Image>& sourceImage)
{
    // Original, -1 and an index past the presets give a plain copy.
    const bool hasLook =
        effectIndex != kOriginalLook && effectIndex != kNoLook && effectIndex < int64_t(effectPresets.size());
    std::vector<uint8_t> copy = toneMappedCopy(hasLook ? &effectPresets[size_t(effectIndex)] : nullptr,
        shouldOffsetData, imageData, width, height, stride);
    // Taken before copy is moved into the image. Under the offset it keeps the extra byte and is
    // longer than its rows.
    std::vector<uint8_t> kept;
    if (preview)
        kept = copy;
    auto image = wrapPixels(std::move(copy), width, height, stride, sourceImage);
    if (preview) {
        if (auto view = imageView.lock())
            view->setImage(image);
        currentImage = image;
        previewImageData = std::move(kept);
    }
    return image;
}

// The look starts from originalImageData, and the stored adjustments are not rendered here:
// without reset they stay in the map and show again at the next UpdatePreview.
void AdjustmentsViewController::ApplyEffect(int64_t effectIndex, bool reset)
{
    curEffectIdx = effectIndex;
    if (auto share = shareButton.lock())
        share->setEnabled(effectIndex != kOriginalLook);
    if (auto save = saveButton.lock())
        save->setEnabled(effectIndex != kOriginalLook);
    auto shown = shownImage();
    // The row length of the base preview, which the image view's picture always shares.
    const int32_t stride =
        shown ? int32_t(shown->bytesPerRow()) : int32_t(originalImageData.size() / size_t(std::max(previewHeight, 1)));
    ToneMapImage(effectIndex, true, originalImageData, previewWidth, previewHeight, stride, shown);
    if (reset)
        resetAdjustments();
}

// Fills in neutral values without redrawing; the slider and label move just for the adjustment now
// selected.
void AdjustmentsViewController::resetAdjustments()
{
    for (int64_t i = 0; i < 5; ++i) {
        const std::string key = getAdjustmentKeyForIndex(i);
        const float value = key == "Strength" ? 100.0f : 0.0f;
        adjustments[key] = value;
        if (i != curAdjustmentIdx)
            continue;
        // Contrast and Strength stand on the slider as they are; the others map -100..100 to
        // 0..100, so their reset value 0 puts the slider at 50 while the label reads 0.
        const bool direct = key == "Contrast" || key == "Strength";
        if (auto slider = adjustmentSlider.lock())
            slider->setValue(direct ? value : (value + 100) / 2, false);
        if (auto label = sliderValueLabel.lock())
            label->setText(std::to_string(int(value)));
    }
}

// previewImageData is left alone, so each new rendering starts again from the toned pixels and
// adjustments do not pile up. originalImg must have the same row length as imageData, as both are
// read with one rowBytes.
std::shared_ptr<gfx::Image> AdjustmentsViewController::PostProcessImage(bool preview,
    const std::vector<uint8_t>& imageData, int32_t width, int32_t height, const std::vector<uint8_t>& originalImg,
    const std::shared_ptr<const gfx::Image>& sourceImage)
{
    const int32_t rowBytes = sourceImage ? int32_t(sourceImage->bytesPerRow()) : 4 * width;
    std::vector<uint8_t> adjusted =
        adjustedCopy(adjustments, shouldOffsetData, flipTemperature, imageData, originalImg, height, rowBytes);
    auto image = wrapPixels(std::move(adjusted), width, height, rowBytes, sourceImage);
    if (preview) {
        if (auto view = imageView.lock())
            view->setImage(image);
        currentImage = image;
    }
    return image;
}

// Needs previewImageData filled by ToneMapImage or a turn; if it is shorter than its rows,
// adjustedCopy logs that and adjusts nothing.
void AdjustmentsViewController::UpdatePreview()
{
    PostProcessImage(true, previewImageData, previewWidth, previewHeight, originalImageData, shownImage());
}
