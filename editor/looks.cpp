// The seven looks, their row of square thumbnails and the marking of the chosen one.

#include "editor/AdjustmentsViewController.h"
#include "editor/look_list.h"
#include "editor/look_thumbnails.h"
#include "editor/preview_geometry.h"
#include "editor/thumbnail_geometry.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// The box the preview is fitted into before the square is cut from it: a fitted 450 x 300 gives
// thumbnails of side 300.
constexpr double kThumbnailBox = 450;
const gfx::Color kLabelColor = gfx::Color::grey(0.6);
const gfx::Color kChosenLabelColor = gfx::Color::grey(0.9137255);

}  // namespace

// Presets, buttons and labels are rebuilt together, because one index serves all three: the look
// number, which the button's tag also carries. A change in the order of the looks therefore
// reaches the saved start look and the history records too.
void AdjustmentsViewController::InitEffectsThumbnails()
{
    effectThumbnailButtons.clear();
    effectThumbnailLabels.clear();
    effectPresets = makeEffectPresets();

    const gfx::Size source =
        GetProportionalSize({double(previewWidth), double(previewHeight)}, {kThumbnailBox, kThumbnailBox});
    const int32_t tw = int32_t(source.width);
    const int32_t th = int32_t(source.height);
    const ThumbnailGeometry geometry = thumbnailGeometry(isTablet());
    auto shown = shownImage();
    // The shown image's own row length is preferred, since its rows may be padded beyond the
    // pixels.
    const int32_t sourceRowBytes = shown ? int32_t(shown->bytesPerRow()) : previewRowBytes(previewWidth);
    const int64_t startEffect = foundation::UserDefaults::standard().integer("StartWithEffect");
    auto holder = effectsThumbsView.lock();
    const ThumbnailSquare square =
        thumbnailSquare(originalImageData.data(), previewWidth, previewHeight, sourceRowBytes, tw, th);
    const int32_t side = square.side;
    std::vector<std::vector<uint8_t>> thumbnails = lookThumbnailPixels(effectPresets, square, shouldOffsetData);

    double x = geometry.firstX;
    for (size_t i = 0; i < effectPresets.size(); ++i) {
        const EffectPreset& look = effectPresets[i];
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        button->setFrame({x, 0, geometry.buttonSize, geometry.buttonSize});
        button->setTag(long(i));
        button->setAccessibilityLabel(look.displayName);
        // The button owns this handler, so a strong pointer to itself would form a cycle and it
        // would never be freed. The weak pointer to the controller likewise lets the screen go
        // while its buttons remain.
        std::weak_ptr<ui::Button> weakButton = button;
        std::weak_ptr<AdjustmentsViewController> self = sharedFromThis();
        button->addTarget(
            [self, weakButton](ui::Sender&) {
                auto controller = self.lock();
                auto tapped = weakButton.lock();
                if (controller && tapped)
                    controller->EffectThumbnailClicked(*tapped);
            },
            ui::ControlEventTouchUpInside);

        gfx::Image::Layout layout{side, side, size_t(4 * side),
            shown ? shown->bitmapInfo() : imageDocument->image->bitmapInfo()};
        // The pixels are moved into the image, so thumbnails[i] must not be read after this.
        auto image = gfx::Image::create(layout, std::move(thumbnails[i]), imageDocument->image->orientation(), 1.0);
        // The same image serves all three states, so pressing or selecting does not change the
        // picture.
        for (unsigned state : {ui::ControlStateNormal, ui::ControlStateHighlighted, ui::ControlStateSelected})
            button->setImage(image, state);
        button->setImageContentMode(ui::ContentMode::ScaleToFill);

        auto label = ui::Label::create(gfx::Rect{x, geometry.labelY, geometry.buttonSize, geometry.labelHeight});
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setText(look.displayName);
        label->setFont(ui::Font::systemFontOfSize(geometry.labelFontSize));
        label->setTextColor(kLabelColor);

        if (holder) {
            holder->addSubview(button);
            holder->addSubview(label);
        }
        effectThumbnailButtons.push_back(button);
        effectThumbnailLabels.push_back(label);

        // Only marks the start look; applying it is not done here.
        if (int64_t(i) == startEffect) {
            button->layer()->setBorderColor(gfx::Color::white());
            button->layer()->setBorderWidth(geometry.chosenBorder);
            label->setTextColor(kChosenLabelColor);
        }
        x += geometry.step();
    }
}

// A tap on the look in force resets its adjustments and adds no history record. A tap on another
// look highlights it, renders it and records it. cancelButtonClicked relies on this difference to
// have a look rendered anew.
void AdjustmentsViewController::EffectThumbnailClicked(ui::Button& button)
{
    if (auto picker = adjustmentPickerView.lock())
        picker->setHidden(true);
    const int64_t tag = button.tag();
    if (tag == curEffectIdx) {
        resetAdjustments();
        if (tag != 0)
            UpdatePreview();
    } else {
        // Looked up before ApplyEffect, while curEffectIdx still names the look being left.
        // AddEffectToHistory stores curEffectIdx, so it has to come after.
        ui::Button* previous = curEffectIdx >= 0 && curEffectIdx < int64_t(effectThumbnailButtons.size())
            ? effectThumbnailButtons[size_t(curEffectIdx)].get()
            : nullptr;
        SelectThumbnailButton(button, previous, float(thumbnailGeometry(isTablet()).chosenBorder), gfx::Color::white());
        ApplyEffect(tag, true);
        AddEffectToHistory();
        if (curAdjustmentIdx != -1) {
            // The open adjustment is closed and its index cleared, then the row is built again
            // with the same adjustment passed in, so the user stays where they were.
            const int64_t open = curAdjustmentIdx;
            curAdjustmentIdx = -1;
            unselectAdjustmentButton();
            previousAdjustment.reset();
            InitAdjustmentsThumbnails(open);
        }
    }
    // Runs for both kinds of tap and reads curEffectIdx, so it has to follow the change of look.
    setLookControls();
    if (tag >= 0 && tag < int64_t(effectThumbnailLabels.size()))
        HighlightEffectButtonLabel(*effectThumbnailLabels[size_t(tag)]);
    SelectDefaultAdjustmentThumbnailButtons();
}

// The controls that only make sense once a look is applied.
void AdjustmentsViewController::setLookControls()
{
    const bool looked = curEffectIdx != 0;
    for (auto* button : {&undoButton, &redoButton, &compareButton})
        if (*button)
            (*button)->setHidden(!looked);
    if (!looked && cancelButton)
        cancelButton->setHidden(true);
    if (auto share = shareButton.lock())
        share->setHidden(!looked);
    if (auto save = saveButton.lock())
        save->setHidden(!looked);
    if (auto adjust = adjustEffectButton.lock())
        adjust->setEnabled(looked);
    if (compareButton)
        compareButton->setEnabled(looked);
}

void AdjustmentsViewController::SelectThumbnailButton(ui::Button& button, ui::Button* previous, float border,
    gfx::Color color)
{
    // Without this return, the last step would take away the border just drawn when both are the
    // same button.
    if (&button == previous)
        return;
    button.layer()->setBorderColor(color);
    button.layer()->setBorderWidth(border);
    if (previous)
        previous->layer()->setBorderWidth(0);
}

// Every label goes back to plain first, the chosen one included, so the marking has to come after
// the loop. Tablets mark by colour alone; elsewhere bold type marks the choice, and the colour set
// for the start look is dropped at the first call.
void AdjustmentsViewController::HighlightEffectButtonLabel(ui::Label& label)
{
    const double size = label.font().pointSize();
    for (auto& other : effectThumbnailLabels) {
        other->setTextColor(kLabelColor);
        if (!isTablet())
            other->setFont(ui::Font::systemFontOfSize(size));
    }
    if (isTablet())
        label.setTextColor(kChosenLabelColor);
    else
        label.setFont(ui::Font::boldSystemFontOfSize(size));
}
