// Quarter turns and flips of the preview, and the turns and flips in force.
#include <numbers>

#include "editor/AdjustmentsViewController.h"
#include "editor/crop_geometry.h"
#include "platform/graphics/BitmapContext.h"

namespace {

constexpr double kFadeSeconds = 0.5;

}  // namespace

// The codes in historyCut come first, then those of the history up to and including curHistoryIdx,
// so undone turns drop out: with three turns in the list and index 1, the first two count.
std::vector<int64_t> AdjustmentsViewController::getRotationHistory() const
{
    std::vector<int64_t> codes = historyCut.rotations;
    for (int64_t i = 0; i <= curHistoryIdx && i < int64_t(historyList.size()); ++i) {
        const HistoryAction& action = historyList[size_t(i)];
        if (action.actionType == HistoryAction::Rotation && action.settings.size() > 1)
            if (auto code = std::get_if<int64_t>(&action.settings[1]))
                codes.push_back(*code);
    }
    return codes;
}

// Worked out from the buffer rather than with previewRowBytes, because rotateImage passes 0 as the
// row length of its context and so does not fix it.
size_t AdjustmentsViewController::previewRowLength() const
{
    return previewHeight > 0 ? originalImageData.size() / size_t(previewHeight) : 0;
}

void AdjustmentsViewController::rotatePresetClicked(ui::Button& button)
{
    const int64_t code = button.tag();
    AddRotationToHistory(code);
    if (undoButton)
        undoButton->setHidden(false);
    rotateImage(code);
    // The rotate thumbnails show the turned photo.
    InitAdjustmentsThumbnails(curAdjustmentIdx, true);
}

void AdjustmentsViewController::rotateImage(int64_t code) { turnPreview(code, true); }

// Turns the untreated and the toned buffer alike, so that the Strength blend still pairs matching
// pixels. Just the base turn passes updateMatrix on, or imageTransform would count one turn twice.
void AdjustmentsViewController::turnPreview(int64_t code, bool updateMatrix)
{
    if (code < kTurnLeft || code > kFlipVertical || previewHeight <= 0)
        return;
    const size_t rowBytes = previewRowLength();
    // From here on the engine gets the pixels from their first byte. This has to be set before
    // takeTransformedPreview, whose UpdatePreview reads it.
    shouldOffsetData = false;
    auto base = wrapPixels(originalImageData, previewWidth, previewHeight, int32_t(rowBytes), originalImage);
    std::shared_ptr<gfx::Image> toned;
    // toned stays null when there are no toned pixels yet. The buffer may exceed its rows by the
    // offset's extra byte, hence no test for equality.
    if (previewImageData.size() >= rowBytes * size_t(previewHeight))
        toned = wrapPixels(previewImageData, previewWidth, previewHeight, int32_t(rowBytes), originalImage);
    if (!base)
        return;

    std::shared_ptr<gfx::Image> turnedBase, turnedToned;
    if (code == kFlipHorizontal || code == kFlipVertical) {
        const int32_t direction = code == kFlipHorizontal ? 0 : 1;
        turnedBase = flipImage(base, direction, updateMatrix);
        if (toned)
            turnedToned = flipImage(toned, direction, false);
    } else {
        const float angle = code == kTurnLeft ? -90.0f : 90.0f;
        turnedBase = rotateImage(base, angle, updateMatrix);
        if (toned)
            turnedToned = rotateImage(toned, angle, false);
        // The uncut size turns with the preview, cut or not.
        originalImageSize = {originalImageSize.height, originalImageSize.width};
    }
    takeTransformedPreview(turnedBase, turnedToned);
}

void AdjustmentsViewController::takeTransformedPreview(const std::shared_ptr<gfx::Image>& base,
    const std::shared_ptr<gfx::Image>& toned)
{
    if (!base)
        return;
    // With look 0 the base goes on screen, though currentImage still takes the toned picture.
    auto shown = toned && curEffectIdx != 0 ? toned : base;
    if (auto view = imageView.lock()) {
        view->setImage(shown);
        view->layer()->addAnimation(ui::Transition{ui::Transition::Type::Fade, kFadeSeconds});
    }
    // Size and buffers are replaced before UpdatePreview, which reads them together with the shown
    // picture's row length.
    previewWidth = base->width();
    previewHeight = base->height();
    currentImage = toned ? toned : base;
    originalImageData = base->copyPixels();
    if (toned) {
        previewImageData = toned->copyPixels();
        if (adjustmentsSet())
            UpdatePreview();
    }
}

// Suits quarter turns only, since the canvas simply swaps width and height.
std::shared_ptr<gfx::Image> AdjustmentsViewController::rotateImage(const std::shared_ptr<const gfx::Image>& image,
    float degreeAngle, bool updateMatrix)
{
    if (!image)
        return nullptr;
    const double w = image->width();
    const double h = image->height();
    auto context =
        gfx::BitmapContext::create(image->height(), image->width(), 0, image->bitmapInfo(), image->colorSpace());
    if (!context)
        return nullptr;
    const double radians = double(degreeAngle) * std::numbers::pi / 180;
    context->flipToTopLeftOrigin();
    // The turn is about the centre: for 810 x 1080 the canvas is 1080 x 810, its origin moves to
    // (540, 405), and the picture is drawn from (-405, -540).
    context->translate(h / 2, w / 2);
    context->rotate(radians);
    context->drawImageOriented(*image, {-w / 2, -h / 2, w, h});
    if (updateMatrix)
        imageTransform = imageTransform.rotated(radians);
    return context->makeImage();
}

// Direction 0 mirrors left to right, any other value top to bottom.
std::shared_ptr<gfx::Image> AdjustmentsViewController::flipImage(const std::shared_ptr<const gfx::Image>& image,
    int32_t direction, bool updateMatrix)
{
    if (!image)
        return nullptr;
    const double w = image->width();
    const double h = image->height();
    auto context = gfx::BitmapContext::create(image->width(), image->height(), image->bytesPerRow(),
        image->bitmapInfo(), image->colorSpace());
    if (!context)
        return nullptr;
    const double sx = direction == 0 ? -1 : 1;
    const double sy = direction == 0 ? 1 : -1;
    context->flipToTopLeftOrigin();
    // With the origin in the centre the mirrored picture stays on the canvas: at width 100, x = 10
    // is -40 from the centre, becomes 40 and lands at 90.
    context->translate(w / 2, h / 2);
    context->scale(sx, sy);
    context->drawImageOriented(*image, {-w / 2, -h / 2, w, h});
    if (updateMatrix)
        imageTransform = imageTransform.scaled(sx, sy);
    return context->makeImage();
}
