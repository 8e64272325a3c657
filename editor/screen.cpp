// The editor screen: what it does as it loads, comes and goes, its two panels, compare, the full
// screen view, the help overlay and the turn of a tablet.
#include <algorithm>

#include "editor/AdjustmentsViewController.h"
#include "editor/HelpOverlayViewController.h"
#include "editor/preview_geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/InterfaceBindings.h"
#include "platform/ui/NavigationController.h"

namespace {

// A tablet keeps 120 for both panels, because adjustClicked sets a height only on phones. A phone
// moves between 139 for the looks and 104 for the adjustments.
constexpr double kPhoneLooksPanelHeight = 139;
constexpr double kTabletPanelHeight = 120;
constexpr double kPhoneAdjustmentsPanelHeight = 104;
constexpr double kPhoneStripBorderWidth = 600;
constexpr double kPhoneStripBorderHeight = 2;
constexpr double kSliderInset = 18;
constexpr double kSliderBottomInset = 20;
// 0.9137255 is 233/255 and 0.6 is 153/255, so the title of the open panel is the lighter of the
// two.
const gfx::Color kActivePanelTitle = gfx::Color::grey(0.9137255);
const gfx::Color kOtherPanelTitle = gfx::Color::grey(0.6);
const gfx::Color kCaptionColor = gfx::Color::grey(0.6);
const gfx::Color kBandTop = gfx::Color::grey(28 / 255.0);
const gfx::Color kBandBottom = gfx::Color::grey(18 / 255.0);
constexpr const char* kFlickrAuthorized = "FlickrUserAuthorizedNotification";

// Some outlets are weak pointers (darkBandView) and others shared (undoButton). The two overloads
// give setHidden one way to get a strong pointer from either kind, empty if the view is gone.
template <class T>
std::shared_ptr<T> lockView(const std::weak_ptr<T>& view)
{
    return view.lock();
}
template <class T>
std::shared_ptr<T> lockView(const std::shared_ptr<T>& view)
{
    return view;
}

// Does nothing for an outlet that is unset or whose view is gone, so callers need no check of
// their own. The strong pointer keeps the view alive during the call.
template <class T>
void setHidden(const T& view, bool hidden)
{
    if (auto v = lockView(view))
        v->setHidden(hidden);
}

}  // namespace

bool AdjustmentsViewController::isTablet() const { return ui::Device::currentDevice().isTablet(); }

// Ties the names used by the interface description to the members, so a renamed member needs no
// change there but a changed string does. Nearly every method below relies on these outlets having
// been filled in.
void AdjustmentsViewController::declareInterface(ui::InterfaceBindings& b)
{
    b.outlet("regularView", regularView);
    b.outlet("fullScreenView", fullScreenView);
    b.outlet("imageView", imageView);
    b.outlet("fullScreenImageView", fullScreenImageView);
    b.outlet("fxAndAdjustmentsView", fxAndAdjustmentsView);
    b.outlet("fxAndAdjustmentsViewConstraintHeight", fxAndAdjustmentsViewConstraintHeight);
    b.outlet("effectsView", effectsView);
    b.outlet("effectsScrollView", effectsScrollView);
    b.outlet("effectsThumbsView", effectsThumbsView);
    b.outlet("adjustmentsView", adjustmentsView);
    b.outlet("adjustmentButtonsScrollView", adjustmentButtonsScrollView);
    b.outlet("adjustmentThumbsView", adjustmentThumbsView);
    b.outlet("adjustmentButtonBrightness", adjustmentButtonBrightness);
    b.outlet("adjustmentButtonContrast", adjustmentButtonContrast);
    b.outlet("adjustmentButtonSaturation", adjustmentButtonSaturation);
    b.outlet("adjustmentButtonWarmth", adjustmentButtonWarmth);
    b.outlet("adjustmentButtonSoftening", adjustmentButtonSoftening);
    b.outlet("adjustmentButtonCrop", adjustmentButtonCrop);
    b.outlet("adjustmentButtonRotate", adjustmentButtonRotate);
    b.outlet("adjustmentLabelBrightness", adjustmentLabelBrightness);
    b.outlet("adjustmentLabelContrast", adjustmentLabelContrast);
    b.outlet("adjustmentLabelSaturation", adjustmentLabelSaturation);
    b.outlet("adjustmentLabelWarmth", adjustmentLabelWarmth);
    b.outlet("adjustmentLabelSoftening", adjustmentLabelSoftening);
    b.outlet("adjustmentLabelCrop", adjustmentLabelCrop);
    b.outlet("adjustmentLabelRotate", adjustmentLabelRotate);
    b.outlet("adjustmentSlider", adjustmentSlider);
    b.outlet("sliderValueLabel", sliderValueLabel);
    b.outlet("sliderValueInfo", sliderValueInfo);
    b.outlet("darkBandView", darkBandView);
    b.outlet("adjustmentPickerView", adjustmentPickerView);
    b.outlet("adjustmentPickerMenu", adjustmentPickerMenu);
    b.outlet("rotateView", rotateView);
    b.outlet("cropView", cropView);
    b.outletCollection("cropPresetLabels", cropPresetLabels);
    b.outlet("chooseEffectButton", chooseEffectButton);
    b.outlet("adjustEffectButton", adjustEffectButton);
    b.outlet("compareButton", compareButton);
    b.outlet("cancelButton", cancelButton);
    b.outlet("undoButton", undoButton);
    b.outlet("redoButton", redoButton);
    b.outlet("showSliderButton", showSliderButton);
    b.outlet("saveButton", saveButton);
    b.outlet("shareButton", shareButton);
    b.outlet("openInOtherAppButton", openInOtherAppButton);
    b.outlet("homeButton", homeButton);
    b.outlet("openPhotoButton", openPhotoButton);
    b.outlet("takePhotoButton", takePhotoButton);

    // An action name that ends in a colon carries the sender; one without a colon takes no
    // argument. The handlers capture a bare `this`, so the bindings must not be used after the
    // controller is gone.
    b.action("homeClicked:", [this](ui::Sender& s) { homeClicked(s); });
    b.action("openPhotoClicked:", [this](ui::Sender& s) { openPhotoClicked(s); });
    b.action("takePhotoClicked:", [this](ui::Sender& s) { takePhotoClicked(s); });
    b.action("chooseEffectsClicked:", [this](ui::Sender& s) { chooseEffectsClicked(&s); });
    b.action("adjustClicked:", [this](ui::Sender& s) { adjustClicked(&s); });
    b.action("compareButtonClicked", [this] { compareButtonClicked(); });
    b.action("compareButtonReleased", [this] { compareButtonReleased(); });
    b.action("previewImageTapped:", [this](ui::Sender& s) { previewImageTapped(s); });
    b.action("fullScreenImageTapped:", [this](ui::Sender& s) { fullScreenImageTapped(s); });
    b.action("helpClicked", [this] { helpClicked(); });
    declareToolActions(b);
}

// Changes the constant of the existing height constraint instead of adding another, then asks the
// current view for a constraint pass. Without the constraint outlet the height stays as it was.
void AdjustmentsViewController::setPanelHeight(double height)
{
    if (fxAndAdjustmentsViewConstraintHeight)
        fxAndAdjustmentsViewConstraintHeight->setConstant(height);
    if (auto v = view())
        v->setNeedsUpdateConstraints();
}

// Puts all editing state back to its start before the first history entry and preview are made,
// then fits the controls to the device and the slider preference. Notification observers are left
// to viewWillAppear.
void AdjustmentsViewController::viewDidLoad()
{
    // A newly loaded strip has no border lines yet; adjustClicked adds them on a phone and sets
    // this flag.
    bordersAdded = false;
    setPanelHeight(isTablet() ? kTabletPanelHeight : kPhoneLooksPanelHeight);
    // While this is false, RotateLayout leaves the dark band alone.
    darkBandGradientInitialized = false;
    previousAdjustment.reset();
    // Orders the labels by their left edge, so that an index into the collection means a position
    // from left to right. Labels with equal edges keep their order. The comparison dereferences
    // its entries, so none may be null.
    std::stable_sort(cropPresetLabels.begin(), cropPresetLabels.end(),
        [](const auto& a, const auto& b) { return a->frame().minX() < b->frame().minX(); });
    for (auto* button : {&compareButton, &undoButton, &redoButton})
        if (*button)
            (*button)->setHidden(true);
    // Values 1 and 2 both hide the button that shows the slider; 2 also moves the slider on a
    // phone, further down.
    showSlider = int32_t(foundation::UserDefaults::standard().integer("ShowSliderPresets"));
    if ((showSlider == 1 || showSlider == 2) && showSliderButton)
        showSliderButton->setHidden(true);
    historyList.clear();
    // -1 goes with the empty list: there is no current entry until one is added.
    curHistoryIdx = -1;
    curEffectIdx = 0;
    curAdjustmentIdx = -1;
    unselectAdjustmentButton();
    previousAdjustment.reset();
    imageTransform = gfx::AffineTransform::identity();
    croppingMode = false;
    isCropped = false;
    // These values are neutral in the engine's arithmetic. Contrast 0 gives slope 1, so sample i
    // maps to (i - 127) + 127 = i, and strength 100 gives a blend of (0.5 * 100 + 50) / 100 = 1,
    // the toned picture alone.
    adjustments = {{"Brightness", 0.0f}, {"Contrast", 0.0f}, {"Saturation", 0.0f}, {"Temperature", 0.0f},
        {"Strength", 100.0f}};
    // sharedFromThis needs a controller that is already owned by a shared pointer, so the screen
    // must not be created on the stack.
    if (auto scroll = effectsScrollView.lock())
        scroll->setDelegate(sharedFromThis());
    // The scroll view is converted to a plain view pointer because the entries of the braced list
    // must have one type. Turning the mask translation off keeps the old autoresizing rules from
    // becoming constraints that compete with the layout's own.
    for (auto& panel :
        {effectsView.lock(), std::shared_ptr<ui::View>(effectsScrollView.lock()), effectsThumbsView.lock()})
        if (panel)
            panel->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Both calls come after the resets above, so they start from an empty history, look 0 and
    // neutral adjustments.
    AddEffectToHistory();
    InitPreview();
    orientationObserver_.remove();
    flickrObserver_.remove();
    if (auto choose = chooseEffectButton.lock())
        choose->setTitleColor(kActivePanelTitle, ui::ControlStateNormal);
    prevCropRectangle = {};
    setHidden(adjustmentButtonSoftening, false);
    setHidden(adjustmentLabelSoftening, false);
    if (auto open = openPhotoButton.lock())
        open->setEnabled(hasPhotoBrowser());
    // Most desktops have no camera: the take-photo button works only where there is one.
    if (auto take = takePhotoButton.lock())
        take->setEnabled(ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerControllerSourceType::Camera));

    // These strong pointers keep the slider and its new holder alive through the move; the outlets
    // are weak, and between the two parents no view owns the slider.
    auto slider = adjustmentSlider.lock();
    auto holder = adjustmentThumbsView.lock();
    if (!isTablet() && showSlider == 2 && slider && holder) {
        // Constraints that tie the slider to its old surroundings belong to the parent, so they
        // are removed there, on either side of the relation. The loop runs over a copy because
        // removal changes the parent's list.
        if (auto parent = slider->superview())
            for (auto& c : std::vector(parent->constraints()))
                if (c->firstItem() == slider || c->secondItem() == slider)
                    parent->removeConstraint(c);
        slider->removeConstraints(std::vector(slider->constraints()));
        slider->removeFromSuperview();
        holder->addSubview(slider);
        slider->setTranslatesAutoresizingMaskIntoConstraints(false);
        using ui::LayoutAttribute;
        // Ties one edge of the slider to the same edge of the holder. Trailing and bottom take
        // negative constants to move inwards: in a holder 320 wide the slider runs from 18 to 302.
        auto pin = [&](LayoutAttribute a, double constant) {
            holder->addConstraint(
                ui::LayoutConstraint::constraintWithItem(slider, a, ui::LayoutRelation::Equal, holder, a, 1, constant));
        };
        pin(LayoutAttribute::Leading, kSliderInset);
        pin(LayoutAttribute::Trailing, -kSliderInset);
        pin(LayoutAttribute::Bottom, -kSliderBottomInset);
        // The label moves to the panel as a whole, outside the slider's new holder. As with the
        // slider, the local pointer keeps it alive while it has no parent.
        auto info = sliderValueInfo.lock();
        auto area = fxAndAdjustmentsView.lock();
        if (info && area) {
            info->removeFromSuperview();
            area->addSubview(info);
        }
    }
}

void AdjustmentsViewController::viewWillAppear(bool)
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The notification center keeps the closure, so a strong pointer in it would keep the editor
    // alive. With a weak one, a notification that comes after the editor is gone does nothing.
    std::weak_ptr<AdjustmentsViewController> self = sharedFromThis();
    orientationObserver_ =
        center.addObserver(ui::DeviceOrientationDidChangeNotification, [self](const foundation::Notification&) {
            if (auto editor = self.lock())
                editor->orientationChanged();
        });
    // A Flickr sign-in lets the pending Flickr share go on; sharing arrives with its own screens.
    flickrObserver_ = center.addObserver(kFlickrAuthorized, [](const foundation::Notification&) {});
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, false);
}

// Undoes the registrations of viewWillAppear, so turns are followed only between these two calls.
void AdjustmentsViewController::viewWillDisappear(bool)
{
    orientationObserver_.remove();
    flickrObserver_.remove();
}

// Opens the looks panel and reverses what adjustClicked shows and hides. An unfinished crop is
// settled first, while the crop state is still there to be tested. The sender is not read.
void AdjustmentsViewController::chooseEffectsClicked(ui::Sender*)
{
    if (curAdjustmentIdx == 10 && croppingMode && originalImage) {
        // The crop being edited is dropped; the preview keeps its turns and flips.
        RebuildUncutPreview();
        // The current look is applied after the rebuild, so that it works on the uncut preview.
        // The crop flags are cleared only when both calls have returned.
        ApplyEffect(curEffectIdx, true);
        croppingMode = false;
        imageBeforeCrop.reset();
        isCropped = false;
    }
    setPanelHeight(isTablet() ? kTabletPanelHeight : kPhoneLooksPanelHeight);
    cutHistory();
    if (auto choose = chooseEffectButton.lock())
        choose->setTitleColor(kActivePanelTitle, ui::ControlStateNormal);
    if (auto adjust = adjustEffectButton.lock())
        adjust->setTitleColor(kOtherPanelTitle, ui::ControlStateNormal);
    setHidden(effectsView, false);
    setHidden(adjustmentsView, true);
    setHidden(rotateView, true);
    setHidden(cropView, true);
    setHidden(undoButton, true);
    setHidden(redoButton, true);
    setHidden(sliderValueLabel, true);
    setHidden(adjustmentSlider, true);
    // Index 0 is the look viewDidLoad starts with. While it is current the way to the adjustments
    // is closed; for other looks this method leaves the button's state alone.
    if (curEffectIdx == 0) {
        setHidden(cancelButton, true);
        if (auto adjust = adjustEffectButton.lock())
            adjust->setEnabled(false);
    }
    setHidden(darkBandView, true);
    // On a phone the home and cancel buttons take turns: home shows with the looks, cancel with
    // the adjustments, whichever look is current.
    if (!isTablet()) {
        setHidden(homeButton, false);
        setHidden(cancelButton, true);
    }
}

// Opens the adjustments panel with no tool chosen: index, highlights, tool views and slider all go
// back to their resting state, whatever was open before.
void AdjustmentsViewController::adjustClicked(ui::Sender*)
{
    auto strip = adjustmentButtonsScrollView.lock();
    if (!isTablet() && !bordersAdded && strip) {
        // One line lies along the top edge and one along the bottom: a strip 80 high gets them at
        // y = 0 and y = 78. The flag keeps later visits from stacking more lines on top.
        for (double y : {0.0, strip->bounds().height() - kPhoneStripBorderHeight}) {
            auto line = ui::View::create(gfx::Rect{0, y, kPhoneStripBorderWidth, kPhoneStripBorderHeight});
            line->setBackgroundColor(gfx::Color::black());
            strip->addSubview(line);
        }
        bordersAdded = true;
    }
    if (!isTablet()) {
        setPanelHeight(kPhoneAdjustmentsPanelHeight);
        setHidden(homeButton, true);
    }
    if (auto choose = chooseEffectButton.lock())
        choose->setTitleColor(kOtherPanelTitle, ui::ControlStateNormal);
    if (auto adjust = adjustEffectButton.lock())
        adjust->setTitleColor(kActivePanelTitle, ui::ControlStateNormal);
    setHidden(cancelButton, false);
    setHidden(effectsView, true);
    setHidden(adjustmentsView, false);
    // -1 means no tool. The index is cleared before unselectAdjustmentButton runs, as in
    // viewDidLoad.
    curAdjustmentIdx = -1;
    unselectAdjustmentButton();
    previousAdjustment.reset();
    // Walks a copy of the children, since each removal changes the container's own list.
    if (adjustmentButtonsView)
        for (auto& child : std::vector(adjustmentButtonsView->subviews()))
            child->removeFromSuperview();
    // This list and the one below must name the same tools; a tool left out would keep its
    // highlight when the panel is opened again.
    for (const auto& label : {adjustmentLabelBrightness, adjustmentLabelContrast, adjustmentLabelSaturation,
             adjustmentLabelWarmth, adjustmentLabelSoftening, adjustmentLabelCrop, adjustmentLabelRotate})
        if (auto l = label.lock())
            l->setTextColor(kCaptionColor);
    for (const auto& button : {adjustmentButtonBrightness, adjustmentButtonContrast, adjustmentButtonSaturation,
             adjustmentButtonWarmth, adjustmentButtonSoftening, adjustmentButtonCrop, adjustmentButtonRotate})
        if (auto b = button.lock())
            b->setSelected(false);
    setHidden(showSliderButton, true);
    showAdjustmentSlider(false);
    // Comes after showAdjustmentSlider, so the container ends up visible whatever that call did to
    // it.
    if (adjustmentButtonsView)
        adjustmentButtonsView->setHidden(false);
    setHidden(darkBandView, true);
}

void AdjustmentsViewController::compareButtonClicked() { ShowOriginalImage(true); }

void AdjustmentsViewController::compareButtonReleased() { ShowOriginalImage(false); }

// Only swaps the picture in the view; nothing is rendered. On release currentImage is read afresh,
// so a result stored during the press is the one that appears.
void AdjustmentsViewController::ShowOriginalImage(bool show)
{
    if (auto v = imageView.lock())
        v->setImage(show ? originalImage : currentImage);
}

void AdjustmentsViewController::previewImageTapped(ui::Sender&)
{
    // A tap during cropping must not take the regular view, with the crop in it, off the screen.
    if (croppingMode)
        return;
    setHidden(adjustmentPickerView, true);
    ShowPreviewFullScreen(true);
}

void AdjustmentsViewController::fullScreenImageTapped(ui::Sender&) { ShowPreviewFullScreen(false); }

// Swaps the controller's whole view between the regular and the full screen one. Asking for the
// view already shown, or for one that was not loaded, changes nothing.
void AdjustmentsViewController::ShowPreviewFullScreen(bool fullScreen)
{
    auto next = fullScreen ? fullScreenView : regularView;
    auto current = view();
    if (!next || next == current)
        return;
    // Copies whatever the preview shows at this moment, on the way in only; later changes to the
    // preview do not reach the full screen picture.
    if (fullScreen)
        if (auto full = fullScreenImageView.lock())
            if (auto v = imageView.lock())
                full->setImage(v->image());
    // The views trade places in the container without the screen leaving it.
    if (auto* parent = current->superview()) {
        const auto& siblings = parent->subviews();
        // The index is taken before the insertion. With siblings A, current, B it is 1: inserting
        // gives A, next, current, B, and removing current leaves next in its old place between A
        // and B.
        const size_t index = size_t(std::find(siblings.begin(), siblings.end(), current) - siblings.begin());
        next->setFrame(current->frame());
        setView(next);
        parent->insertSubview(next, index);
        current->removeFromSuperview();
    }
    // Needed when the current view has no parent; after a swap in the container it sets the same
    // view again. The layout pass then fits the contents to the frame just taken over.
    setView(next);
    next->setNeedsLayout();
}

void AdjustmentsViewController::helpClicked() { showHelpOverlay(*this); }

void AdjustmentsViewController::orientationChanged()
{
    RotateLayout(ui::Application::sharedApplication().statusBarOrientation());
}

// Replaces the dark band's gradient on a tablet, once one has been set up. The orientation passed
// in is not used; the size comes from the band's bounds.
void AdjustmentsViewController::RotateLayout(ui::InterfaceOrientation)
{
    if (!isTablet() || !darkBandGradientInitialized)
        return;
    auto band = darkBandView.lock();
    if (!band)
        return;
    auto& layer = band->layer();
    // Relies on the gradient being the band's first sublayer, where the last line of this method
    // puts it. Another layer placed at index 0 would be removed in its stead.
    if (!layer->sublayers().empty())
        layer->sublayers().front()->removeFromSuperlayer();
    auto gradient = std::make_shared<ui::GradientLayer>();
    gradient->setFrame(band->bounds());
    gradient->setColors({kBandTop, kBandBottom});
    gradient->setLocations({0, 1});
    // A sublayer does not take on its parent's rounding, so the radius is copied to keep the
    // corners alike.
    gradient->setCornerRadius(layer->cornerRadius());
    // The turn reaches here before the band is laid out anew; the gradient follows its size.
    gradient->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    layer->insertSublayer(gradient, 0);
}

// Any popover other than the share one is taken to be the output size popover, so a third kind
// would need its own branch.
void AdjustmentsViewController::popoverControllerDidDismissPopover(ui::PopoverController& popover)
{
    if (&popover == sharePopoverController.get()) {
        // This may destroy the object `popover` refers to, so it must not be used after this
        // point.
        sharePopoverController.reset();
        sharePhotoController.reset();
    } else {
        outputSizePopoverController.reset();
        outputSizeController.reset();
    }
}
