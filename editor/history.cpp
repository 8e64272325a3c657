// The edit history: records appended at the cursor.
#include <algorithm>

#include "editor/AdjustmentsViewController.h"
#include "editor/adjustment_table.h"
#include "editor/crop_geometry.h"
#include "editor/preview_geometry.h"

// The cursor ends on the last record, with nothing to redo. With four records and the cursor at 1,
// the list shrinks to two, grows to three, and the cursor moves to 2. A negative cursor means no
// record yet: the new one becomes the starting point and enables neither undo nor compare.
void AdjustmentsViewController::AddHistoryAction(HistoryAction action)
{
    const bool hadRecord = curHistoryIdx >= 0;
    // A new record drops the redo tail.
    if (hadRecord && curHistoryIdx < int64_t(historyList.size()) - 1)
        historyList.resize(size_t(curHistoryIdx + 1));
    historyList.push_back(std::move(action));
    if (hadRecord) {
        if (compareButton)
            compareButton->setEnabled(true);
        if (undoButton)
            undoButton->setEnabled(true);
    }
    if (redoButton)
        redoButton->setEnabled(false);
    ++curHistoryIdx;
}

void AdjustmentsViewController::AddEffectToHistory()
{
    HistoryAction action;
    action.actionType = HistoryAction::Look;
    action.needsToRevert = false;
    action.settings.push_back(curEffectIdx);
    AddHistoryAction(std::move(action));
}

// The look sits at 0, the open adjustment at 1 and the five values from 2 on.
// ReapplyCurrentHistoryItem reads them by these positions, so both must change together.
void AdjustmentsViewController::AddAdjustmentsToHistory()
{
    HistoryAction action;
    action.actionType = HistoryAction::Adjustments;
    action.needsToRevert = false;
    action.settings.push_back(curEffectIdx);
    action.settings.push_back(curAdjustmentIdx);
    for (int64_t i = 0; i < 5; ++i)
        action.settings.push_back(adjustments[getAdjustmentKeyForIndex(i)]);
    AddHistoryAction(std::move(action));
}

namespace {

// Where a crop record keeps its shape: after the look, the two rectangles and the five values.
constexpr size_t kCropShapeAt = 8;

// Settings are read by position and type. An index past the end, or a setting of another type,
// gives 0, which the callers take as look, adjustment or turn code 0.
int64_t integerAt(const HistoryAction& action, size_t index)
{
    if (index < action.settings.size())
        if (auto value = std::get_if<int64_t>(&action.settings[index]))
            return *value;
    return 0;
}

gfx::Rect rectangleAt(const HistoryAction& action, size_t index)
{
    if (index < action.settings.size())
        if (auto value = std::get_if<gfx::Rect>(&action.settings[index]))
            return *value;
    return {};
}

template <class T>
void setEnabled(const std::shared_ptr<T>& control, bool enabled)
{
    if (control)
        control->setEnabled(enabled);
}

}  // namespace

void AdjustmentsViewController::AddCropToHistory(gfx::Rect previousCrop)
{
    HistoryAction action;
    action.actionType = HistoryAction::Crop;
    // Undo has to reverse the geometry itself, not only put values back, so the record keeps the
    // new rectangle at 1 for redo and the previous one at 2 for undo.
    action.needsToRevert = true;
    action.settings = {curEffectIdx, cropRectangle, previousCrop};
    for (int64_t i = 0; i < 5; ++i)
        action.settings.push_back(adjustments[getAdjustmentKeyForIndex(i)]);
    // The shape goes last, after the values, so that an undo brings back the square rule of the
    // crop it returns to.
    action.settings.push_back(cropType);
    AddHistoryAction(std::move(action));
}

// Searches from the cursor down for the latest crop record, so the cursor has to be moved first.
// Record 0 is the starting point and is not searched. With no crop above it, the shape kept at the
// cut applies, or the current one when there is no cut.
int64_t AdjustmentsViewController::cropTypeInForce() const
{
    for (int64_t i = std::min(curHistoryIdx, int64_t(historyList.size()) - 1); i > 0; --i) {
        const HistoryAction& action = historyList[size_t(i)];
        if (action.actionType == HistoryAction::Crop && action.settings.size() > kCropShapeAt)
            return integerAt(action, kCropShapeAt);
    }
    return historyCut.taken ? historyCut.cropType : cropType;
}

// Redo replays the code as it stands, undo passes it through inverseTurnCode.
void AdjustmentsViewController::AddRotationToHistory(int64_t code)
{
    HistoryAction action;
    action.actionType = HistoryAction::Rotation;
    action.needsToRevert = true;
    action.settings = {curEffectIdx, code};
    for (int64_t i = 0; i < 5; ++i)
        action.settings.push_back(adjustments[getAdjustmentKeyForIndex(i)]);
    AddHistoryAction(std::move(action));
}

void AdjustmentsViewController::undoButtonClicked()
{
    // Record 0 is the starting state and cannot be undone; an empty list is turned away here too.
    if (curHistoryIdx <= 0 || curHistoryIdx >= int64_t(historyList.size()))
        return;
    croppingMode = false;
    imageBeforeCrop.reset();
    const HistoryAction action = historyList[size_t(curHistoryIdx)];
    if (action.needsToRevert) {
        if (action.actionType == HistoryAction::Rotation) {
            turnPreview(inverseTurnCode(integerAt(action, 1)), true);
        } else if (action.actionType == HistoryAction::Crop && curHistoryIdx > 1) {
            // A crop cannot be widened in place, so the preview is rebuilt uncut and then cropped
            // to the rectangle that was in force before. At cursor 1 this is skipped, since the
            // step back to record 0 restores a whole preview below.
            curEffectIdx = integerAt(action, 0);
            RebuildUncutPreview();
            cropRectangle = rectangleAt(action, 2);
            applyCrop(false);
        }
    }
    // From here on the cursor names the record being returned to. cropTypeInForce and
    // ReapplyCurrentHistoryItem both read it, so neither may run earlier.
    --curHistoryIdx;
    if (action.actionType == HistoryAction::Crop)
        cropType = cropTypeInForce();
    setEnabled(redoButton, true);
    // Once the looks panel has hidden them, a turn or crop shows undo and its undo shows redo.
    if (redoButton)
        redoButton->setHidden(false);
    if (curHistoryIdx == 0) {
        setEnabled(undoButton, false);
        setEnabled(compareButton, false);
    }
    // Back at the first record, the preview kept at the cut comes back as it was shown, also after
    // a crop, whose rebuild would render the look anew over the turned photo.
    if (action.actionType != HistoryAction::Crop || curHistoryIdx == 0)
        ReapplyCurrentHistoryItem(true);
}

void AdjustmentsViewController::redoButtonClicked()
{
    // An empty list with the cursor at -1 ends here as well, as 0 >= 0.
    if (curHistoryIdx + 1 >= int64_t(historyList.size()))
        return;
    ++curHistoryIdx;
    setEnabled(undoButton, true);
    setEnabled(compareButton, true);
    if (curHistoryIdx + 1 == int64_t(historyList.size()))
        setEnabled(redoButton, false);
    ReapplyCurrentHistoryItem(false);
}

// Brings the editor to the record under the cursor, which must be a valid index. After an undo the
// geometry has already been reversed, so turn and crop records only put settings back; on redo
// they carry out the turn or crop again. Look records work the same both ways.
void AdjustmentsViewController::ReapplyCurrentHistoryItem(bool afterUndo)
{
    const HistoryAction action = historyList[size_t(curHistoryIdx)];
    const int64_t look = integerAt(action, 0);
    // curEffectIdx still has to name the look being left, because that look's button loses its
    // border here; hence the call comes before the look changes. An index outside the thumbnails
    // leaves the highlight alone.
    auto moveLookHighlight = [this](int64_t to) {
        if (to == curEffectIdx || to < 0 || to >= int64_t(effectThumbnailButtons.size()))
            return;
        ui::Button* previous = curEffectIdx >= 0 && curEffectIdx < int64_t(effectThumbnailButtons.size())
            ? effectThumbnailButtons[size_t(curEffectIdx)].get()
            : nullptr;
        SelectThumbnailButton(*effectThumbnailButtons[size_t(to)], previous, isTablet() ? 3 : 1, gfx::Color::white());
        HighlightEffectButtonLabel(*effectThumbnailLabels[size_t(to)]);
    };
    switch (action.actionType) {
    case HistoryAction::Look: {
        moveLookHighlight(look);
        SelectDefaultAdjustmentThumbnailButtons();
        // A later record passes -1 to get only the kept pixels, over which the look is rendered
        // next. For record 0 of a cut history the finished picture comes back, so ApplyEffect is
        // skipped; without a cut the look is rendered over the loaded photo.
        restoreCutPreview(curHistoryIdx == 0 ? look : -1);
        if (curHistoryIdx != 0 || !historyCut.taken)
            ApplyEffect(look, true);
        auto looks = effectsView.lock();
        if (looks && looks->isHidden())
            chooseEffectsClicked(nullptr);
        break;
    }
    case HistoryAction::Adjustments:
        // The look is rendered only when it differs. The values come last because
        // ReapplyAdjustment ends with UpdatePreview.
        if (look != curEffectIdx)
            ApplyEffect(look, true);
        if (integerAt(action, 1) != curAdjustmentIdx)
            changeAdjustment(integerAt(action, 1));
        ReapplyAdjustment(action, 2);
        break;
    case HistoryAction::Crop:
        // Undo gets here from a record that is no crop, so this crop is still in the preview and
        // only the values at 3 to 7 are needed. The shape at 8 is an integer and is passed over.
        if (afterUndo) {
            ReapplyAdjustment(action, 3);
        } else {
            // Redo crops the uncut preview to the record's new rectangle at 1, where undo takes
            // the one at 2.
            RebuildUncutPreview();
            cropRectangle = rectangleAt(action, 1);
            applyCrop(false);
            cropType = cropTypeInForce();
        }
        break;
    case HistoryAction::Rotation:
        if (!afterUndo) {
            turnPreview(integerAt(action, 1), true);
            break;
        }
        if (look != curEffectIdx) {
            moveLookHighlight(look);
            ApplyEffect(look, true);
        }
        ReapplyAdjustment(action, 2);
        break;
    default: break;
    }
}

// The position in the vector is the adjustment index, so a shorter vector leaves the later
// adjustments untouched. Slider and label follow only for the open adjustment. Nothing is rendered
// here; that is left to the caller.
void AdjustmentsViewController::restoreValues(const std::vector<float>& values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        const int64_t index = int64_t(i);
        const float v = values[i];
        adjustments[getAdjustmentKeyForIndex(index)] = v;
        if (index == curAdjustmentIdx) {
            if (auto slider = adjustmentSlider.lock())
                slider->setValue(sliderPositionForValue(index, v), false);
            // The cast cuts toward zero: 12.7 reads 12 and -0.5 reads 0.
            if (auto label = sliderValueLabel.lock())
                label->setText(std::to_string(int(v)));
        }
        // A value between presets leaves that adjustment's highlight where it is.
        if (auto position = presetPositionOf(index, v))
            moveAdjustmentHighlight(index, *position);
    }
}

// Values are picked by type, so integers and rectangles among the settings do not shift them. For
// a turn record, start 2 yields settings 2 to 6 as adjustments 0 to 4.
void AdjustmentsViewController::ReapplyAdjustment(const HistoryAction& action, int64_t startingIndex)
{
    std::vector<float> values;
    for (size_t i = size_t(std::max<int64_t>(startingIndex, 0)); i < action.settings.size(); ++i)
        if (auto value = std::get_if<float>(&action.settings[i]))
            values.push_back(*value);
    restoreValues(values);
    UpdatePreview();
}

// Makes the present state the new starting point: what is needed to show it again goes into
// historyCut, then the list shrinks to one record. restoreCutPreview is the counterpart, so a
// picture field added to one belongs in the other as well.
void AdjustmentsViewController::cutHistory()
{
    if (historyList.empty())
        return;
    HistoryCut cut;
    cut.taken = true;
    // Collected while the full list still stands, since the resize below drops the later records.
    cut.rotations = getRotationHistory();
    cut.originalImageData = originalImageData;
    cut.previewImageData = previewImageData;
    cut.shownImage = shownImage();
    cut.currentImage = currentImage;
    cut.previewWidth = previewWidth;
    cut.previewHeight = previewHeight;
    cut.shouldOffsetData = shouldOffsetData;
    cut.originalImageSize = originalImageSize;
    cut.isCropped = isCropped;
    cut.cropRectangle = cropRectangle;
    cut.prevCropRectangle = prevCropRectangle;
    cut.finalCropRectangle = finalCropRectangle;
    cut.cropType = cropType;
    cut.imageTransform = imageTransform;
    cut.adjustments = adjustments;
    historyCut = std::move(cut);
    historyList.resize(1);
    curHistoryIdx = 0;
    // The kept record holds the look in force, so undoing back to it keeps that look.
    historyList[0].settings = {curEffectIdx};
}

// Without a cut, the loaded photo returns with no crop or turn, and curEffectIdx stays as it is.
// With a cut, a negative argument restores the kept pixels and geometry for the caller to render a
// look over; any other also restores the finished picture, the look and the values.
void AdjustmentsViewController::restoreCutPreview(int64_t firstRecordLook)
{
    const HistoryCut& cut = historyCut;
    if (!cut.taken) {
        RestoreLoadedPreview();
        isCropped = false;
        imageTransform = gfx::AffineTransform::identity();
        return;
    }
    originalImageData = cut.originalImageData;
    previewWidth = cut.previewWidth;
    previewHeight = cut.previewHeight;
    shouldOffsetData = cut.shouldOffsetData;
    originalImageSize = cut.originalImageSize;
    isCropped = cut.isCropped;
    cropRectangle = cut.cropRectangle;
    prevCropRectangle = cut.prevCropRectangle;
    finalCropRectangle = cut.finalCropRectangle;
    cropType = cut.cropType;
    imageTransform = cut.imageTransform;
    auto view = imageView.lock();
    if (firstRecordLook < 0) {
        // A later look record: the look is rendered again over the kept preview.
        if (view)
            view->setImage(
                wrapPixels(originalImageData, previewWidth, previewHeight, int32_t(previewRowLength()), originalImage));
        return;
    }
    // The first record: exactly what was shown at the cut.
    curEffectIdx = firstRecordLook;
    if (auto share = shareButton.lock())
        share->setEnabled(curEffectIdx != 0);
    if (auto save = saveButton.lock())
        save->setEnabled(curEffectIdx != 0);
    previewImageData = cut.previewImageData;
    if (view)
        view->setImage(cut.shownImage);
    currentImage = cut.currentImage;
    std::vector<float> values;
    for (int64_t i = 0; i < 5; ++i) {
        // A value not set at the cut falls back to neutral, so that a later change to it does not
        // linger.
        auto found = cut.adjustments.find(getAdjustmentKeyForIndex(i));
        values.push_back(found == cut.adjustments.end() ? adjustmentRange(i).neutral : found->second);
    }
    // No UpdatePreview follows, because the finished picture is already in the view.
    restoreValues(values);
}

// Resets pixels, sizes and the view only; the crop flag, transform, look and values are left to
// the callers. Without a loaded image nothing changes.
void AdjustmentsViewController::RestoreLoadedPreview()
{
    if (!originalImage)
        return;
    originalImageData = originalImage->copyPixels();
    previewWidth = originalImage->width();
    previewHeight = originalImage->height();
    originalImageSize = {double(previewWidth), double(previewHeight)};
    shouldOffsetData = needsOneByteOffset(isTablet(), originalImage->bitmapInfo(), imageDocument->takenWithCamera);
    if (auto view = imageView.lock())
        view->setImage(originalImage);
}

void AdjustmentsViewController::cancelButtonClicked()
{
    croppingMode = false;
    imageBeforeCrop.reset();
    unselectAdjustmentButton();
    RestoreLoadedPreview();
    isCropped = false;
    // Every crop, turn and flip is gone, the ones kept at the last cut too.
    imageTransform = gfx::AffineTransform::identity();
    prevCropRectangle = {};
    finalCropRectangle = {};
    historyCut = {};
    if (!historyList.empty()) {
        historyList.resize(1);
        curHistoryIdx = 0;
    }
    const int64_t look = curEffectIdx;
    // If this stayed at 3, a click on look 3 would only reset the adjustments. At 0, look 3 counts
    // as a new choice: it is rendered and appended after the kept record 0. Look 0 itself takes
    // the short path without rendering, so its old rendered pixels are cleared here.
    curEffectIdx = 0;
    if (look == 0)
        previewImageData.clear();
    if (look >= 0 && look < int64_t(effectThumbnailButtons.size()))
        EffectThumbnailClicked(*effectThumbnailButtons[size_t(look)]);
    if (cancelButton)
        cancelButton->setHidden(true);
    chooseEffectsClicked(nullptr);
    if (auto band = darkBandView.lock())
        band->setHidden(true);
    // Taken last, once the click above has had its effect on the view.
    currentImage = shownImage();
}
