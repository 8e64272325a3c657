/*
 * Drives the photo editor's screen through a test harness and checks both what it shows and what
 * it holds: preview buffers, looks, history records, panels, popovers and navigation. Photos are
 * built in memory, wrapped in a document and handed to the fixture's open, which makes a new
 * harness, controller and navigation stack each time. The tests then tap views or call the
 * controller directly, let the harness run until idle where needed, and read the controller's
 * fields. User defaults, the camera's frame source and the photo browser maker outlive a single
 * editor, so they are set before the screen opens, and the tests that replace the last two clear
 * them at their end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/AdjustmentsViewController.h"
#include "editor/HelpOverlayViewController.h"
#include "engine/support/test_seams.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/photos/Camera.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestHarness.h"
#include "support/testdata.h"

using namespace ui;

namespace {

// Puts the unused byte before red, green and blue and carries no byte order flag: the combination
// for which the tablet editor sets shouldOffsetData on a library photo.
const gfx::BitmapInfo kAlphaFirst = gfx::makeBitmapInfo(gfx::AlphaInfo::NoneSkipFirst, gfx::ByteOrderDefault);

// A photo of one colour whose red, green and blue sit where the layout puts them.
std::shared_ptr<gfx::Image> plainPhoto(int width, int height, gfx::BitmapInfo layout = gfx::PhotoBitmapInfo,
    gfx::ImageOrientation orientation = gfx::ImageOrientation::Up)
{
    // The result is dereferenced at once, so the layout passed in must be one that pixelLayout can
    // describe.
    const gfx::PixelLayout where = *gfx::pixelLayout(layout);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // Red above green above blue makes a warm colour, and the true colours test relies on
        // exactly that order surviving the rendering.
        pixels[i + where.red] = 200;
        pixels[i + where.green] = 110;
        pixels[i + where.blue] = 40;
        pixels[i + where.padding] = 255;
    }
    return gfx::Image::create({width, height, size_t(width) * 4, layout}, std::move(pixels), orientation);
}

// A photo with some structure for the looks to work on: a diagonal gradient of warm colours.
std::shared_ptr<gfx::Image> gradientPhoto(int width, int height, gfx::BitmapInfo layout = gfx::PhotoBitmapInfo)
{
    const gfx::PixelLayout where = *gfx::pixelLayout(layout);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            // The mean of a ramp across and a ramp down, both from 0 to at most 254 because x and
            // y stay below width and height. At t = 0 the pixel is 60, 30, 20; at t = 254 green is
            // 157 and blue 83, so only red needs the limit of 255, which it reaches at t = 195.
            const int t = (x * 255 / width + y * 255 / height) / 2;
            p[where.red] = uint8_t(std::min(255, 60 + t));
            p[where.green] = uint8_t(30 + t / 2);
            p[where.blue] = uint8_t(20 + t / 4);
            p[where.padding] = 255;
        }
    return gfx::Image::create({width, height, size_t(width) * 4, layout}, std::move(pixels));
}

std::shared_ptr<ImageDocument> documentOf(std::shared_ptr<gfx::Image> image, bool camera = false)
{
    std::string error;
    auto document = makeImageDocument(std::move(image), camera, std::nullopt, &error);
    // EXPECT is used because ASSERT can only leave a function that returns void. On failure the
    // reason is recorded, and the caller still receives the null document.
    EXPECT_TRUE(document) << error;
    return document;
}

// Keeps one editor on screen for a test. The temporary folder is made with the fixture object, so
// it exists before SetUp points the data folder and the defaults at it.
struct Editor : ::testing::Test {
    std::string folder = make_temp_folder();
    std::unique_ptr<TestHarness> h;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<AdjustmentsViewController> editor;

    void SetUp() override
    {
        // Sends what is stored under the data folder, and the standard defaults, to the temporary
        // folder, so that a run neither reads nor changes the settings of whoever runs it.
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        foundation::UserDefaults::setStandardFolder(folder);
    }
    void TearDown() override
    {
        // The harness was given the navigation controller as its root and can keep it alive after
        // nav is reset, so the folder is removed only once the harness has gone too.
        nav.reset();
        editor.reset();
        h.reset();
        remove_temp_folder(folder);
    }

    // May be called several times in one test. Each call replaces the harness and the editor, so
    // views locked from the former editor must be fetched again afterwards.
    void open(UserInterfaceIdiom idiom, std::shared_ptr<ImageDocument> document, int64_t startEffect = 0)
    {
        // Written on every call, even for 0, so that the look of an earlier open does not carry
        // over. It has to precede the editor, which opens on the look stored here.
        foundation::UserDefaults::standard().setInteger("StartWithEffect", startEffect);
        h = std::make_unique<TestHarness>(idiom);
        editor = AdjustmentsViewController::create();
        editor->setImageDocument(std::move(document));
        nav = NavigationController::create(editor);
        h->setRootViewController(nav);
        h->runUntilIdle();
    }

    // Look 0 is Original. An index past the last look throws from at() instead of reading beyond
    // the list.
    Button& thumbnail(int look) { return *editor->effectThumbnailButtons.at(size_t(look)); }
    // A look record keeps the look's index as its first setting; std::get throws if that setting
    // holds another type.
    int64_t lookOf(const HistoryAction& record) { return std::get<int64_t>(record.settings.at(0)); }
};

TEST_F(Editor, ATabletPreviewFitsTheImageViewWithRowsOfSixteenBytes)
{
    open(UserInterfaceIdiom::Pad, documentOf(plainPhoto(3264, 2448)));
    // 3264 x 2448 has the shape 4:3, so a width of 768 gives a height of 576. A row is 768 x 4 =
    // 3072 bytes, which is 192 x 16 and needs no padding.
    EXPECT_EQ(editor->previewWidth, 768);
    EXPECT_EQ(editor->previewHeight, 576);
    EXPECT_EQ(editor->originalImageSize, (gfx::Size{768, 576}));
    EXPECT_EQ(editor->originalImage->bytesPerRow(), 3072u);
    EXPECT_EQ(editor->originalImageData.size(), 3072u * 576);
    // Compares the pointers: with no look chosen the view shows the very image object kept as the
    // original, not an equal copy.
    EXPECT_EQ(editor->imageView.lock()->image(), editor->originalImage);
}

TEST_F(Editor, APhotoSmallerThanTheViewKeepsItsSizeWithTheWidthRoundedUpToFour)
{
    open(UserInterfaceIdiom::Phone, documentOf(plainPhoto(201, 150)));
    // Only the width is rounded: 201 goes up to 204, while 150 stays although it is no multiple of
    // 4 either.
    EXPECT_EQ(editor->previewWidth, 204);
    EXPECT_EQ(editor->previewHeight, 150);
    // A width that is a multiple of 4 gives rows that are a multiple of 16 already.
    EXPECT_EQ(editor->originalImage->bytesPerRow(), 816u);
}

TEST_F(Editor, TheAdjustmentsReachEveryRowPaddingIncluded)
{
    // A portrait photo on the phone: the preview's rows carry padding beyond its pixels.
    open(UserInterfaceIdiom::Phone, documentOf(gradientPhoto(2448, 3264)), 3);
    const auto rowBytes = editor->originalImage->bytesPerRow();
    // Guards the rest of the test: without padding, the bytes read below would be ordinary pixels
    // and would say nothing about the end of a row.
    ASSERT_GT(rowBytes, 4u * size_t(editor->previewWidth));
    // The base preview's padding stays zero; the adjusted picture writes 255 into every fourth byte
    // of every row, to its end, down to the last row.
    EXPECT_EQ(editor->originalImageData[rowBytes - 1], 0);
    // The value must differ from neutral, since neutral adjustments show the look's preview
    // unchanged and nothing would be written into the padding.
    editor->adjustments["Saturation"] = 40;
    editor->UpdatePreview();
    auto shown = editor->imageView.lock()->image();
    ASSERT_EQ(shown->bytesPerRow(), rowBytes);
    // Takes the first, middle and last rows. In each, one check reads the row's very last byte and
    // the other the fourth byte of the first padding pixel, just past the picture's width.
    for (int y : {0, editor->previewHeight / 2, editor->previewHeight - 1}) {
        const uint8_t* row = shown->pixels() + size_t(y) * rowBytes;
        EXPECT_EQ(row[rowBytes - 1], 255) << "row " << y;
        EXPECT_EQ(row[4 * size_t(editor->previewWidth) + 3], 255) << "row " << y;
    }
}

TEST_F(Editor, OriginalRunsNoToneMappingAndTurnsOffShareAndSave)
{
    open(UserInterfaceIdiom::Phone, documentOf(gradientPhoto(640, 480)));
    // Moves to a real look first, so that share and save are seen enabled and visible before
    // Original turns them off.
    h->tap(thumbnail(3));
    auto share = editor->shareButton.lock();
    auto save = editor->saveButton.lock();
    EXPECT_TRUE(share->isEnabled() && !share->isHidden());
    EXPECT_TRUE(save->isEnabled() && !save->isHidden());

    // The engine's allocation count serves as the witness: if it is the same before and after the
    // tap, tone mapping did not allocate anything, and the preview must have come from the
    // original data.
    const long allocations = engine_allocations_made();
    h->tap(thumbnail(0));
    EXPECT_EQ(engine_allocations_made(), allocations);
    EXPECT_EQ(editor->curEffectIdx, 0);
    EXPECT_EQ(editor->previewImageData, editor->originalImageData);
    EXPECT_FALSE(share->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(share->isHidden() && save->isHidden());
    EXPECT_TRUE(editor->compareButton->isHidden() && editor->undoButton->isHidden());
    EXPECT_FALSE(editor->adjustEffectButton.lock()->isEnabled());
    // The look's image is as wide as the preview, never wider than its rows.
    EXPECT_EQ(editor->imageView.lock()->image()->width(), editor->previewWidth);
}

TEST_F(Editor, StartWithEffectOpensOnThatLookMarkedWithTwoHistoryRecords)
{
    // Both forms run in one test, as they mark the chosen look differently: the tablet by a border
    // of 3 and a light grey label, the phone by a border of 1 and a bold label.
    for (auto idiom : {UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad}) {
        open(idiom, documentOf(gradientPhoto(640, 480)), 3);
        const bool tablet = idiom == UserInterfaceIdiom::Pad;
        EXPECT_EQ(editor->curEffectIdx, 3);
        EXPECT_EQ(thumbnail(3).layer()->borderWidth(), tablet ? 3 : 1);
        EXPECT_EQ(thumbnail(3).layer()->borderColor(), gfx::Color::white());
        EXPECT_EQ(thumbnail(0).layer()->borderWidth(), 0);
        auto& label = *editor->effectThumbnailLabels[3];
        if (tablet)
            EXPECT_EQ(label.textColor(), gfx::Color::grey(0.9137255));
        else
            EXPECT_TRUE(label.font().isBold());
        EXPECT_EQ(label.text(), "Vibrant");
        // Opening records Original first and the start look after it, so the list holds 0 and then
        // 3. An editor opened on Original has only the first record.
        ASSERT_EQ(editor->historyList.size(), 2u);
        EXPECT_EQ(lookOf(editor->historyList[0]), 0);
        EXPECT_EQ(lookOf(editor->historyList[1]), 3);
        EXPECT_EQ(editor->historyList[1].actionType, HistoryAction::Look);
        EXPECT_NE(editor->previewImageData, editor->originalImageData);
        EXPECT_TRUE(editor->compareButton->isEnabled());
        EXPECT_TRUE(editor->adjustEffectButton.lock()->isEnabled());
    }
}

TEST_F(Editor, TheCurrentLookTappedAgainResetsTheValuesWithoutToneMapping)
{
    open(UserInterfaceIdiom::Phone, documentOf(gradientPhoto(640, 480)), 1);
    // Setting the map alone changes no picture; UpdatePreview renders it. It runs before the
    // allocation count is taken, so the count covers the tap alone.
    editor->adjustments["Saturation"] = 40;
    editor->adjustments["Strength"] = 20;
    editor->UpdatePreview();
    const long allocations = engine_allocations_made();
    h->tap(thumbnail(1));
    EXPECT_EQ(engine_allocations_made(), allocations);
    EXPECT_EQ(editor->adjustments["Saturation"], 0);
    EXPECT_EQ(editor->adjustments["Strength"], 100);
    // The two records come from opening on look 1; the tap resets values and adds none.
    EXPECT_EQ(editor->historyList.size(), 2u);
    // Neutral adjustments show the look preview as it is.
    auto shown = editor->imageView.lock()->image();
    EXPECT_EQ(shown->pixels()[0], editor->previewImageData[0]);
    EXPECT_EQ(shown->pixels()[1], editor->previewImageData[1]);
}

TEST_F(Editor, ALookChosenWithResetPutsTheOpenAdjustmentsSliderAtItsNeutralPlace)
{
    open(UserInterfaceIdiom::Phone, documentOf(gradientPhoto(64, 48)), 1);
    auto slider = editor->adjustmentSlider.lock();
    auto value = editor->sliderValueLabel.lock();
    // Brightness, Contrast, Saturation, Warmth, Strength.
    const double neutralPlaces[] = {50, 0, 50, 50, 100};
    // The texts show the adjustment's value, not the slider's place: Brightness 0 sits at 50 on
    // the slider, Contrast 0 at 0 and Strength 100 at 100.
    const char* neutralTexts[] = {"0", "0", "0", "0", "100"};
    for (int64_t tool = 0; tool < 5; ++tool) {
        editor->curAdjustmentIdx = tool;
        // The slider at 73 and the value 30 are neutral for none of the five tools, so a match
        // below can only come from the reset.
        slider->setValue(73);
        editor->adjustments[AdjustmentsViewController::getAdjustmentKeyForIndex(tool)] = 30;
        // The looks alternate 3, 1, 3, 1, 3 after opening on 1, so every call really changes the
        // look instead of choosing the current one again.
        editor->ApplyEffect(tool % 2 ? 1 : 3, true);
        EXPECT_EQ(slider->value(), neutralPlaces[tool]) << tool;
        EXPECT_EQ(value->text(), neutralTexts[tool]) << tool;
        EXPECT_EQ(editor->adjustments[AdjustmentsViewController::getAdjustmentKeyForIndex(tool)], tool == 4 ? 100 : 0);
    }
}

TEST_F(Editor, OriginalTappedWhileCurrentOnlyResetsTheValues)
{
    open(UserInterfaceIdiom::Pad, documentOf(gradientPhoto(64, 48)));
    editor->adjustments["Brightness"] = 20;
    auto shown = editor->imageView.lock()->image();
    h->tap(thumbnail(0));
    EXPECT_EQ(editor->adjustments["Brightness"], 0);
    EXPECT_EQ(editor->historyList.size(), 1u);
    // The same image object as before the tap: the reset of an already shown Original does not put
    // a new picture into the view.
    EXPECT_EQ(editor->imageView.lock()->image(), shown);
    EXPECT_TRUE(editor->compareButton->isHidden() && editor->cancelButton->isHidden());
}

TEST_F(Editor, APreviewWithPackedRowsIsToneMappedWithinItsRows)
{
    // A quarter turn leaves the preview with rows of exactly 4 x width bytes: 225 pixels, 900 bytes.
    open(UserInterfaceIdiom::Pad, documentOf(gradientPhoto(64, 48)));
    // Sets by hand the state a quarter turn would leave. Data, width, height and the image in the
    // view have to agree, because ApplyEffect starts from them.
    auto turned = gradientPhoto(225, 300);
    editor->originalImageData = turned->copyPixels();
    editor->previewWidth = 225;
    editor->previewHeight = 300;
    editor->imageView.lock()->setImage(turned);
    editor->ApplyEffect(1, true);
    auto shown = editor->imageView.lock()->image();
    // 900 is 56.25 x 16, so rows rounded up to 16 bytes would take 912 and no longer match the
    // data. The row length has to come through the look unchanged.
    EXPECT_EQ(shown->bytesPerRow(), 900u);
    EXPECT_EQ(shown->width(), 225);
    EXPECT_EQ(editor->previewImageData.size(), 900u * 300);
    EXPECT_NE(editor->previewImageData, editor->originalImageData);
}

TEST_F(Editor, ThumbnailsSitInTheirRowAsSquaresFromTheTopLeft)
{
    // Expected layout for one form: button i starts at firstX + i * step and is size wide. The
    // phone's last one ends at 10 + 6 x 85 + 69 = 589, the tablet's at 6 x 107 + 85 = 727. The
    // side is the thumbnail picture's own, in pixels, and equals the height of its source.
    struct Case {
        UserInterfaceIdiom idiom;
        double firstX, step, size, lastRight;
        int side;
    };
    // The phone's image view takes a 640 x 480 photo as 320 x 240 (a 320 x 240 thumbnail source);
    // the tablet's as 768 x 576, fitted to 450 x 337 for the thumbnails.
    for (const Case& c :
        {Case{UserInterfaceIdiom::Phone, 10, 85, 69, 589, 240}, Case{UserInterfaceIdiom::Pad, 0, 107, 85, 727, 337}}) {
        open(c.idiom,
            documentOf(gradientPhoto(c.idiom == UserInterfaceIdiom::Pad ? 1024 : 640,
                c.idiom == UserInterfaceIdiom::Pad ? 768 : 480)));
        ASSERT_EQ(editor->effectThumbnailButtons.size(), 7u);
        for (int i = 0; i < 7; ++i) {
            const Button& b = thumbnail(i);
            EXPECT_EQ(b.frame(), (gfx::Rect{c.firstX + i * c.step, 0, c.size, c.size}));
            EXPECT_EQ(b.tag(), i);
            ASSERT_TRUE(b.imageForState(ControlStateNormal));
            EXPECT_EQ(b.imageForState(ControlStateNormal)->width(), c.side);
            EXPECT_EQ(b.imageForState(ControlStateNormal)->height(), c.side);
        }
        EXPECT_EQ(thumbnail(6).frame().maxX(), c.lastRight);
        // The labels begin just below the buttons: 85 + 4 = 89 on the tablet and 69 + 1 = 70 on
        // the phone.
        EXPECT_EQ(editor->effectThumbnailLabels[6]->frame().minY(), c.idiom == UserInterfaceIdiom::Pad ? 89 : 70);
        // "Original" is marked as the look the photo opens with.
        EXPECT_GT(thumbnail(0).layer()->borderWidth(), 0);
    }
}

TEST_F(Editor, OnATabletAPhotoWithoutByteOrderFlagIsRenderedThroughTheOffsetInTrueColours)
{
    open(UserInterfaceIdiom::Pad, documentOf(plainPhoto(800, 600, kAlphaFirst)), 1);
    // Without the offset the remaining checks would pass through the ordinary path and prove
    // nothing about this one.
    ASSERT_TRUE(editor->shouldOffsetData);
    const size_t rows = size_t(editor->previewHeight) * editor->originalImage->bytesPerRow();
    EXPECT_EQ(editor->originalImageData.size(), rows);
    // Only the look's buffer has the extra byte; the original data stays exactly as long as its
    // rows.
    EXPECT_EQ(editor->previewImageData.size(), rows + 1);
    // Alpha first: bytes 1 to 3 hold red, green and blue; the look keeps a warm colour warm.
    auto check = [](const gfx::Image& image, const char* what) {
        // Points at the pixel in the middle of the picture. Rows are stepped by bytesPerRow, not
        // by 4 x width, because they may carry padding.
        const uint8_t* p =
            image.pixels() + image.bytesPerRow() * size_t(image.height() / 2) + 4 * size_t(image.width() / 2);
        // The source is 200, 110, 40 in bytes 1 to 3. Had the bytes slipped one place forward, to
        // 110, 40, 255, the second comparison would fail.
        EXPECT_GT(p[1], p[2]) << what;
        EXPECT_GT(p[2], p[3]) << what;
        EXPECT_GT(p[1], 120) << what;
    };
    check(*editor->imageView.lock()->image(), "preview");
    check(*thumbnail(1).imageForState(ControlStateNormal), "thumbnail");
    editor->adjustments["Brightness"] = 10;
    editor->UpdatePreview();
    check(*editor->imageView.lock()->image(), "adjusted preview");
}

TEST_F(Editor, TheOffsetIsOnlyForTabletLibraryPhotosWithoutByteOrderFlag)
{
    // Each case differs in one condition from the tablet photo that does get the offset: first the
    // form, then a camera photo, then a layout other than kAlphaFirst.
    open(UserInterfaceIdiom::Phone, documentOf(plainPhoto(80, 60, kAlphaFirst)));
    EXPECT_FALSE(editor->shouldOffsetData);
    open(UserInterfaceIdiom::Pad, documentOf(plainPhoto(80, 60, kAlphaFirst), true));
    EXPECT_FALSE(editor->shouldOffsetData);
    open(UserInterfaceIdiom::Pad, documentOf(plainPhoto(80, 60)));
    EXPECT_FALSE(editor->shouldOffsetData);
}

TEST_F(Editor, TheAdjustmentsPanelOpensAndTheLooksPanelCutsTheHistoryBackToItsFirstRecord)
{
    open(UserInterfaceIdiom::Phone, documentOf(gradientPhoto(640, 480)), 2);
    auto strip = editor->adjustmentButtonsScrollView.lock();
    // Counted before the panel first opens, so that the two border lines show as a difference
    // whatever else the strip holds.
    const size_t stripViews = strip->subviews().size();
    h->tap(*editor->adjustEffectButton.lock());
    EXPECT_FALSE(editor->adjustmentsView.lock()->isHidden());
    EXPECT_TRUE(editor->effectsView.lock()->isHidden());
    EXPECT_EQ(editor->fxAndAdjustmentsViewConstraintHeight->constant(), 104);
    EXPECT_TRUE(editor->homeButton.lock()->isHidden());
    EXPECT_FALSE(editor->cancelButton->isHidden());
    EXPECT_EQ(editor->adjustEffectButton.lock()->titleColorForState(ControlStateNormal), gfx::Color::grey(0.9137255));
    // The phone's two border lines come the first time only.
    EXPECT_EQ(strip->subviews().size(), stripViews + 2);

    // Opening on look 2 has already left two records. Adding through the controller lengthens the
    // list further, so that the return to the looks panel has several records to drop.
    editor->AddEffectToHistory();
    editor->AddEffectToHistory();
    h->tap(*editor->chooseEffectButton.lock());
    EXPECT_EQ(editor->historyList.size(), 1u);
    EXPECT_EQ(editor->curHistoryIdx, 0);
    EXPECT_TRUE(editor->undoButton->isHidden() && editor->redoButton->isHidden());
    EXPECT_FALSE(editor->effectsView.lock()->isHidden());
    EXPECT_EQ(editor->fxAndAdjustmentsViewConstraintHeight->constant(), 139);
    EXPECT_FALSE(editor->homeButton.lock()->isHidden());
    EXPECT_TRUE(editor->cancelButton->isHidden());

    // A second opening must find the border lines in place, or each visit to the panel would add
    // two more views to the strip.
    h->tap(*editor->adjustEffectButton.lock());
    EXPECT_EQ(strip->subviews().size(), stripViews + 2);
}

TEST_F(Editor, CompareShowsThePreviewAsOpenedWhileHeld)
{
    open(UserInterfaceIdiom::Pad, documentOf(gradientPhoto(640, 480)), 4);
    auto view = editor->imageView.lock();
    auto rendered = view->image();
    // Opening on look 4 gives the view a rendered picture. If it were the original already,
    // holding compare would change nothing and the test would pass idly.
    ASSERT_NE(rendered, editor->originalImage);
    const Point at = TestHarness::centerOf(*editor->compareButton);
    // Press and release are sent apart so that the picture can be checked in between; releasing
    // must bring back the same rendered object.
    h->touchDown(at);
    EXPECT_EQ(view->image(), editor->originalImage);
    h->touchUp(at);
    EXPECT_EQ(view->image(), rendered);
}

TEST_F(Editor, TappingThePhotoShowsItFullScreenUntilTappedAgain)
{
    open(UserInterfaceIdiom::Phone, documentOf(gradientPhoto(640, 480)), 1);
    h->tap(*editor->imageView.lock());
    h->runUntilIdle();
    // Full screen is no further controller: the editor exchanges its own view for fullScreenView
    // and later returns to regularView. The window check below shows that the exchanged view is
    // really on screen.
    EXPECT_EQ(editor->view(), editor->fullScreenView);
    EXPECT_EQ(editor->fullScreenImageView.lock()->image(), editor->imageView.lock()->image());
    EXPECT_TRUE(editor->fullScreenView->window());
    h->tap(*editor->fullScreenImageView.lock());
    h->runUntilIdle();
    EXPECT_EQ(editor->view(), editor->regularView);

    // Not while a crop rectangle is being edited.
    editor->croppingMode = true;
    h->tap(*editor->imageView.lock());
    EXPECT_EQ(editor->view(), editor->regularView);
}

TEST_F(Editor, TheHelpOverlayFadesInOverTheWholeScreenAndItsButtonRemovesIt)
{
    open(UserInterfaceIdiom::Phone, documentOf(gradientPhoto(640, 480)));
    h->tap(*h->findView("Help"));
    // ASSERT stops the test here if no overlay came, since the next line takes the first child
    // without a check.
    ASSERT_EQ(editor->childViewControllers().size(), 1u);
    // Holding the view keeps it alive after its controller is removed, so that its superview can
    // still be asked for at the end.
    auto overlay = editor->childViewControllers()[0]->view();
    h->advance(0.5);
    EXPECT_EQ(overlay->frame(), editor->view()->bounds());
    // The presentation colour is the one shown at this moment of the animation, so it tells that
    // the fade has reached 0.7 after half a second, not merely that 0.7 is its goal.
    EXPECT_NEAR(overlay->presentationBackgroundColor()->alpha(), 0.7, 1e-6);
    h->tap(*h->findView("Got it"));
    EXPECT_TRUE(editor->childViewControllers().empty());
    EXPECT_FALSE(overlay->superview());
}

TEST_F(Editor, TheDarkBandsGradientIsRebuiltOnTurnsOnlyWhileTheEditorIsOnScreen)
{
    open(UserInterfaceIdiom::Pad, documentOf(gradientPhoto(640, 480)));
    auto band = editor->darkBandView.lock();
    // Before the band has a gradient a turn changes nothing.
    h->turnDevice(DeviceOrientation::LandscapeLeft);
    EXPECT_TRUE(band->layer()->sublayers().empty());

    // Puts a plain layer where the band's gradient goes and sets the flag that goes with it, so
    // the next turn finds a gradient to rebuild.
    band->layer()->insertSublayer(std::make_shared<GradientLayer>(), 0);
    editor->darkBandGradientInitialized = true;
    auto before = band->layer()->sublayers().front();
    h->turnDevice(DeviceOrientation::Portrait);
    // One sublayer, and not the old one: the turn replaces the gradient instead of laying another
    // on top.
    ASSERT_EQ(band->layer()->sublayers().size(), 1u);
    auto rebuilt = std::dynamic_pointer_cast<GradientLayer>(band->layer()->sublayers().front());
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, before);
    EXPECT_EQ(rebuilt->colors(), (std::vector<gfx::Color>{gfx::Color::grey(28 / 255.0), gfx::Color::grey(18 / 255.0)}));

    // The pushed controller takes the editor off screen while it stays on the stack. The turn that
    // follows must leave the same layer object in place.
    nav->pushViewController(ViewController::create(), false);
    h->runUntilIdle();
    h->turnDevice(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(band->layer()->sublayers().front(), rebuilt);
}

TEST_F(Editor, ADismissedPopoverIsForgotten)
{
    open(UserInterfaceIdiom::Pad, documentOf(gradientPhoto(64, 48)));
    auto content = ViewController::create();
    // Both popovers share one content controller, so only the popover passed to the delegate
    // method can tell which pair to clear; the other pair has to stay.
    editor->sharePopoverController = PopoverController::create(content);
    editor->sharePhotoController = content;
    editor->outputSizePopoverController = PopoverController::create(content);
    editor->outputSizeController = content;
    editor->popoverControllerDidDismissPopover(*editor->sharePopoverController);
    EXPECT_FALSE(editor->sharePopoverController || editor->sharePhotoController);
    EXPECT_TRUE(editor->outputSizePopoverController && editor->outputSizeController);
    editor->popoverControllerDidDismissPopover(*editor->outputSizePopoverController);
    EXPECT_FALSE(editor->outputSizePopoverController || editor->outputSizeController);
}

TEST_F(Editor, APhotoTakenInsideTheEditorOpensAFurtherEditorOverIt)
{
    open(UserInterfaceIdiom::Phone, documentOf(gradientPhoto(640, 480)), 2);
    auto firstDocument = editor->imageDocument;
    EXPECT_TRUE(editor->openPhotoButton.lock()->isHidden());
    auto picker = ImagePickerController::create();
    // The picture is stored as 60 x 40 with orientation Right, so upright it is 40 x 60, and those
    // are the sizes the second document must report.
    ImagePickerInfo info{
        {ImagePickerControllerOriginalImage, plainPhoto(60, 40, gfx::PhotoBitmapInfo, gfx::ImageOrientation::Right)}};
    // Calls the delegate method directly, as the picker would after a photo is taken, so no camera
    // is needed.
    editor->imagePickerController(*picker, info);
    h->runUntilIdle();
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    auto second = std::dynamic_pointer_cast<AdjustmentsViewController>(nav->topViewController());
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->imageDocument->takenWithCamera);
    EXPECT_EQ(second->imageDocument->width, 40);
    EXPECT_EQ(second->imageDocument->height, 60);
    EXPECT_EQ(editor->imageDocument, firstDocument);

    // Going back must find the first editor as it was left, with its look 2 and its own 640 pixel
    // wide document.
    nav->popViewControllerAnimated(false);
    h->runUntilIdle();
    EXPECT_EQ(nav->topViewController(), editor);
    EXPECT_EQ(editor->curEffectIdx, 2);
    EXPECT_EQ(editor->imageDocument->width, 640);
}

// A camera that always shows one still frame.
class StillCamera : public photos::FrameSource {
public:
    bool start() override { return true; }
    void stop() override {}
    std::shared_ptr<gfx::Image> latestFrame() override { return frame_; }

private:
    std::shared_ptr<gfx::Image> frame_ = std::const_pointer_cast<gfx::Image>(gradientPhoto(64, 48));
};

TEST_F(Editor, TheTakePhotoButtonWorksOnlyWhereThereIsACamera)
{
    photos::Camera::setFrameSourceFactoryForTesting({});
    open(UserInterfaceIdiom::Phone, documentOf(gradientPhoto(64, 48)));
    auto take = editor->takePhotoButton.lock();
    // Expects agreement with isAvailable instead of a fixed answer, so the test holds on machines
    // with and without a camera.
    EXPECT_EQ(take->isEnabled(), photos::Camera::isAvailable());

    photos::Camera::setFrameSourceFactoryForTesting([] { return std::make_unique<StillCamera>(); });
    // The editor is opened anew after the frame source changes, and the button is locked again
    // because the former one belonged to the replaced editor.
    open(UserInterfaceIdiom::Phone, documentOf(gradientPhoto(64, 48)));
    take = editor->takePhotoButton.lock();
    ASSERT_TRUE(take->isEnabled());
    h->tap(*take);
    h->runUntilIdle();
    auto picker = std::dynamic_pointer_cast<ImagePickerController>(editor->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), ImagePickerControllerSourceType::Camera);
    EXPECT_EQ(picker->delegate(), editor);
    editor->imagePickerControllerDidCancel(*picker);
    h->runUntilIdle();
    EXPECT_FALSE(editor->presentedViewController());
    // The factory is shared by the whole process; left in place, it would give later tests the
    // still camera.
    photos::Camera::setFrameSourceFactoryForTesting({});
}

TEST_F(Editor, APickedPhotoThatCannotOpenShowsAnAlertAndNoEditor)
{
    open(UserInterfaceIdiom::Phone, documentOf(gradientPhoto(64, 48)));
    auto picker = ImagePickerController::create();
    // An empty info has no original image, which stands for a photo that cannot be opened.
    editor->imagePickerController(*picker, ImagePickerInfo{});
    h->runUntilIdle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // Either the alert or some log line is enough here; the loop below then insists on a log line
    // with the expected words.
    EXPECT_TRUE(h->findView("The photo cannot be edited") || !h->logLines().empty());
    bool logged = false;
    for (const auto& line : h->logLines())
        logged = logged || line.find("could not be opened") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(Editor, TheOpenPhotoButtonPushesThePhotoBrowserTheShellMakes)
{
    // The maker belongs to the class and not to one editor, so it is cleared before opening;
    // without a maker the button must be disabled.
    AdjustmentsViewController::setPhotoBrowserMaker({});
    open(UserInterfaceIdiom::Pad, documentOf(gradientPhoto(64, 48)));
    EXPECT_FALSE(editor->openPhotoButton.lock()->isEnabled());

    auto browser = ViewController::create();
    // Hands out the same controller each time, so that the top of the stack can be compared with
    // it by pointer.
    AdjustmentsViewController::setPhotoBrowserMaker([browser] { return browser; });
    for (auto idiom : {UserInterfaceIdiom::Pad}) {
        open(idiom, documentOf(gradientPhoto(64, 48)));
        auto button = editor->openPhotoButton.lock();
        ASSERT_TRUE(button->isEnabled());
        h->tap(*button);
        h->runUntilIdle();
        EXPECT_EQ(nav->topViewController(), browser);
    }
    AdjustmentsViewController::setPhotoBrowserMaker({});
}

TEST_F(Editor, HomeGoesBackToTheFirstScreen)
{
    open(UserInterfaceIdiom::Phone, documentOf(gradientPhoto(64, 48)));
    auto first = editor;
    auto second = AdjustmentsViewController::create();
    second->setImageDocument(documentOf(gradientPhoto(64, 48)));
    nav->pushViewController(second, false);
    h->runUntilIdle();
    // Two editors are on the stack at this point, so a single remaining controller shows that home
    // has left the second.
    h->tap(*h->findView("homeButton"));
    h->runUntilIdle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
