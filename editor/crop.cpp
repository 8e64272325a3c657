// The crop tool: its shapes, the overlay and its drags, and the committed crop.
#include <cmath>

#include "editor/AdjustmentsViewController.h"
#include "editor/crop_geometry.h"
#include "platform/foundation/SystemLog.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/PanGestureRecognizer.h"

namespace {

constexpr double kShadeAlpha = 0.7;
const gfx::Color kCropLineColor = gfx::Color::grey(double(0.7f));
const gfx::Color kPresetColor = gfx::Color::grey(0.6);
const gfx::Color kChosenPresetColor = gfx::Color::grey(233 / 255.0);

// The half pixel puts the line on pixel centres: at x 10 with width 1 it covers 10 to 11 instead
// of half of two columns. Saving and restoring keeps the cap, colour and width from leaking into
// later drawing.
void drawCropLine(gfx::BitmapContext& context, gfx::Color color, double x1, double y1, double x2, double y2,
    double lineWidth)
{
    context.save();
    context.setLineCap(gfx::BitmapContext::LineCap::Square);
    context.setStrokeColor(color);
    context.setLineWidth(lineWidth);
    context.strokeLine({x1 + 0.5, y1 + 0.5}, {x2 + 0.5, y2 + 0.5});
    context.restore();
}

}  // namespace

void AdjustmentsViewController::UnselectCropPresets()
{
    for (auto& label : cropPresetLabels)
        label->setTextColor(kPresetColor);
}

// Builds the preview anew in a fixed order: loaded picture, effect, adjustments, then the recorded
// turns. No crop is applied, so the result is the whole picture. Without an original image nothing
// changes.
void AdjustmentsViewController::RebuildUncutPreview()
{
    if (!originalImage)
        return;
    RestoreLoadedPreview();
    // "Original" applies too: the look buffer then follows the base instead of keeping old rows.
    ApplyEffect(curEffectIdx, false);
    if (adjustmentsSet())
        UpdatePreview();
    for (int64_t code : getRotationHistory())
        turnPreview(code, false);
}

// Starts a crop or changes the shape of an open one; the button's tag is the shape. A tag outside
// the labels lights none of them but is still used as the shape.
void AdjustmentsViewController::cropPresetClicked(ui::Button& button)
{
    const int64_t shape = button.tag();
    UnselectCropPresets();
    if (shape >= 0 && shape < int64_t(cropPresetLabels.size()))
        cropPresetLabels[size_t(shape)]->setTextColor(kChosenPresetColor);
    // After a committed crop the preview holds just the cut part, so the whole picture is rebuilt
    // for the new rectangle to choose from. This has to be tested before croppingMode is set
    // below.
    if (!croppingMode && isCropped) {
        RebuildUncutPreview();
        isCropped = false;
    }
    croppingMode = true;
    auto view = imageView.lock();
    if (!view)
        return;
    // In an open crop the view shows the shaded overlay. Putting the clean picture back first
    // keeps the new overlay from being drawn over the old one.
    if (imageBeforeCrop)
        view->setImage(imageBeforeCrop);
    cropType = shape;
    auto shown = view->image();
    if (!shown)
        return;
    // The first preset of a crop keeps the clean picture here; later presets and drags start from
    // it until applyCrop lets it go.
    if (!imageBeforeCrop)
        imageBeforeCrop = shown;
    cropRectangle = firstCropRectangle(shown->size(), shape);
    updateCropOverlay(shown);
}

// Draws the picture, the shade and the lines into a new image and shows that. The argument must be
// the clean picture, or each redraw would darken the surroundings further.
void AdjustmentsViewController::updateCropOverlay(const std::shared_ptr<const gfx::Image>& image)
{
    if (!image)
        return;
    const gfx::Size size = image->size();
    auto drawing = gfx::ImageContext::create(size, 1.0, gfx::PhotoWithAlphaBitmapInfo);
    if (!drawing)
        return;
    drawing->drawImage(*image, {0, 0, size.width, size.height});
    auto& context = drawing->context();
    // Under the even-odd rule a point inside both rectangles counts twice and is not filled, so
    // the shade covers just the area outside the crop.
    gfx::Path shade;
    shade.addRect({0, 0, size.width, size.height});
    shade.addRect(cropRectangle);
    context.setFillColor(gfx::Color::black().withAlpha(kShadeAlpha));
    context.fillPath(shade, gfx::BitmapContext::FillRule::EvenOdd);

    const int64_t x0 = int64_t(cropRectangle.x()), y0 = int64_t(cropRectangle.y());
    const int64_t wd = int64_t(cropRectangle.size.width), ht = int64_t(cropRectangle.size.height);
    // The last column and row lie inside the rectangle: x 10 with width 100 runs from 10 to 109.
    const int64_t x1 = x0 + wd - 1, y1 = y0 + ht - 1;
    auto line = [&](int64_t ax, int64_t ay, int64_t bx, int64_t by) {
        drawCropLine(context, kCropLineColor, double(ax), double(ay), double(bx), double(by), 1);
    };
    line(x0, y0, x1, y0);
    line(x1, y0, x1, y1);
    line(x1, y1, x0, y1);
    line(x0, y1, x0, y0);
    // The thirds.
    for (int64_t k : {1, 2}) {
        // Multiplying before dividing keeps the rounding small: a width of 100 gives 33 and 66.
        line(x0 + k * wd / 3, y0, x0 + k * wd / 3, y1);
        line(x0, y0 + k * ht / 3, x1, y0 + k * ht / 3);
    }
    if (auto view = imageView.lock()) {
        view->setImage(drawing->makeImage());
        view->setNeedsDisplay();
    }
}

// The touch is moved into the displayed picture's coordinates by taking off its origin, while
// cropRectangle stays in image units and needs the display scale to be compared with it.
void AdjustmentsViewController::handleCropSwipes(ui::PanGestureRecognizer& gesture)
{
    using State = ui::GestureRecognizer::State;
    auto view = imageView.lock();
    if (!view || !view->image())
        return;
    const gfx::Size image = view->image()->size();
    const CropDisplay display = cropDisplay(view->frame().size, image);
    const gfx::Point location = gesture.locationInView(view.get());
    const gfx::Point touch{location.x - display.originX, location.y - display.originY};
    const double s = display.scale;
    if (gesture.state() == State::Began) {
        cropRectanglePointDragged = cropHandleAt(cropRectangle, display.scale, touch);
        // Remembers where inside the rectangle the finger landed: at scale 0.5 a left edge of 100
        // is shown at 50, so a touch at 60 gives an offset of 10.
        cropOffsetFromOrigin = {touch.x - s * cropRectangle.x(), touch.y - s * cropRectangle.y()};
        if (cropRectanglePointDragged != kNoHandle)
            foundation::SystemLog::printf("Started dragging crop rectangle point. Point ID: %zd",
                ssize_t(cropRectanglePointDragged));
    }
    // The handle is picked when the swipe begins, so one that starts off the rectangle's handles
    // is ignored to its end.
    if (cropRectanglePointDragged == kNoHandle)
        return;
    const State state = gesture.state();
    if (state != State::Began && state != State::Changed && state != State::Ended)
        return;
    cropRectangle = dragCropRectangle(cropRectangle, cropRectanglePointDragged, cropType, touch, display.scale,
        cropOffsetFromOrigin, image);
    // The view still shows the last overlay, so the clean picture goes back before the next one is
    // drawn.
    if (imageBeforeCrop)
        view->setImage(imageBeforeCrop);
    updateCropOverlay(view->image());
}

// Commits cropRectangle by cutting the untoned and the toned preview alike and handing both to
// takeTransformedPreview. With record set, the rectangle in force before goes to history, which
// must happen before prevCropRectangle is overwritten.
void AdjustmentsViewController::applyCrop(bool record)
{
    if (record) {
        // An empty rectangle means that no crop came before, so the whole preview is recorded as
        // the previous state.
        if (prevCropRectangle == gfx::Rect{})
            prevCropRectangle = {0, 0, double(previewWidth), double(previewHeight)};
        AddCropToHistory(prevCropRectangle);
        if (undoButton)
            undoButton->setHidden(false);
    }
    // Also without a record (undo and redo): the next crop records the one in force as its previous.
    prevCropRectangle = cropRectangle;
    UnselectCropPresets();
    finalCropRectangle = cropFractions(cropRectangle, originalImageSize, netQuarterTurns(getRotationHistory()));
    auto view = imageView.lock();
    if (view && imageBeforeCrop)
        view->setImage(imageBeforeCrop);

    shouldOffsetData = false;
    const size_t rowBytes = previewRowLength();
    auto base = wrapPixels(originalImageData, previewWidth, previewHeight, int32_t(rowBytes), originalImage);
    std::shared_ptr<gfx::Image> toned;
    // The toned picture is wrapped only if its buffer holds all the rows. Otherwise it stays null,
    // and cropImage returns null for it.
    if (previewHeight > 0 && previewImageData.size() >= rowBytes * size_t(previewHeight))
        toned = wrapPixels(previewImageData, previewWidth, previewHeight, int32_t(rowBytes), originalImage);
    auto cutBase = cropImage(base, cropRectangle);
    auto cutToned = cropImage(toned, cropRectangle);
    takeTransformedPreview(cutBase, cutToned);
    // With croppingMode off and isCropped on, the next preset click knows to rebuild the uncut
    // picture. Dropping imageBeforeCrop makes that click keep a fresh one.
    croppingMode = false;
    imageBeforeCrop.reset();
    isCropped = true;
}

std::shared_ptr<gfx::Image> AdjustmentsViewController::cropImage(const std::shared_ptr<const gfx::Image>& image,
    gfx::Rect rectangle) const
{
    if (!image)
        return nullptr;
    // Clamped first, so a rectangle reaching past the picture is cut to what exists.
    const gfx::Rect part = clampCropToImage(rectangle, {double(image->width()), double(image->height())});
    const double w = part.size.width, h = part.size.height;
    // A fractional width is cut for the pixels but rounded up for the row: 100.5 gives 100 pixels
    // in rows of 404 bytes.
    auto context =
        gfx::BitmapContext::create(int(w), int(h), size_t(std::ceil(w)) * 4, image->bitmapInfo(), image->colorSpace());
    if (!context)
        return nullptr;
    context->clipToRect({0, 0, w, h});
    context->flipToTopLeftOrigin();
    // The whole picture is drawn shifted so that the part's corner lands on the origin, and the
    // context's edges do the cutting. A part at (40, 30) puts the picture at (-40, -30).
    context->drawImageOriented(*image, {-part.x(), -part.y(), double(image->width()), double(image->height())});
    return context->makeImage();
}
