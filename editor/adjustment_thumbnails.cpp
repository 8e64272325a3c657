// The strip of thumbnail buttons under the tools: five presets of an adjustment, the five crop
// shapes or the four turns and flips, and the highlight that marks the preset in use.
#include <algorithm>

#include "editor/AdjustmentsViewController.h"
#include "editor/adjustment_table.h"
#include "editor/adjustment_thumbnails.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Resources.h"

namespace {

constexpr int32_t kPhoneHighlightWidth = 1;
constexpr float kTabletHighlightWidth = 2;
const gfx::Color kPhoneHighlight = gfx::Color::grey(223 / 255.0);
const gfx::Color kTabletHighlight = gfx::Color::white();

// The artwork names, ratios and orientations are all read by a button's position in the strip, so
// the tables of a tool must keep the same order.
const char* const kCropArtwork[] = {"crop_square", "crop_4x3", "crop_6x4", "crop_16x9", "crop_free"};
const float kCropRatios[] = {1.0f, 4.0f / 3.0f, 1.5f, 16.0f / 9.0f, 1.0f};
const char* const kRotateArtwork[] = {"rotate_left", "rotate_right", "flip_horizontal", "flip_vertical"};
const gfx::ImageOrientation kRotateShown[] = {gfx::ImageOrientation::Left, gfx::ImageOrientation::Right,
    gfx::ImageOrientation::UpMirrored, gfx::ImageOrientation::DownMirrored};

// The rendered crop thumbnail cut to the shape's top band, for when the shape has no artwork.
std::shared_ptr<const gfx::Image> cutToShape(const std::shared_ptr<gfx::Image>& image, int position)
{
    // Width divided by ratio: 90 pixels at 1.5 keep 60 rows. At least one row is kept.
    const int height = std::max(1, int(float(image->width()) / kCropRatios[position]));
    // A shape as tall as the image or taller is not cut, so the copy below cannot read past the
    // last row.
    if (height >= image->height())
        return image;
    gfx::Image::Layout layout{image->width(), height, image->bytesPerRow(), image->bitmapInfo()};
    return gfx::Image::createCopy(layout, image->pixels(), image->orientation(), image->scale());
}

// The rendered rotate thumbnail turned or flipped, for when the turn has no artwork.
std::shared_ptr<const gfx::Image> turned(const std::shared_ptr<gfx::Image>& image, int position)
{
    return gfx::ImageContext::redrawUpright(image->withOrientation(kRotateShown[position]));
}

}  // namespace

// Rebuilds the strip for one tool: the old buttons go, a thumbnail is rendered for each position,
// and the new buttons are stored under the index for the highlight code. Without forceUpdate
// nothing happens for the tool already shown, nor for an adjustment while curEffectIdx is 0.
void AdjustmentsViewController::InitAdjustmentsThumbnails(int64_t index, bool forceUpdate)
{
    if (!forceUpdate) {
        if (index == curAdjustmentIdx)
            return;
        // Both early returns come before curAdjustmentIdx is set, so a refused tool does not
        // become the current one.
        if (index != kCropTool && index != kRotateTool && curEffectIdx == 0)
            return;
    }
    curAdjustmentIdx = index;
    const bool tablet = isTablet();
    const bool crop = index == kCropTool;
    const bool rotate = index == kRotateTool;
    auto holder = adjustmentThumbsView.lock();
    // When the holder has gone, the strip is laid out for a width of 320.
    const ThumbnailStrip strip = thumbnailStrip(tablet, rotate, holder ? holder->bounds().width() : 320);
    const gfx::Size size = adjustmentThumbnailSize(previewWidth, previewHeight, rotate);

    if (adjustmentButtonsView) {
        // Walks a copy of the list, because removing a child changes the subviews being iterated.
        for (auto& child : std::vector(adjustmentButtonsView->subviews()))
            child->removeFromSuperview();
    } else {
        adjustmentButtonsView = ui::View::create(gfx::Rect{0, 0, strip.width, strip.side});
        // A phone turned sideways keeps the strip in the middle of its wider holder.
        adjustmentButtonsView->setAutoresizingMask(
            ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin);
        if (holder)
            holder->addSubview(adjustmentButtonsView);
    }

    const bool geometric = crop || rotate;
    // Before any look is applied there is no toned preview: the photo itself is shown.
    const std::vector<uint8_t>& source = previewImageData.empty() ? originalImageData : previewImageData;
    auto shown = shownImage();
    // Without a shown image the stride is worked out from the original's size: 6,400 bytes in 20
    // rows give 320 a row. The max keeps a height of 0 from causing a division by zero.
    const int32_t rowBytes =
        shown ? int32_t(shown->bytesPerRow()) : int32_t(originalImageData.size() / size_t(std::max(previewHeight, 1)));
    const gfx::BitmapInfo layout = shown ? shown->bitmapInfo() : imageDocument->image->bitmapInfo();
    const gfx::ImageOrientation orientation = shown ? shown->orientation() : imageDocument->image->orientation();
    // For crop and rotate this is Brightness's row, the fallback of adjustmentRange. The tests of
    // geometric below keep its presets and default position from being used.
    const auto& range = adjustmentRange(index);
    // The recorded position can be -1 after unselectPreviousAdjustmentThumbnailButton; no button
    // matches it, so the strip is built without a highlight.
    const int64_t highlighted =
        previousAdjustmentButton.count(index) ? previousAdjustmentButton[index] : int64_t(range.defaultPosition);

    std::vector<std::shared_ptr<ui::Button>> buttons;
    // The controller holds the buttons and the buttons hold their handlers. Strong pointers in a
    // handler would close a cycle and keep both alive.
    std::weak_ptr<AdjustmentsViewController> self = sharedFromThis();
    for (int position = 0; position < strip.count; ++position) {
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        // Buttons are one side plus one gap apart: with firstX 5, side 50 and gap 10 the third
        // starts at 5 + 2 * 60 = 125.
        button->setFrame({strip.firstX + position * (strip.side + strip.gap), strip.y, strip.side, strip.side});
        // The tag carries the position to the click handler, which picks the preset by it.
        button->setTag(position);
        std::weak_ptr<ui::Button> weakButton = button;
        button->addTarget(
            [self, weakButton](ui::Sender&) {
                auto controller = self.lock();
                auto tapped = weakButton.lock();
                if (controller && tapped)
                    controller->AdjustmentThumbnailClicked(*tapped);
            },
            ui::ControlEventTouchUpInside);

        // The preset is set on a copy, so a render elsewhere never sees a half-changed set.
        std::map<std::string, float> values = adjustments;
        // Only this tool's value is replaced, so the thumbnail shows the preset together with the
        // other adjustments in use.
        if (!geometric)
            values[range.key] = range.presets[size_t(position)];
        ThumbnailPixels rendered = renderAdjustmentThumbnail(source, originalImageData, previewWidth, previewHeight,
            rowBytes, size, rotate, shouldOffsetData, values);
        gfx::Image::Layout imageLayout{rendered.width, rendered.height, size_t(4 * rendered.width), layout};
        // The image is created over this buffer, so the vector is shared with the release callback
        // and lives until that callback lets it go.
        auto owned = std::make_shared<std::vector<uint8_t>>(std::move(rendered.pixels));
        std::shared_ptr<gfx::Image> image = gfx::Image::create(
            imageLayout, owned->data(), [owned](uint8_t*) mutable { owned.reset(); }, orientation, 1.0,
            imageDocument->image->colorSpace());

        std::shared_ptr<const gfx::Image> picture = image;
        if (crop) {
            auto artwork = ui::imageNamed(kCropArtwork[position]);
            picture = artwork ? artwork : cutToShape(image, position);
        } else if (rotate) {
            auto artwork = ui::imageNamed(kRotateArtwork[position]);
            picture = artwork ? artwork : turned(image, position);
        }
        for (unsigned state : {ui::ControlStateNormal, ui::ControlStateHighlighted, ui::ControlStateSelected})
            button->setImage(picture, state);
        button->setImageContentMode(geometric ? ui::ContentMode::ScaleAspectFit : ui::ContentMode::ScaleToFill);

        // A tablet uses the button's own border, a phone an extra layer around it. Code that takes
        // the highlight off must undo the same kind.
        if (!geometric && position == highlighted) {
            if (tablet) {
                button->layer()->setBorderColor(kTabletHighlight);
                button->layer()->setBorderWidth(kTabletHighlightWidth);
            } else {
                addOuterBorderToView(*button, kPhoneHighlight, kPhoneHighlightWidth);
            }
        }
        adjustmentButtonsView->addSubview(button);
        buttons.push_back(button);
    }
    // Records the default too, so the next tap knows which button has to lose its border.
    if (!geometric)
        previousAdjustmentButton[index] = highlighted;
    // Buttons of other tools stay in the map although their views have left the strip, so
    // moveAdjustmentHighlight can still work on them.
    adjustmentThumbnailButtons[index] = std::move(buttons);
}

// Routes a tap by the current tool. Crop and rotate have their own handlers; for an adjustment the
// highlight moves first, then the value, slider and label follow, and history and preview come
// last.
void AdjustmentsViewController::AdjustmentThumbnailClicked(ui::Button& button)
{
    if (auto picker = adjustmentPickerView.lock())
        picker->setHidden(true);
    if (curAdjustmentIdx == kRotateTool) {
        rotatePresetClicked(button);
        return;
    }
    if (curAdjustmentIdx == kCropTool) {
        cropPresetClicked(button);
        return;
    }
    // The second test matters because adjustmentRange would answer an unknown index with
    // Brightness's row, and the tap would change Brightness.
    if (curEffectIdx == 0 || !isAdjustmentTool(curAdjustmentIdx))
        return;
    const auto& strip = adjustmentThumbnailButtons[curAdjustmentIdx];
    // Here -1 means that no button is highlighted, whether nothing was recorded or the highlight
    // was taken off.
    const int64_t recorded =
        previousAdjustmentButton.count(curAdjustmentIdx) ? previousAdjustmentButton[curAdjustmentIdx] : int64_t(-1);
    ui::Button* previous = recorded >= 0 && recorded < int64_t(strip.size()) ? strip[size_t(recorded)].get() : nullptr;
    if (isTablet())
        SelectThumbnailButton(button, previous, kTabletHighlightWidth, kTabletHighlight);
    else
        SelectAdjustmentThumbnailButtonIPhone(previous, kPhoneHighlightWidth, kPhoneHighlight, button);
    previousAdjustmentButton[curAdjustmentIdx] = button.tag();

    const auto& range = adjustmentRange(curAdjustmentIdx);
    // The strip sets tags 0 to 4. The clamp keeps any other tag within the five presets: 7 would
    // give the last one.
    const float value = range.presets[size_t(std::clamp<long>(button.tag(), 0, 4))];
    adjustments[range.key] = value;
    // For Brightness, tag 1 means -33: the slider goes to (-33 + 100) / 2 = 33.5, while the label
    // shows -33.
    if (auto slider = adjustmentSlider.lock())
        slider->setValue(sliderPositionForValue(curAdjustmentIdx, value), false);
    if (auto label = sliderValueLabel.lock())
        label->setText(std::to_string(int(value)));
    // These calls take no arguments and work from the controller's state, so the new value must
    // already be in adjustments.
    AddAdjustmentsToHistory();
    UpdatePreview();
    if (undoButton)
        undoButton->setHidden(false);
}

// Moves the highlights only; the values in adjustments stay as they are. A strip not built yet is
// skipped, and starts at its default if nothing is recorded when it is built.
void AdjustmentsViewController::SelectDefaultAdjustmentThumbnailButtons()
{
    for (int64_t index = kBrightness; index <= kStrength; ++index)
        moveAdjustmentHighlight(index, adjustmentRange(index).defaultPosition);
}

// Takes the highlight off the recorded button and gives it to the one at position. Nothing happens
// when the two are equal, when position is outside the strip or when the strip was never built.
// Passing -1 therefore does not clear a highlight.
void AdjustmentsViewController::moveAdjustmentHighlight(int64_t index, int64_t position)
{
    auto buttons = adjustmentThumbnailButtons.find(index);
    if (buttons == adjustmentThumbnailButtons.end())
        return;
    const int64_t recorded = previousAdjustmentButton.count(index) ? previousAdjustmentButton[index] : -1;
    if (recorded == position || position < 0 || position >= int64_t(buttons->second.size()))
        return;
    ui::Button* previous =
        recorded >= 0 && recorded < int64_t(buttons->second.size()) ? buttons->second[size_t(recorded)].get() : nullptr;
    ui::Button& chosen = *buttons->second[size_t(position)];
    if (isTablet())
        SelectThumbnailButton(chosen, previous, kTabletHighlightWidth, kTabletHighlight);
    else
        SelectAdjustmentThumbnailButtonIPhone(previous, kPhoneHighlightWidth, kPhoneHighlight, chosen);
    previousAdjustmentButton[index] = position;
}

// Leaves the current tool without a highlight. Recording -1 keeps a rebuilt strip unmarked and
// tells the next tap that there is no border to remove.
void AdjustmentsViewController::unselectPreviousAdjustmentThumbnailButton()
{
    auto buttons = adjustmentThumbnailButtons.find(curAdjustmentIdx);
    auto recorded = previousAdjustmentButton.find(curAdjustmentIdx);
    if (buttons == adjustmentThumbnailButtons.end() || recorded == previousAdjustmentButton.end() ||
        recorded->second < 0 || recorded->second >= int64_t(buttons->second.size()))
        return;
    ui::Button& button = *buttons->second[size_t(recorded->second)];
    button.layer()->setBorderWidth(0);
    recorded->second = -1;
    // On a phone the highlight is a layer added by addOuterBorderToView, so setting the border
    // width to 0 does not remove it.
    if (!isTablet() && !button.layer()->sublayers().empty())
        button.layer()->sublayers().back()->removeFromSuperlayer();
}

void AdjustmentsViewController::SelectAdjustmentThumbnailButtonIPhone(ui::Button* previous, int32_t borderWidth,
    gfx::Color borderColor, ui::Button& viewToModify)
{
    // The button already has its border, so another tap on it must not add a second layer.
    if (previous == &viewToModify)
        return;
    addOuterBorderToView(viewToModify, borderColor, borderWidth);
    // The border is found only by being the last sublayer. A layer added above it later would be
    // removed in its place.
    if (previous && !previous->layer()->sublayers().empty())
        previous->layer()->sublayers().back()->removeFromSuperlayer();
}

// Adds a layer that is larger than the view by the width on each side, so the border surrounds the
// picture instead of covering its edge. A 50 by 50 view with width 1 gets a frame at -1, -1 of 52
// by 52.
void AdjustmentsViewController::addOuterBorderToView(ui::View& view, gfx::Color color, int32_t width)
{
    auto border = std::make_shared<ui::Layer>();
    const gfx::Rect bounds = view.bounds();
    border->setFrame({-double(width), -double(width), bounds.width() + 2.0 * width, bounds.height() + 2.0 * width});
    border->setBorderColor(color);
    border->setBorderWidth(width);
    view.layer()->addSublayer(border);
    // The border lies wholly outside the view's bounds, so clipping to them would hide it.
    view.layer()->setMasksToBounds(false);
}
