// The five adjustments: choosing a tool, the slider and its value bubble, the swipe over the
// photo, the adjustment picker and the tool buttons' looks.
#include <cmath>
#include <cstdlib>

#include "editor/AdjustmentsViewController.h"
#include "editor/adjustment_table.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Autoresizing.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/InterfaceBindings.h"
#include "platform/ui/PanGestureRecognizer.h"

namespace {

constexpr double kPhoneToolPanelHeight = 169;
constexpr double kTabletToolPanelHeight = 146;
// A swipe step this far up or down is no sideways swipe; at its end it opens the picker.
constexpr double kVerticalSwipe = 50;
const gfx::Color kChosenTool = gfx::Color::rgb(248 / 255.0, 201 / 255.0, 109 / 255.0);
const gfx::Color kToolImage = gfx::Color::grey(233 / 255.0);
const gfx::Color kDimmedText = gfx::Color::grey(0.6);
const gfx::Color kGradientTop = gfx::Color::grey(28 / 255.0);
const gfx::Color kGradientBottom = gfx::Color::grey(18 / 255.0);

// The lock keeps the view alive for the call; a view that is already gone is skipped.
template <class T>
void setHidden(const std::weak_ptr<T>& view, bool hidden)
{
    if (auto v = view.lock())
        v->setHidden(hidden);
}

// The whole part of a value, as the value label shows it.
std::string wholeText(float value) { return std::to_string(int(value)); }

// The frame is in the target's own coordinates, which is why callers pass its bounds. The corner
// radius is copied so that the gradient follows the target's rounded shape.
std::shared_ptr<ui::GradientLayer> toolGradient(const ui::Layer& target, gfx::Rect frame)
{
    auto gradient = std::make_shared<ui::GradientLayer>();
    gradient->setFrame(frame);
    gradient->setColors({kGradientTop, kGradientBottom});
    gradient->setLocations({0, 1});
    gradient->setCornerRadius(target.cornerRadius());
    return gradient;
}

// Takes away whatever lies at the front of the list, without checking that it is a gradient. This
// relies on chooseTool inserting its gradient at index 0.
void removeFirstSublayer(ui::Layer& layer)
{
    if (!layer.sublayers().empty())
        layer.sublayers().front()->removeFromSuperlayer();
}

// The image redrawn as a template: every pixel in the colour, with the image's own coverage.
std::shared_ptr<gfx::Image> templateTinted(const gfx::Image& image, gfx::Color color)
{
    // Without a known layout or an alpha channel there is no coverage to keep, so the caller gets
    // null and leaves its image alone.
    const auto where = gfx::pixelLayout(image.bitmapInfo());
    if (!where || where->alpha < 0)
        return nullptr;
    const uint8_t red = gfx::Color::toByte(color.red());
    const uint8_t green = gfx::Color::toByte(color.green());
    const uint8_t blue = gfx::Color::toByte(color.blue());
    std::vector<uint8_t> pixels = image.copyPixels();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            uint8_t* p = pixels.data() + size_t(y) * image.bytesPerRow() + 4 * size_t(x);
            const int coverage = p[where->alpha];
            // Premultiplied pixels store the colour already weighted by coverage, and adding 127
            // rounds the division: 248 at coverage 128 gives (31744 + 127) / 255 = 124. Other
            // layouts take the colour unchanged. The alpha byte itself is never written.
            const auto scaled = [&](uint8_t c) {
                return where->premultiplied ? uint8_t((c * coverage + 127) / 255) : c;
            };
            p[where->red] = scaled(red);
            p[where->green] = scaled(green);
            p[where->blue] = scaled(blue);
        }
    return gfx::Image::create({image.width(), image.height(), image.bytesPerRow(), image.bitmapInfo()},
        std::move(pixels), image.orientation(), image.scale());
}

}  // namespace

std::string AdjustmentsViewController::getAdjustmentKeyForIndex(int64_t index) { return adjustmentRange(index).key; }

// Returns null for an index without a button and for a button that no longer exists. The temporary
// lock ends with the return, so the raw pointer holds only as long as something else owns the
// button; don't store it.
ui::Button* AdjustmentsViewController::toolButton(int64_t index) const
{
    const std::weak_ptr<ui::Button>* button = nullptr;
    switch (index) {
    case kBrightness: button = &adjustmentButtonBrightness; break;
    case kContrast: button = &adjustmentButtonContrast; break;
    case kSaturation: button = &adjustmentButtonSaturation; break;
    case kTemperature: button = &adjustmentButtonWarmth; break;
    case kStrength: button = &adjustmentButtonSoftening; break;
    case kCropTool: button = &adjustmentButtonCrop; break;
    case kRotateTool: button = &adjustmentButtonRotate; break;
    default: return nullptr;
    }
    return button->lock().get();
}

// Follows the same rules as toolButton: null for an unknown index or a vanished label, and a
// pointer that owns nothing.
ui::Label* AdjustmentsViewController::toolLabel(int64_t index) const
{
    const std::weak_ptr<ui::Label>* label = nullptr;
    switch (index) {
    case kBrightness: label = &adjustmentLabelBrightness; break;
    case kContrast: label = &adjustmentLabelContrast; break;
    case kSaturation: label = &adjustmentLabelSaturation; break;
    case kTemperature: label = &adjustmentLabelWarmth; break;
    case kStrength: label = &adjustmentLabelSoftening; break;
    case kCropTool: label = &adjustmentLabelCrop; break;
    case kRotateTool: label = &adjustmentLabelRotate; break;
    default: return nullptr;
    }
    return label->lock().get();
}

void AdjustmentsViewController::adjustmentChanged(ui::Button& button) { chooseTool(&button, button.tag()); }

// Chooses a tool by number instead of by a tap. If the index is no adjustment, or its button is
// gone, chooseTool gets no button together with Brightness, so the old highlight is cleared while
// the slider and label still have a tool to show.
void AdjustmentsViewController::changeAdjustment(int64_t index)
{
    ui::Button* button = isAdjustmentTool(index) ? toolButton(index) : nullptr;
    chooseTool(button, button ? index : kBrightness);
}

// Moves the whole panel to another tool: commits an open crop, swaps the highlight, sets up the
// slider and loads the tool's stored value. previousAdjustment must keep the old button until the
// highlight has moved, because the helpers that clear it find their button there. On a tablet the
// highlight is a selected state plus a gradient layer, on a phone a tinted image and title.
void AdjustmentsViewController::chooseTool(ui::Button* button, int64_t index)
{
    // Comes before the early return below, so an open crop is committed even when the new tool is
    // then refused.
    if (curAdjustmentIdx == kCropTool && croppingMode)
        applyCrop(true);
    const bool adjustment = isAdjustmentTool(index);
    // Adjustments need an effect other than index 0; the crop and rotate tools go on without one.
    // handleSwipes applies the same condition before it changes a value.
    if (adjustment && curEffectIdx == 0)
        return;
    const bool tablet = isTablet();
    setPanelHeight(tablet ? kTabletToolPanelHeight : kPhoneToolPanelHeight);

    auto band = darkBandView.lock();
    // The flag lets the gradient in once; a second pass would stack another layer on the band.
    if (tablet && !darkBandGradientInitialized && band) {
        auto gradient = toolGradient(*band->layer(), band->bounds());
        // The band widens when the tablet turns; its gradient goes with it.
        gradient->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        band->layer()->insertSublayer(gradient, 0);
        darkBandGradientInitialized = true;
    }
    if (band)
        band->setHidden(false);

    // Locked before anything changes, so the comparison is with the button marked on entry.
    // Tapping the marked tool again makes newButton false and leaves its highlight as it is.
    auto previous = previousAdjustment.lock();
    const bool newButton = button != previous.get();
    if (!button) {
        // No tool button to mark: the one marked so far loses its highlight, gradient included.
        if (previous && tablet) {
            previous->setSelected(false);
            previous->setBackgroundColor(gfx::Color::clear());
            removeFirstSublayer(*previous->layer());
        } else if (previous) {
            unselectPreviousAdjustmentIphone();
        }
    } else if (newButton) {
        if (tablet) {
            button->setSelected(true);
            if (previous)
                previous->setSelected(false);
        } else {
            // The new button is coloured first, then the old one is greyed through
            // previousAdjustment. As newButton is true here, the two calls can't hit the same
            // button.
            tintButtonImage(*button, kChosenTool, ui::ControlStateNormal);
            button->setTitleColor(kChosenTool, ui::ControlStateNormal);
            unselectPreviousAdjustmentIphone();
        }
    }
    if (cancelButton)
        cancelButton->setEnabled(true);

    auto slider = adjustmentSlider.lock();
    // In mode 0 choosing an adjustment offers the button that toggles the slider and leaves the
    // slider as it was, while another tool hides it. In the other modes the toggle button stays
    // hidden and the slider follows the kind of tool.
    if (showSlider == 0) {
        if (showSliderButton)
            showSliderButton->setHidden(!adjustment);
        if (!adjustment)
            showAdjustmentSlider(false);
    } else {
        if (showSliderButton)
            showSliderButton->setHidden(true);
        showAdjustmentSlider(adjustment);
    }

    // Mode 2 works with the slider alone, so the thumbnail strip is taken off the screen and
    // released. The highlight must be cleared before previousAdjustment is reset, since
    // unselectAdjustmentButton looks the button up there. The explicit reset matters on a phone,
    // where that method leaves the reference in place.
    const bool sliderOnly = showSlider == 2 && adjustment;
    if (sliderOnly) {
        curAdjustmentIdx = kNoTool;
        unselectAdjustmentButton();
        previousAdjustment.reset();
        if (adjustmentButtonsView) {
            adjustmentButtonsView->removeFromSuperview();
            adjustmentButtonsView.reset();
        }
    }

    // Keeps the picker on the same row as a tool that was chosen by its button.
    if (adjustment)
        if (auto picker = adjustmentPickerMenu.lock())
            picker->selectRow(long(index), 0, false);
    // The adjustments hold values in the tool's own range, while the slider holds positions. Every
    // crossing goes through sliderPositionForValue or valueForSliderPosition with the tool's
    // index, so mixing up the two numbers would show or store a wrong value.
    const float value = adjustments[getAdjustmentKeyForIndex(index)];
    if (slider)
        slider->setValue(sliderPositionForValue(index, value), false);
    if (auto label = sliderValueLabel.lock())
        label->setText(wholeText(value));

    // For a tool without a label this gets null, and then all the labels end up dimmed.
    HighlightAdjustmentButtonLabel(toolLabel(index));
    setHidden(cropView, true);
    setHidden(rotateView, true);

    // This mode builds no thumbnails, so the tool is recorded directly, replacing the kNoTool set
    // above.
    if (sliderOnly)
        curAdjustmentIdx = index;
    else
        InitAdjustmentsThumbnails(index);
    if (adjustmentButtonsView && adjustmentButtonsView->isHidden())
        adjustmentButtonsView->setHidden(false);

    // Slider-only mode has let go of the marked button by now, so this compares afresh.
    auto marked = previousAdjustment.lock();
    // The new gradient goes in at index 0, behind the button's other sublayers, and the old button
    // loses its own. Skipping a button that is still marked keeps it at one gradient, which
    // matters because removeFirstSublayer takes away just one layer.
    if (tablet && button && button != marked.get()) {
        button->layer()->insertSublayer(toolGradient(*button->layer(), button->layer()->bounds()), 0);
        if (marked) {
            marked->setBackgroundColor(gfx::Color::clear());
            removeFirstSublayer(*marked->layer());
        }
    }
    // Done last, since the steps above still need the old button. Only a weak reference is kept,
    // so this doesn't prolong the button's life. shared_from_this needs a button that is already
    // owned by a shared pointer.
    if (button)
        previousAdjustment = std::static_pointer_cast<ui::Button>(button->shared_from_this());
    else
        previousAdjustment.reset();
}

// Runs for each movement of the slider. UpdatePreview takes no value, so the new one has to be
// stored before the call. History is left to adjustmentSliderReleased, which gives one call for a
// whole drag instead of one per movement.
void AdjustmentsViewController::adjustmentSliderValueChanged(ui::Slider& slider)
{
    unselectPreviousAdjustmentThumbnailButton();
    const float value = valueForSliderPosition(curAdjustmentIdx, slider.value());
    if (auto label = sliderValueLabel.lock())
        label->setText(wholeText(value));
    adjustments[getAdjustmentKeyForIndex(curAdjustmentIdx)] = value;
    UpdatePreview();
    if (!isTablet())
        showSliderInfo();
}

// While the slider is dragged the bubble appears on phones alone; a swipe over the photo shows it
// on tablets too.
void AdjustmentsViewController::adjustmentSliderStartedDrag()
{
    if (!isTablet())
        setHidden(sliderValueInfo, false);
}

void AdjustmentsViewController::adjustmentSliderReleased()
{
    AddAdjustmentsToHistory();
    if (!isTablet())
        setHidden(sliderValueInfo, true);
    if (undoButton)
        undoButton->setHidden(false);
}

// Places the bubble directly above the slider's thumb and keeps its size. With the slider at (20,
// 100), a thumb 30 wide at x 80 and a bubble 24 high, the bubble goes to x 20 + 80 - 15 = 85 and y
// 100 - 24 = 76. It reads the slider's current value, so set that first.
void AdjustmentsViewController::showSliderInfo()
{
    auto slider = adjustmentSlider.lock();
    auto bubble = sliderValueInfo.lock();
    if (!slider || !bubble)
        return;
    const gfx::Rect bounds = slider->bounds();
    const gfx::Rect thumb = slider->thumbRectForBounds(bounds, slider->trackRectForBounds(bounds), slider->value());
    gfx::Rect frame = slider->frame();
    auto area = fxAndAdjustmentsView.lock();
    // In slider-only mode the slider's frame is converted from its parent's coordinates to those
    // of the surrounding area, so that the bubble is placed by the latter. The thumb needs no
    // conversion, as it is measured inside the slider.
    if (showSlider == 2 && area && slider->superview())
        frame = slider->superview()->convertRect(frame, area.get());
    const gfx::Rect old = bubble->frame();
    bubble->setFrame({frame.x() + thumb.x() - thumb.width() / 2, frame.y() - old.height(), old.width(), old.height()});
}

void AdjustmentsViewController::showAdjustmentSlider(bool show)
{
    setHidden(adjustmentSlider, !show);
    setHidden(sliderValueLabel, !show);
}

void AdjustmentsViewController::showSliderButtonClicked()
{
    auto slider = adjustmentSlider.lock();
    // Toggles by the slider's present state. If the slider no longer exists, this counts as
    // hiding, and the value label is hidden as well.
    showAdjustmentSlider(slider && slider->isHidden());
}

// A sideways swipe sets the current tool's value and a vertical one opens the picker at its end.
// While a crop is open the gesture belongs to the crop rectangle, and with crop or rotate chosen
// but no crop open it does nothing.
void AdjustmentsViewController::handleSwipes(ui::PanGestureRecognizer& gesture)
{
    if (croppingMode) {
        handleCropSwipes(gesture);
        return;
    }
    if (curAdjustmentIdx == kCropTool || curAdjustmentIdx == kRotateTool)
        return;
    auto photo = imageView.lock();
    const gfx::Point p = gesture.locationInView(photo.get());
    using State = ui::GestureRecognizer::State;
    switch (gesture.state()) {
    case State::Began: swipeStartLocation = p; break;
    case State::Changed: {
        // Distances count from the last accepted step, not from where the finger came down,
        // because swipeStartLocation moves along below. A vertical distance of exactly 50 already
        // rules the step out, while a sideways distance equal to the threshold is not yet enough.
        if (std::abs(p.y - swipeStartLocation.y) >= kVerticalSwipe ||
            std::abs(p.x - swipeStartLocation.x) <= swipeThreshold(isTablet(), curAdjustmentIdx))
            return;
        setHidden(adjustmentPickerView, true);
        auto slider = adjustmentSlider.lock();
        if (!slider)
            return;
        // The value depends on where the finger is along the slider, not on how far it travelled:
        // at 75 on a slider 300 wide the fraction is 0.25. A finger beyond either end gives a
        // fraction outside 0 to 1, which is passed on as it is.
        const double fraction = gesture.locationInView(slider.get()).x / slider->frame().width();
        const float value = swipeValue(curAdjustmentIdx, fraction);
        swipeStartLocation = p;
        auto panel = adjustmentsView.lock();
        // Checked after the picker is hidden and the start point moved, so a step refused here
        // still counts as the start of the next one.
        if (curEffectIdx == 0 || !panel || panel->isHidden() || curAdjustmentIdx == kNoTool)
            return;
        const std::string key = getAdjustmentKeyForIndex(curAdjustmentIdx);
        adjustments[key] = value;
        // Must come before showSliderInfo, which takes the bubble's position from the slider's
        // value.
        slider->setValue(sliderPositionForValue(curAdjustmentIdx, value), false);
        showAdjustmentSlider(true);
        showSliderInfo();
        setHidden(sliderValueInfo, false);
        if (auto label = sliderValueLabel.lock())
            label->setText(wholeText(adjustments[key]));
        unselectPreviousAdjustmentThumbnailButton();
        UpdatePreview();
        break;
    }
    // The vertical distance counts from the last accepted sideways step, so a finger that moves
    // sideways and then 50 or more up or down still opens the picker. History is called here once,
    // while the steps before it just update the preview.
    case State::Ended:
        if (std::abs(p.y - swipeStartLocation.y) >= kVerticalSwipe)
            setHidden(adjustmentPickerView, false);
        AddAdjustmentsToHistory();
        setHidden(sliderValueInfo, true);
        if (undoButton)
            undoButton->setHidden(false);
        break;
    default: break;
    }
}

// Dims all the tool labels before lighting one, so it needn't know which was lit before.
void AdjustmentsViewController::HighlightAdjustmentButtonLabel(ui::Label* label)
{
    for (int64_t index : {kBrightness, kContrast, kSaturation, kTemperature, kStrength, kCropTool, kRotateTool})
        if (auto* other = toolLabel(index))
            other->setTextColor(kDimmedText);
    if (label)
        label->setTextColor(isTablet() ? kToolImage : kChosenTool);
}

// The tinted image replaces the button's own, and a later tint starts from that result. Nothing is
// lost by this, because tinting overwrites the colours and keeps the coverage. An image that can't
// be tinted stays in place.
void AdjustmentsViewController::tintButtonImage(ui::Button& button, gfx::Color color, unsigned state)
{
    auto image = button.imageForState(state);
    if (!image)
        return;
    if (auto tinted = templateTinted(*image, color))
        button.setImage(tinted, state);
}

// On a tablet the reference is dropped along with the gradient, so a second call can't remove
// another layer from the same button. On a phone the reference stays, and a caller that wants it
// gone must reset it.
void AdjustmentsViewController::unselectAdjustmentButton()
{
    auto button = previousAdjustment.lock();
    if (!button)
        return;
    button->setSelected(false);
    if (isTablet()) {
        removeFirstSublayer(*button->layer());
        previousAdjustment.reset();
    } else {
        unselectPreviousAdjustmentIphone();
    }
}

// Undoes what chooseTool does to a phone button by tinting image and title back to their resting
// greys. It doesn't touch previousAdjustment, so calling it again is harmless.
void AdjustmentsViewController::unselectPreviousAdjustmentIphone()
{
    auto button = previousAdjustment.lock();
    if (!button)
        return;
    button->setBackgroundImage(nullptr, ui::ControlStateNormal);
    button->setSelected(false);
    tintButtonImage(*button, kToolImage, ui::ControlStateNormal);
    button->setTitleColor(kDimmedText, ui::ControlStateNormal);
}

bool AdjustmentsViewController::adjustmentsSet() const { return adjustmentsDifferFromNeutral(adjustments); }

// Rows match the tool indices, since didSelectRow passes the row on as the index. Row 0 and any
// row outside 1 to 4 read as Brightness, which keeps the array access in range. The strings are
// lookup keys for the localized titles.
std::optional<std::string> AdjustmentsViewController::titleForRow(ui::PickerView&, long row, long)
{
    static const char* const titles[] = {"Brightness", "Contrast", "Saturation", "Warmth", "Strength"};
    const char* key = row >= 1 && row <= 4 ? titles[row] : titles[0];
    return foundation::Bundle::main().localizedString(key, "");
}

// The picker is hidden even when chooseTool refuses the tool.
void AdjustmentsViewController::didSelectRow(ui::PickerView&, long row, long)
{
    changeAdjustment(row);
    setHidden(adjustmentPickerView, true);
}

// Ties action names to methods. Handlers that need a certain kind of sender check it with
// dynamic_cast and ignore others. The lambdas hold a bare pointer to this controller, so they must
// not be called after it is destroyed.
void AdjustmentsViewController::declareToolActions(ui::InterfaceBindings& b)
{
    b.action("adjustmentChanged:", [this](ui::Sender& s) {
        if (auto* button = dynamic_cast<ui::Button*>(&s))
            adjustmentChanged(*button);
    });
    b.action("adjustmentSliderValueChanged:", [this](ui::Sender& s) {
        if (auto* slider = dynamic_cast<ui::Slider*>(&s))
            adjustmentSliderValueChanged(*slider);
    });
    b.action("handleSwipes:", [this](ui::Sender& s) {
        if (auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&s))
            handleSwipes(*pan);
    });
    b.action("adjustmentSliderStartedDrag", [this] { adjustmentSliderStartedDrag(); });
    b.action("adjustmentSliderReleased", [this] { adjustmentSliderReleased(); });
    b.action("showSliderButtonClicked", [this] { showSliderButtonClicked(); });
    // History, saving and sharing connect here; each does its work once its screen part is built,
    // and nothing until then.
    for (const char* name : {"SaveShareImage:", "shareClicked:"})
        b.action(name, [](ui::Sender&) {});
    b.action("SaveShareImage:", [this](ui::Sender& sender) { SaveShareImage(sender); });
    b.action("openInOtherApp", [] {});
    b.action("undoButtonClicked", [this] { undoButtonClicked(); });
    b.action("redoButtonClicked", [this] { redoButtonClicked(); });
    b.action("cancelButtonClicked", [this] { cancelButtonClicked(); });
}
