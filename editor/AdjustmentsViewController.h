// The photo editor screen: the preview and its three buffers, the seven looks with their
// thumbnails, the looks and adjustments panels, compare, full screen, help and the photo intake.
// Its member functions live in files by concern (preview.cpp, looks.cpp, screen.cpp, intake.cpp,
// history.cpp, and the tools' files).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/CustomPhotoAlbum.h"
#include "editor/HistoryAction.h"
#include "editor/full_render.h"
#include "editor/ImageDocument.h"
#include "editor/OutputSizeTableViewController.h"
#include "sharing/ShareAndSaveViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "engine/api/effect_preset.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/ViewController.h"

namespace ui {
class GestureRecognizer;
class PanGestureRecognizer;
}

class AdjustmentsViewController : public ui::ViewController,
                                  public ui::ScrollViewDelegate,
                                  public ui::PickerViewDataSource,
                                  public ui::PickerViewDelegate,
                                  public ui::PopoverControllerDelegate,
                                  public ui::ImagePickerControllerDelegate,
                                  public OutputSizeControllerDelegate,
                                  public sharing::ShareAndSaveViewControllerDelegate {
    UI_CREATABLE(AdjustmentsViewController)
public:
    // Photo intake. Must be called before the view loads.
    void setImageDocument(std::shared_ptr<ImageDocument> document);
    // The photo browser belongs to the application shell, which says at launch how to make one;
    // without it the open-photo button is disabled.
    using ScreenMaker = std::function<std::shared_ptr<ui::ViewController>()>;
    static void setPhotoBrowserMaker(ScreenMaker maker);
    static bool hasPhotoBrowser();
    void homeClicked(ui::Sender& sender);
    void openPhotoClicked(ui::Sender& sender);
    void takePhotoClicked(ui::Sender& sender);
    void imagePickerController(ui::ImagePickerController& picker, const ui::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;

    // Preview rendering.
    void InitPreview();
    gfx::Size GetProportionalSize(gfx::Size source, gfx::Size box) const;
    std::shared_ptr<gfx::Image> ToneMapImage(int64_t effectIndex, bool preview, const std::vector<uint8_t>& imageData,
        int32_t width, int32_t height, int32_t stride, const std::shared_ptr<const gfx::Image>& sourceImage);
    void ApplyEffect(int64_t effectIndex, bool reset);
    std::shared_ptr<gfx::Image> PostProcessImage(bool preview, const std::vector<uint8_t>& imageData, int32_t width,
        int32_t height, const std::vector<uint8_t>& originalImg, const std::shared_ptr<const gfx::Image>& sourceImage);
    void UpdatePreview();

    // Looks.
    void InitEffectsThumbnails();
    void EffectThumbnailClicked(ui::Button& button);
    void SelectThumbnailButton(ui::Button& button, ui::Button* previous, float border, gfx::Color color);
    void HighlightEffectButtonLabel(ui::Label& label);

    // The screen.
    void declareInterface(ui::InterfaceBindings& b) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void chooseEffectsClicked(ui::Sender* sender);
    void adjustClicked(ui::Sender* sender);
    void compareButtonClicked();
    void compareButtonReleased();
    void ShowOriginalImage(bool show);
    void previewImageTapped(ui::Sender& gesture);
    void fullScreenImageTapped(ui::Sender& gesture);
    void ShowPreviewFullScreen(bool fullScreen);
    void helpClicked();
    void orientationChanged();
    void RotateLayout(ui::InterfaceOrientation orientation);
    void popoverControllerDidDismissPopover(ui::PopoverController& popover) override;
    void scrollViewDidScroll(ui::ScrollView&) override {}
    void scrollViewWillBeginDragging(ui::ScrollView&) override {}

    // Adjustments: the index codes and the values.
    static std::string getAdjustmentKeyForIndex(int64_t index);
    void unselectAdjustmentButton();
    long numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    long numberOfRowsInComponent(ui::PickerView&, long) override { return 5; }
    std::optional<std::string> titleForRow(ui::PickerView&, long row, long component) override;
    std::optional<double> rowHeightForComponent(ui::PickerView&, long) override { return 42; }
    void didSelectRow(ui::PickerView& picker, long row, long component) override;

    // History.
    void AddHistoryAction(HistoryAction action);
    void AddEffectToHistory();

    // State (by role).
    std::shared_ptr<ImageDocument> imageDocument;
    std::vector<uint8_t> originalImageData;
    std::vector<uint8_t> previewImageData;
    int32_t previewWidth = 0;
    int32_t previewHeight = 0;
    gfx::Size originalImageSize;
    std::shared_ptr<const gfx::Image> originalImage;
    std::shared_ptr<const gfx::Image> currentImage;
    bool shouldOffsetData = false;
    bool flipTemperature = false;
    std::vector<EffectPreset> effectPresets;
    std::vector<std::shared_ptr<ui::Button>> effectThumbnailButtons;
    std::vector<std::shared_ptr<ui::Label>> effectThumbnailLabels;
    int64_t curEffectIdx = 0;
    std::map<std::string, float> adjustments;
    int64_t curAdjustmentIdx = -1;
    int32_t showSlider = 0;
    std::weak_ptr<ui::Button> previousAdjustment;
    bool darkBandGradientInitialized = false;
    bool bordersAdded = false;
    gfx::AffineTransform imageTransform;
    bool isCropped = false;
    bool croppingMode = false;
    gfx::Rect prevCropRectangle;
    std::shared_ptr<const gfx::Image> imageBeforeCrop;
    std::vector<HistoryAction> historyList;
    int64_t curHistoryIdx = -1;
    std::shared_ptr<ui::PopoverController> outputSizePopoverController;
    std::shared_ptr<ui::ViewController> outputSizeController;
    std::shared_ptr<ui::ViewController> shareAndSaveController;
    std::shared_ptr<ui::PopoverController> sharePopoverController;
    std::shared_ptr<ui::ViewController> sharePhotoController;

    // Saving and the full-resolution render (render.cpp, save.cpp). A render works on a snapshot of
    // the edits taken on the main thread; the editor's own flags are never switched.
    void SaveShareImage(ui::Sender& sender);
    void continueSaveShare(ui::Sender& sender);
    void SaveImage(ui::Sender& sender);
    void saveImageWithOutputWidth(int32_t width, int32_t height) override;
    void continueSavingWithHeight(int32_t height, int32_t width);
    // The share render: the photo fitted into 1616 x 1080, handed to the block on a background
    // thread; null when the photo could not be fetched.
    void sharePhotosWithSharePhotosBlock(std::function<void(std::shared_ptr<gfx::Image>)> block);
    RenderSnapshot takeRenderSnapshot() const;
    // The library of the latest size step or save; the save's album write uses its own.
    std::shared_ptr<CustomPhotoAlbum> assetslibrary;
    // Makes the library each fetch and save uses (tests give one that fails on purpose).
    std::function<std::shared_ptr<CustomPhotoAlbum>()> makePhotoLibrary;
    static constexpr const char* kAlbumName = "Lumarex Effects";

    // Outlets.
    std::shared_ptr<ui::View> regularView;
    std::shared_ptr<ui::View> fullScreenView;
    std::weak_ptr<ui::ImageView> imageView;
    std::weak_ptr<ui::ImageView> fullScreenImageView;
    std::weak_ptr<ui::View> fxAndAdjustmentsView;
    std::shared_ptr<ui::LayoutConstraint> fxAndAdjustmentsViewConstraintHeight;
    std::weak_ptr<ui::View> effectsView;
    std::weak_ptr<ui::ScrollView> effectsScrollView;
    std::weak_ptr<ui::View> effectsThumbsView;
    std::weak_ptr<ui::View> adjustmentsView;
    std::weak_ptr<ui::ScrollView> adjustmentButtonsScrollView;
    std::weak_ptr<ui::View> adjustmentThumbsView;
    std::weak_ptr<ui::Button> adjustmentButtonBrightness;
    std::weak_ptr<ui::Button> adjustmentButtonContrast;
    std::weak_ptr<ui::Button> adjustmentButtonSaturation;
    std::weak_ptr<ui::Button> adjustmentButtonWarmth;
    std::weak_ptr<ui::Button> adjustmentButtonSoftening;
    std::weak_ptr<ui::Button> adjustmentButtonCrop;
    std::weak_ptr<ui::Button> adjustmentButtonRotate;
    std::weak_ptr<ui::Label> adjustmentLabelBrightness;
    std::weak_ptr<ui::Label> adjustmentLabelContrast;
    std::weak_ptr<ui::Label> adjustmentLabelSaturation;
    std::weak_ptr<ui::Label> adjustmentLabelWarmth;
    std::weak_ptr<ui::Label> adjustmentLabelSoftening;
    std::weak_ptr<ui::Label> adjustmentLabelCrop;
    std::weak_ptr<ui::Label> adjustmentLabelRotate;
    std::weak_ptr<ui::Slider> adjustmentSlider;
    std::weak_ptr<ui::Label> sliderValueLabel;
    std::weak_ptr<ui::View> sliderValueInfo;
    std::weak_ptr<ui::Label> darkBandView;
    std::weak_ptr<ui::View> adjustmentPickerView;
    std::weak_ptr<ui::PickerView> adjustmentPickerMenu;
    std::weak_ptr<ui::View> rotateView;
    std::weak_ptr<ui::View> cropView;
    std::vector<std::shared_ptr<ui::Label>> cropPresetLabels;
    std::weak_ptr<ui::Button> chooseEffectButton;
    std::weak_ptr<ui::Button> adjustEffectButton;
    std::shared_ptr<ui::Button> compareButton;
    std::shared_ptr<ui::Button> cancelButton;
    std::shared_ptr<ui::Button> undoButton;
    std::shared_ptr<ui::Button> redoButton;
    std::shared_ptr<ui::Button> showSliderButton;
    std::weak_ptr<ui::Button> saveButton;
    std::weak_ptr<ui::Button> shareButton;
    std::weak_ptr<ui::Button> openInOtherAppButton;
    std::weak_ptr<ui::Button> homeButton;
    // The intake buttons beside home.
    std::weak_ptr<ui::Button> openPhotoButton;
    std::weak_ptr<ui::Button> takePhotoButton;

    // Adjustments: choosing a tool, the slider, the swipe over the photo, the tool buttons' looks,
    // and the thumbnail strips of the tools.
    void adjustmentChanged(ui::Button& button);
    void changeAdjustment(int64_t index);
    void adjustmentSliderValueChanged(ui::Slider& slider);
    void adjustmentSliderStartedDrag();
    void adjustmentSliderReleased();
    void showSliderInfo();
    void showAdjustmentSlider(bool show);
    void showSliderButtonClicked();
    void handleSwipes(ui::PanGestureRecognizer& gesture);
    void HighlightAdjustmentButtonLabel(ui::Label* label);
    void tintButtonImage(ui::Button& button, gfx::Color color, unsigned state);
    void unselectPreviousAdjustmentIphone();
    bool adjustmentsSet() const;
    void InitAdjustmentsThumbnails(int64_t index, bool forceUpdate = false);
    void AdjustmentThumbnailClicked(ui::Button& button);
    void SelectDefaultAdjustmentThumbnailButtons();
    // Moves an adjustment's preset highlight to the position (0 to 4), when its strip exists.
    void moveAdjustmentHighlight(int64_t index, int64_t position);
    void unselectPreviousAdjustmentThumbnailButton();
    void SelectAdjustmentThumbnailButtonIPhone(ui::Button* previous, int32_t borderWidth, gfx::Color borderColor,
        ui::Button& viewToModify);
    void addOuterBorderToView(ui::View& view, gfx::Color color, int32_t width);
    void AddAdjustmentsToHistory();

    // The crop and rotate actions that the tools and their thumbnails reach; the crop work defines them.
    void cropPresetClicked(ui::Button& button);
    void rotatePresetClicked(ui::Button& button);
    void handleCropSwipes(ui::PanGestureRecognizer& gesture);
    void applyCrop(bool addToHistory);

    // Adjustments state: each tool's last thumbnails in position order, each tool's highlighted
    // position (-1 none), the strip view of the current thumbnails, and where the last accepted
    // swipe step began (image view coordinates).
    std::map<int64_t, std::vector<std::shared_ptr<ui::Button>>> adjustmentThumbnailButtons;
    std::map<int64_t, int64_t> previousAdjustmentButton;
    std::shared_ptr<ui::View> adjustmentButtonsView;
    gfx::Point swipeStartLocation;

    // Crop, quarter turns and flips. cropRectangle is in pixels of the uncut, turned preview;
    // finalCropRectangle is the committed crop as fractions of the photo before any quarter turn
    // (turnCropRectangle maps it into the turned photo where a render needs it).
    gfx::Rect cropRectangle;
    gfx::Rect finalCropRectangle;
    // The turn and flip codes in force: those kept at the last history cut, then the rotation
    // records up to the cursor.
    std::vector<int64_t> getRotationHistory() const;
    int64_t cropType = 0;
    int64_t cropRectanglePointDragged = -1;
    gfx::Point cropOffsetFromOrigin;
    void updateCropOverlay(const std::shared_ptr<const gfx::Image>& image);
    void UnselectCropPresets();
    std::shared_ptr<gfx::Image> cropImage(const std::shared_ptr<const gfx::Image>& image, gfx::Rect rectangle) const;
    void rotateImage(int64_t code);
    std::shared_ptr<gfx::Image> rotateImage(const std::shared_ptr<const gfx::Image>& image, float degreeAngle,
        bool updateMatrix);
    std::shared_ptr<gfx::Image> flipImage(const std::shared_ptr<const gfx::Image>& image, int32_t direction,
        bool updateMatrix);
    // The preview as loaded, with the turns and flips in force replayed and the look applied again.
    void RebuildUncutPreview();
    // The row length of the preview buffers, which every image made over them shares.
    size_t previewRowLength() const;
    // A turn or flip of both preview buffers; the history's replays leave imageTransform alone.
    void turnPreview(int64_t code, bool updateMatrix);
    // A turned, flipped or cut pair of preview buffers becomes the preview, with a short fade.
    void takeTransformedPreview(const std::shared_ptr<gfx::Image>& base, const std::shared_ptr<gfx::Image>& toned);

    // The edit history: the geometric records, undo, redo, revert and the cut when the looks panel
    // opens. The cut keeps the preview in force then, so that undo can come back to it.
    void AddCropToHistory(gfx::Rect previousCrop);
    void AddRotationToHistory(int64_t code);
    void undoButtonClicked();
    void redoButtonClicked();
    void ReapplyCurrentHistoryItem(bool afterUndo);
    void ReapplyAdjustment(const HistoryAction& action, int64_t startingIndex);
    void cancelButtonClicked();
    void cutHistory();
    // Back to the preview kept at the cut; for the first record (look 0 or more) also its look
    // buffer, its picture and its values. Before any cut, the preview as loaded.
    void restoreCutPreview(int64_t firstRecordLook);
    // The buffers, sizes and offset of the preview as loaded; the crop and turn state is the caller's.
    void RestoreLoadedPreview();
    void restoreValues(const std::vector<float>& values);
    struct HistoryCut {
        bool taken = false;
        std::vector<uint8_t> originalImageData;
        std::vector<uint8_t> previewImageData;
        std::shared_ptr<const gfx::Image> shownImage;
        std::shared_ptr<const gfx::Image> currentImage;
        int32_t previewWidth = 0;
        int32_t previewHeight = 0;
        bool shouldOffsetData = false;
        gfx::Size originalImageSize;
        bool isCropped = false;
        gfx::Rect cropRectangle;
        gfx::Rect prevCropRectangle;
        gfx::Rect finalCropRectangle;
        int64_t cropType = 0;
        gfx::AffineTransform imageTransform;
        std::vector<int64_t> rotations;
        std::map<std::string, float> adjustments;
    };
    HistoryCut historyCut;
    // The shape of the crop in force at the cursor: the last crop record's, else the cut's.
    int64_t cropTypeInForce() const;

protected:
    AdjustmentsViewController();

private:
    void setPanelHeight(double height);
    void setLookControls();
    void resetAdjustments();
    std::shared_ptr<gfx::Image> wrapPixels(std::vector<uint8_t> pixels, int32_t width, int32_t height, int32_t rowBytes,
        const std::shared_ptr<const gfx::Image>& sourceImage) const;
    std::shared_ptr<const gfx::Image> shownImage() const;
    bool isTablet() const;
    // The actions of the tools and the save and share buttons, which the interface file connects.
    void declareToolActions(ui::InterfaceBindings& b);
    // Choosing a tool; with no button, Brightness is chosen with nothing highlighted.
    void chooseTool(ui::Button* button, int64_t index);
    ui::Button* toolButton(int64_t index) const;
    ui::Label* toolLabel(int64_t index) const;

    // While on screen: device turns and Flickr sign-ins.
    foundation::ObserverToken orientationObserver_;
    foundation::ObserverToken flickrObserver_;
};
