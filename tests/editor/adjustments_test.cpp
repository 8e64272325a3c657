/*
 * Checks the adjustments panel at two levels: the table and thumbnail functions called directly,
 * and a whole editor driven by simulated touches. For the second level the fixture's open() stores
 * the settings, builds a harness and an editor around a generated photo and opens the panel, after
 * which choose() picks a tool. The tests then tap, drag or call handlers, and read the outcome
 * from the editor's value map, its strips, its history list and the shown pixels. Settings have to
 * be stored before the editor is created, and a tool has to be chosen before its strip can be
 * read.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/AdjustmentsViewController.h"
#include "editor/adjustment_table.h"
#include "editor/adjustment_thumbnails.h"
#include "engine/api/pixel_utils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestHarness.h"
#include "support/testdata.h"

using namespace ui;

namespace {

// A photo whose four quadrants have their own colours, so a thumbnail shows which part it took.
std::shared_ptr<gfx::Image> quadrantPhoto(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            // Red tells left from right and green tells top from bottom, so two bytes identify the
            // quadrant: (220, 200) is bottom right. With an odd size the middle column or row
            // counts as right or bottom.
            p[0] = right ? 220 : 40;
            p[1] = bottom ? 200 : 60;
            // Blue climbs from left to right and stays within a byte: at width 640 the last column
            // gets 30 + 149 = 179.
            p[2] = uint8_t(30 + (x * 150) / width);
            p[3] = 255;
        }
    return gfx::Image::create({width, height, size_t(width) * 4, gfx::PhotoBitmapInfo}, std::move(pixels));
}

// Brightness, Contrast, Saturation, Temperature, Strength.
const int64_t kAdjustments[] = {0, 1, 2, 3, 4};

// Owns a temporary folder, a harness and an editor for one test. SetUp only prepares the folder; a
// test calls open() itself, and may call it again to repeat its checks on the other form.
struct Adjustments : ::testing::Test {
    std::string folder = make_temp_folder();
    std::unique_ptr<TestHarness> h;
    std::shared_ptr<AdjustmentsViewController> editor;
    bool tablet = false;

    void SetUp() override
    {
        // Both the data folder and the standard defaults point into the temporary folder before
        // anything reads them, so settings stored by one test don't come from or reach the user's
        // own.
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        foundation::UserDefaults::setStandardFolder(folder);
    }
    void TearDown() override
    {
        // The editor and the harness go first, while the folder they were working with still
        // exists.
        editor.reset();
        h.reset();
        remove_temp_folder(folder);
    }

    // The editor on a look (or "Original", 0) with its adjustments panel open.
    void open(UserInterfaceIdiom idiom, int64_t look = 2, int64_t sliderMode = 1, int width = 640, int height = 480)
    {
        auto& defaults = foundation::UserDefaults::standard();
        defaults.setInteger("StartWithEffect", look);
        // Mode 1 shows the strips together with the slider, 2 shows the slider without adjustment
        // strips, and 0 shows the strips with the slider behind its button.
        defaults.setInteger("ShowSliderPresets", sliderMode);
        tablet = idiom == UserInterfaceIdiom::Pad;
        // On a second call this replaces the earlier harness, and the next line replaces the
        // fixture's editor, so buttons or references taken in the previous round must not be used
        // afterwards.
        h = std::make_unique<TestHarness>(idiom);
        editor = AdjustmentsViewController::create();
        std::string error;
        editor->setImageDocument(makeImageDocument(quadrantPhoto(width, height), false, std::nullopt, &error));
        h->setRootViewController(NavigationController::create(editor));
        // The editor has to finish appearing before the panel is opened, and the panel has to
        // settle before a test measures or touches it.
        h->runUntilIdle();
        editor->adjustClicked(nullptr);
        h->runUntilIdle();
    }

    Button& tool(int64_t index)
    {
        // The order follows the adjustment indexes 0 to 4. Crop and rotate are 10 and 11 and are
        // answered separately below; another index would read outside this array.
        const std::weak_ptr<Button>* buttons[] = {&editor->adjustmentButtonBrightness,
            &editor->adjustmentButtonContrast, &editor->adjustmentButtonSaturation, &editor->adjustmentButtonWarmth,
            &editor->adjustmentButtonSoftening};
        if (index == 10)
            return *editor->adjustmentButtonCrop.lock();
        if (index == 11)
            return *editor->adjustmentButtonRotate.lock();
        return *buttons[index]->lock();
    }
    void choose(int64_t index)
    {
        editor->adjustmentChanged(tool(index));
        h->runUntilIdle();
    }
    const std::vector<std::shared_ptr<Button>>& strip(int64_t index)
    {
        // Throws when the tool has no strip, so a test has to choose the tool or force its strip
        // first. Tests use count() where a missing strip is the expected result.
        return editor->adjustmentThumbnailButtons.at(index);
    }
    // The positions of a strip that carry the preset highlight of this form.
    std::vector<int> highlighted(int64_t index)
    {
        std::vector<int> marked;
        for (const auto& b : strip(index)) {
            // The phone marks a preset with an extra border layer on top, so only the last
            // sublayer is looked at, and only once the list is known not to be empty. The tablet
            // changes the button's own border instead.
            const bool phoneBorder = !b->layer()->sublayers().empty() &&
                b->layer()->sublayers().back()->borderWidth() == 1 &&
                b->layer()->sublayers().back()->borderColor() == gfx::Color::grey(223 / 255.0);
            // The button's tag is its position in the strip, so a result of {1} means the second
            // preset alone is marked.
            if (tablet ? b->layer()->borderWidth() == 2 && b->layer()->borderColor() == gfx::Color::white()
                       : phoneBorder)
                marked.push_back(int(b->tag()));
        }
        return marked;
    }
    float value(int64_t index)
    {
        // The lookup goes through the index's key, and indexes outside 0 to 4 map to Brightness.
        return editor->adjustments[AdjustmentsViewController::getAdjustmentKeyForIndex(index)];
    }
    Point inPhoto(double x, double y) { return TestHarness::pointIn(*editor->imageView.lock(), {x, y}); }
    // Follows the current history index rather than the end of the list, as the two differ after
    // an undo.
    const HistoryAction& lastRecord() { return editor->historyList.at(size_t(editor->curHistoryIdx)); }

    // The shown pixels are the look preview adjusted directly with the stored values.
    void expectShownIsTheLookPreviewAdjusted()
    {
        const auto shown = editor->imageView.lock()->image();
        // The width comes from the row's byte count, so bytes at the end of a row would be counted
        // as pixels too. The size check below then catches a mismatch with the preview.
        const int32_t width = int32_t(shown->bytesPerRow() / 4);
        std::vector<uint8_t> expected(editor->previewImageData.size(), 0);
        uint16_t contrast[256];
        float lin[256], delin[256];
        // Contrast enters only through this lookup table, which is why value(1) is missing from
        // the values passed to image_adjust_pixels.
        contrast_lut_build(contrast, value(1));
        gamma_tables_build(lin, delin, 256);
        image_adjust_pixels(editor->previewImageData.data(), expected.data(), width, editor->previewHeight, lin, delin,
            contrast, editor->originalImageData.data(), value(0), value(2), value(3), value(4));
        // The sizes must agree before the comparison, because std::equal walks the length of the
        // first range and would read past a shorter shown image.
        ASSERT_EQ(shown->byteCount(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), shown->pixels()));
    }
};

TEST(AdjustmentTable, KeysRangesAndTheSliderMapping)
{
    struct Case {
        int64_t index;
        const char* key;
        double position;  // of the slider
        float value;      // that position sets
    };
    // Brightness and Temperature map a position to 2 * position - 100, so 75 gives 50 and 25 gives
    // -50. Contrast and Strength use the position as it is. Indexes -1, 7, 10 and 11 fall back to
    // Brightness: 60 gives 20.
    for (const Case& c : {Case{-1, "Brightness", 75, 50}, Case{0, "Brightness", 0, -100}, Case{1, "Contrast", 30, 30},
             Case{2, "Saturation", 100, 100}, Case{3, "Temperature", 25, -50}, Case{4, "Strength", 80, 80},
             Case{10, "Brightness", 50, 0}, Case{11, "Brightness", 50, 0}, Case{7, "Brightness", 60, 20}}) {
        EXPECT_EQ(AdjustmentsViewController::getAdjustmentKeyForIndex(c.index), c.key) << c.index;
        EXPECT_EQ(valueForSliderPosition(c.index, c.position), c.value) << c.index;
        // The mapping must also run backwards without loss, since the slider is placed from a
        // stored value after a preset tap.
        EXPECT_EQ(sliderPositionForValue(c.index, c.value), c.position) << c.index;
    }
}

TEST(AdjustmentTable, PresetPositionsMatchTheWholeValue)
{
    EXPECT_EQ(presetPositionOf(0, -33.9f), 1);  // truncated toward zero
    EXPECT_EQ(presetPositionOf(0, 66.0f), 4);
    EXPECT_EQ(presetPositionOf(0, 50.0f), std::nullopt);  // Brightness has no 50
    // 75.5 is cut to 75 and matches the fourth Contrast preset, whereas 24.99 below becomes 24,
    // which is no Strength preset.
    EXPECT_EQ(presetPositionOf(1, 75.5f), 3);
    EXPECT_EQ(presetPositionOf(2, -50.0f), 1);
    EXPECT_EQ(presetPositionOf(4, 24.99f), std::nullopt);
    EXPECT_EQ(presetPositionOf(4, 100.0f), 4);
}

TEST(AdjustmentTable, ASwipeValueIsTheFingersPlaceAcrossTheSliderClamped)
{
    // The second argument is a fraction of the slider's width. A quarter is position 25, giving
    // -50 for Brightness and 25 for Contrast, and fractions below 0 or above 1 end at the range's
    // limits.
    EXPECT_FLOAT_EQ(swipeValue(0, 0.25), -50);
    EXPECT_FLOAT_EQ(swipeValue(1, 0.25), 25);
    EXPECT_FLOAT_EQ(swipeValue(3, -0.4), -100);
    EXPECT_FLOAT_EQ(swipeValue(4, 1.7), 100);
    EXPECT_FLOAT_EQ(swipeValue(1, -0.1), 0);
    // The first argument says whether the form is a tablet. A phone step of 2 points falls short
    // of Brightness's 3 but passes Contrast's 1.5, which the two-point swipe test below depends
    // on.
    EXPECT_EQ(swipeThreshold(false, 0), 3);
    EXPECT_EQ(swipeThreshold(false, 1), 1.5);
    EXPECT_EQ(swipeThreshold(true, 1), 5);
    EXPECT_EQ(swipeThreshold(true, 4), 10);
}

TEST(AdjustmentTable, TheSetIsNeutralOnlyAtZeroesAndFullStrength)
{
    auto values = neutralAdjustments();
    EXPECT_EQ(values,
        (std::map<std::string, float>{{"Brightness", 0}, {"Contrast", 0}, {"Saturation", 0}, {"Temperature", 0},
            {"Strength", 100}}));
    EXPECT_FALSE(adjustmentsDifferFromNeutral(values));
    for (const char* key : {"Brightness", "Contrast", "Saturation", "Temperature", "Strength"}) {
        auto changed = values;
        // One key at a time is moved off neutral in a fresh copy, so each must tip the result
        // alone. Strength rests at 100 and so goes down to 99; a half is enough for the others.
        changed[key] = std::string(key) == "Strength" ? 99.0f : 0.5f;
        EXPECT_TRUE(adjustmentsDifferFromNeutral(changed)) << key;
    }
}

TEST(AdjustmentThumbnails, TheStripsStandWhereTheFormPutsThem)
{
    struct Case {
        bool tablet, rotate;
        double side, gap, firstX, y, width;
        int count;
    };
    // Phone, 320 wide: five of 50 with 15 between take 310; four of 50 with 11 between take 233.
    for (const Case& c : {Case{false, false, 50, 15, 5, 2, 320, 5}, Case{false, true, 50, 11, 43.5, 2, 320, 4},
             Case{true, false, 60, 12, 0, 5, 348, 5}, Case{true, true, 60, 12, 36, 5, 348, 4}}) {
        // The phone centres its buttons in the given width: (320 - 310) / 2 = 5 and (320 - 233) /
        // 2 = 43.5. The tablet ignores the 320 and keeps 348, the width of five 60s with gaps of
        // 12; four take 276, which leaves 36 at the left.
        const ThumbnailStrip s = thumbnailStrip(c.tablet, c.rotate, 320);
        EXPECT_EQ(s.side, c.side);
        EXPECT_EQ(s.gap, c.gap);
        EXPECT_EQ(s.firstX, c.firstX);
        EXPECT_EQ(s.y, c.y);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.count, c.count);
    }
    // The width is limited to 260 and the height follows: 240 * 260 / 320 = 195.
    EXPECT_EQ(adjustmentThumbnailSize(320, 240, false), (gfx::Size{260, 195}));
    // Rotate: 320 / 240 = 1.333..., a box of 260 x 195 keeps the whole shape.
    EXPECT_EQ(adjustmentThumbnailSize(320, 240, true), (gfx::Size{260, 195}));
    EXPECT_EQ(adjustmentThumbnailSize(180, 240, true), (gfx::Size{180, 240}));
    // A photo already smaller than the limit keeps its size and isn't enlarged.
    EXPECT_EQ(adjustmentThumbnailSize(100, 80, false), (gfx::Size{100, 80}));
}

TEST(AdjustmentThumbnails, PortraitTakesItsTopSquareLandscapeItsLeftRotateTheWhole)
{
    struct Case {
        int width, height;
        bool whole;
        int outWidth, outHeight;
        uint8_t lastRed, lastGreen;  // of the render's bottom-right pixel
    };
    // Neutral values leave the pixels as scaled. The portrait's top square ends in the upper half
    // (green 60), right side (red 220); the landscape's left square ends bottom-left (40, 200).
    for (const Case& c : {Case{40, 80, false, 40, 40, 220, 60}, Case{80, 40, false, 40, 40, 40, 200},
             Case{80, 40, true, 80, 40, 220, 200}}) {
        auto photo = quadrantPhoto(c.width, c.height);
        const std::vector<uint8_t> pixels = photo->copyPixels();
        // The requested size equals the photo's own, so nothing is scaled and the expected corner
        // can be read off the quadrants. For 40 x 80 the last pixel is (39, 39), still above the
        // middle row 40.
        const ThumbnailPixels out = renderAdjustmentThumbnail(pixels, pixels, c.width, c.height, 4 * c.width,
            {double(c.width), double(c.height)}, c.whole, false, neutralAdjustments());
        ASSERT_EQ(out.width, c.outWidth);
        ASSERT_EQ(out.height, c.outHeight);
        ASSERT_EQ(out.pixels.size(), size_t(4 * c.outWidth * c.outHeight));
        const uint8_t* last = &out.pixels[out.pixels.size() - 4];
        EXPECT_EQ(last[0], c.lastRed) << c.width << "x" << c.height;
        EXPECT_EQ(last[1], c.lastGreen) << c.width << "x" << c.height;
    }
}

TEST(AdjustmentThumbnails, ARenderThroughTheOffsetHoldsOneByteMore)
{
    auto photo = quadrantPhoto(20, 10);
    std::vector<uint8_t> pixels = photo->copyPixels();
    auto values = neutralAdjustments();
    values["Saturation"] = -100;
    const ThumbnailPixels out = renderAdjustmentThumbnail(pixels, pixels, 20, 10, 80, {20, 10}, false, true, values);
    // The 20 x 10 photo is cut to its left 10 x 10 square, which is 400 bytes, plus the one
    // leading byte.
    ASSERT_EQ(out.pixels.size(), size_t(4 * 10 * 10 + 1));
    // Read from the second byte, bytes 1 to 3 are the colour; a grey has them equal.
    EXPECT_EQ(out.pixels[0], 0);
    // With colours starting at byte 1, the second pixel takes bytes 5 to 8, so these are its red,
    // green and blue. Saturation -100 must have made them equal.
    EXPECT_EQ(out.pixels[5], out.pixels[6]);
    EXPECT_EQ(out.pixels[6], out.pixels[7]);
}

TEST_F(Adjustments, AFreshEditorHighlightsTheNeutralPresets)
{
    // Indexed by tool. Brightness, Saturation and Warmth have their zero in the middle of five
    // presets, Contrast starts at zero, and Strength has its neutral 100 at the end.
    const std::vector<int> neutral[] = {{2}, {0}, {2}, {2}, {4}};
    for (auto idiom : {UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad}) {
        open(idiom);
        for (int64_t index : kAdjustments) {
            choose(index);
            ASSERT_EQ(strip(index).size(), 5u);
            EXPECT_EQ(highlighted(index), neutral[index]) << index << (tablet ? " tablet" : " phone");
            // The editor remembers the marked position for each tool so that it can move the mark
            // later; -1 stands for no mark.
            EXPECT_EQ(editor->previousAdjustmentButton[index], neutral[index][0]);
        }
    }
}

TEST_F(Adjustments, ChoosingAToolMarksItsButtonAndLabel)
{
    for (auto idiom : {UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad}) {
        open(idiom);
        choose(1);
        // Contrast is chosen first so that the checks cover both sides of the change: Warmth must
        // gain the marks and Contrast must lose them.
        choose(3);
        auto& warmth = tool(3);
        auto& contrast = tool(1);
        EXPECT_EQ(editor->previousAdjustment.lock().get(), &warmth);
        EXPECT_EQ(editor->curAdjustmentIdx, 3);
        EXPECT_EQ(editor->fxAndAdjustmentsViewConstraintHeight->constant(), tablet ? 146 : 169);
        EXPECT_FALSE(editor->darkBandView.lock()->isHidden());
        EXPECT_EQ(editor->adjustmentPickerMenu.lock()->selectedRowInComponent(0), 3);
        const auto chosenLabel =
            tablet ? gfx::Color::grey(233 / 255.0) : gfx::Color::rgb(248 / 255.0, 201 / 255.0, 109 / 255.0);
        EXPECT_EQ(editor->adjustmentLabelWarmth.lock()->textColor(), chosenLabel);
        EXPECT_EQ(editor->adjustmentLabelContrast.lock()->textColor(), gfx::Color::grey(0.6));
        if (tablet) {
            EXPECT_TRUE(warmth.isSelected());
            EXPECT_FALSE(contrast.isSelected());
            ASSERT_EQ(warmth.layer()->sublayers().size(), 1u);
            EXPECT_TRUE(std::dynamic_pointer_cast<GradientLayer>(warmth.layer()->sublayers().front()));
            EXPECT_TRUE(contrast.layer()->sublayers().empty());
            // The band got its gradient once.
            EXPECT_TRUE(editor->darkBandGradientInitialized);
            EXPECT_EQ(editor->darkBandView.lock()->layer()->sublayers().size(), 1u);
        } else {
            EXPECT_EQ(warmth.titleColorForState(ControlStateNormal),
                gfx::Color::rgb(248 / 255.0, 201 / 255.0, 109 / 255.0));
            EXPECT_EQ(contrast.titleColorForState(ControlStateNormal), gfx::Color::grey(0.6));
            // The chosen icon is drawn in gold, the others in white 233, their coverage kept.
            auto gold = warmth.imageForState(ControlStateNormal);
            auto plain = contrast.imageForState(ControlStateNormal);
            bool sawGold = false, sawPlain = false;
            // Only fully covered pixels are compared, because they carry the drawing colour
            // itself. One such pixel in the right colour is enough.
            for (size_t i = 0; i + 3 < gold->byteCount(); i += 4)
                if (gold->pixels()[i + 3] == 255)
                    sawGold = sawGold ||
                        (gold->pixels()[i] == 248 && gold->pixels()[i + 1] == 201 && gold->pixels()[i + 2] == 109);
            for (size_t i = 0; i + 3 < plain->byteCount(); i += 4)
                if (plain->pixels()[i + 3] == 255)
                    sawPlain = sawPlain || (plain->pixels()[i] == 233 && plain->pixels()[i + 2] == 233);
            EXPECT_TRUE(sawGold);
            EXPECT_TRUE(sawPlain);
        }
    }
}

TEST_F(Adjustments, WithOriginalTheAdjustmentToolsDoNothingButCropAndRotateBuildTheirStrips)
{
    open(UserInterfaceIdiom::Phone, 0);
    editor->adjustmentChanged(tool(0));
    // An index of -1 means that no tool is chosen, so the refused choice must leave it there and
    // record no previous button.
    EXPECT_EQ(editor->curAdjustmentIdx, -1);
    EXPECT_FALSE(editor->adjustmentThumbnailButtons.count(0));
    EXPECT_FALSE(editor->previousAdjustment.lock());
    choose(10);
    EXPECT_EQ(strip(10).size(), 5u);
    choose(11);
    EXPECT_EQ(strip(11).size(), 4u);

    // A preset tap and a swipe change nothing either (the strip is forced here, as a look change would).
    editor->InitAdjustmentsThumbnails(0, true);
    const size_t records = editor->historyList.size();
    // The last Brightness preset stands for 66, so a tap that took effect would show up in the
    // value.
    editor->AdjustmentThumbnailClicked(*strip(0)[4]);
    EXPECT_EQ(value(0), 0);
    EXPECT_EQ(editor->historyList.size(), records);
    h->drag({inPhoto(100, 150), inPhoto(200, 150)});
    EXPECT_EQ(value(0), 0);
}

TEST_F(Adjustments, SliderOnlyModeShowsNoAdjustmentThumbnailsYetCropAndRotateHaveTheirs)
{
    for (auto idiom : {UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad}) {
        open(idiom, 2, 2);
        // Crop goes first so that a strip view exists. Choosing Saturation must then take that
        // view away, not merely skip building a new one.
        choose(10);
        ASSERT_TRUE(editor->adjustmentButtonsView);
        EXPECT_EQ(editor->adjustmentButtonsView->subviews().size(), 5u);
        choose(2);
        EXPECT_FALSE(editor->adjustmentButtonsView);
        EXPECT_FALSE(editor->adjustmentThumbnailButtons.count(2));
        EXPECT_EQ(editor->curAdjustmentIdx, 2);
        EXPECT_FALSE(editor->adjustmentSlider.lock()->isHidden());
        EXPECT_TRUE(editor->showSliderButton->isHidden());
        choose(11);
        ASSERT_TRUE(editor->adjustmentButtonsView);
        EXPECT_EQ(editor->adjustmentButtonsView->subviews().size(), 4u);
        EXPECT_TRUE(editor->adjustmentSlider.lock()->isHidden());
    }
}

TEST_F(Adjustments, InSliderOnlyModeTheTabletsChosenToolKeepsOneGradient)
{
    open(UserInterfaceIdiom::Pad, 2, 2);
    // Choosing tool 2 twice would reveal a second gradient stacked on the first, and tool 3 must
    // then take the gradient away from tool 2.
    for (int64_t index : {2, 2, 3}) {
        choose(index);
        EXPECT_EQ(tool(index).layer()->sublayers().size(), 1u) << index;
    }
    EXPECT_TRUE(tool(2).layer()->sublayers().empty());
    EXPECT_EQ(editor->previousAdjustment.lock().get(), &tool(3));
}

TEST_F(Adjustments, PresetsOnlyModeKeepsTheSliderBehindItsButton)
{
    open(UserInterfaceIdiom::Phone, 2, 0);
    choose(0);
    auto slider = editor->adjustmentSlider.lock();
    EXPECT_TRUE(slider->isHidden());
    EXPECT_FALSE(editor->showSliderButton->isHidden());
    h->tap(*editor->showSliderButton);
    // The slider and its value label have to appear and disappear together, so both are checked
    // after each tap.
    EXPECT_FALSE(slider->isHidden() || editor->sliderValueLabel.lock()->isHidden());
    h->tap(*editor->showSliderButton);
    EXPECT_TRUE(slider->isHidden() && editor->sliderValueLabel.lock()->isHidden());
    // Crop has no value to slide, so the button that reveals the slider must go as well.
    choose(10);
    EXPECT_TRUE(editor->showSliderButton->isHidden());
}

TEST_F(Adjustments, TheChosenToolKeepsItsStripUnlessForced)
{
    open(UserInterfaceIdiom::Pad);
    choose(1);
    // Holding the old button keeps it alive, so a rebuilt one can't reuse its address and the
    // comparisons below really tell the two apart.
    auto first = strip(1)[0];
    editor->InitAdjustmentsThumbnails(1);
    EXPECT_EQ(strip(1)[0], first);
    editor->InitAdjustmentsThumbnails(1, true);
    EXPECT_NE(strip(1)[0], first);
    // Five subviews rather than ten show that the forced rebuild removed the old buttons.
    EXPECT_EQ(editor->adjustmentButtonsView->subviews().size(), 5u);
}

TEST_F(Adjustments, ThumbnailsShowTheirPresetOnTheCurrentValues)
{
    // Tablet, 640 x 480: the preview keeps that size, its thumbnails are 260 x 195 cut to 195 x 195.
    open(UserInterfaceIdiom::Pad);
    // The value is stored before the tool is chosen, because the strip is rendered from the map
    // while it is being built.
    editor->adjustments["Saturation"] = -100;
    choose(0);
    for (const auto& b : strip(0)) {
        auto image = b->imageForState(ControlStateNormal);
        ASSERT_EQ(image->width(), 195);
        ASSERT_EQ(image->height(), 195);
        // Saturation -100 from the dictionary is in every preset: the pixels are grey.
        const uint8_t* p = image->pixels() + 4 * (195 * 100 + 100);
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
    }
    // The presets darken to brighten from left to right, and the dictionary kept its values.
    const auto grey = [&](int position) {
        return strip(0)[size_t(position)]->imageForState(ControlStateNormal)->pixels()[4 * (195 * 100 + 100)];
    };
    EXPECT_LT(grey(0), grey(2));
    EXPECT_LT(grey(2), grey(4));
    EXPECT_EQ(value(0), 0);
    EXPECT_EQ(value(2), -100);

    // Rotate keeps the whole preview; crop and rotate show their artwork.
    choose(11);
    ASSERT_EQ(strip(11).size(), 4u);
    for (const auto& b : strip(11)) {
        EXPECT_EQ(b->imageContentMode(), ContentMode::ScaleAspectFit);
        EXPECT_EQ(b->frame().width(), 60);
    }
    // Matches the tablet's rotate strip: four buttons of 60 with gaps of 12 take 276 of the 348,
    // leaving 36 on each side.
    EXPECT_EQ(strip(11)[0]->frame().minX(), 36);
}

TEST_F(Adjustments, APresetTapSetsTheExactValueAndMovesTheHighlight)
{
    for (auto idiom : {UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad}) {
        open(idiom);
        choose(0);
        const size_t records = editor->historyList.size();
        h->tap(*strip(0)[1]);
        EXPECT_EQ(value(0), -33);
        EXPECT_EQ(highlighted(0), std::vector<int>{1});
        EXPECT_EQ(editor->sliderValueLabel.lock()->text(), "-33");
        // Brightness -33 stands at (-33 + 100) / 2 = 33.5, so the slider must keep the half.
        EXPECT_DOUBLE_EQ(editor->adjustmentSlider.lock()->value(), 33.5);
        ASSERT_EQ(editor->historyList.size(), records + 1);
        EXPECT_FALSE(editor->undoButton->isHidden());
        // Tapping the highlighted preset again sets it again and adds a record.
        h->tap(*strip(0)[1]);
        EXPECT_EQ(highlighted(0), std::vector<int>{1});
        EXPECT_EQ(editor->historyList.size(), records + 2);
        // On the phone the old outer border went with the move: one border only.
        if (!tablet) {
            EXPECT_EQ(strip(0)[1]->layer()->sublayers().size(), 1u);
        }
    }
}

TEST_F(Adjustments, ASliderDragSetsTheValueUnroundedUnhighlightsAndRecordsOnRelease)
{
    for (auto idiom : {UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad}) {
        open(idiom);
        choose(0);
        auto slider = editor->adjustmentSlider.lock();
        ASSERT_FALSE(slider->isHidden());
        ASSERT_EQ(slider->value(), 50);
        const size_t records = editor->historyList.size();
        // The thumb's centre moves a quarter of the track's span: 50 becomes 75, Brightness 50.
        const double span = slider->bounds().width() - Slider::thumbSize;
        // This is the middle of the slider, where the thumb's centre rests at position 50.
        const Point grab =
            TestHarness::pointIn(*slider, {span / 2 + Slider::thumbSize / 2, slider->bounds().height() / 2});
        h->touchDown(grab);
        h->touchMove({grab.x + span / 8, grab.y});
        // The first move already takes the mark off, as the value, about 25 after an eighth of the
        // span, no longer comes from a preset tap.
        EXPECT_EQ(highlighted(0), std::vector<int>{});
        EXPECT_EQ(editor->previousAdjustmentButton[0], -1);
        if (!tablet) {
            EXPECT_FALSE(editor->sliderValueInfo.lock()->isHidden());
        }
        h->touchMove({grab.x + span / 4, grab.y});
        // Moves change the value but leave the history alone, so a long drag ends up as one
        // record, added on release.
        EXPECT_EQ(editor->historyList.size(), records);
        h->touchUp({grab.x + span / 4, grab.y});
        EXPECT_FLOAT_EQ(value(0), 50);
        EXPECT_EQ(editor->sliderValueLabel.lock()->text(), "50");
        ASSERT_EQ(editor->historyList.size(), records + 1);
        EXPECT_TRUE(editor->sliderValueInfo.lock()->isHidden());
        const HistoryAction& r = lastRecord();
        EXPECT_EQ(r.actionType, HistoryAction::Adjustments);
        EXPECT_FALSE(r.needsToRevert);
        // A record holds the look, the tool's index and then the five values in index order.
        // Brightness is therefore at 2 and Strength, still at its neutral 100, at 6.
        ASSERT_EQ(r.settings.size(), 7u);
        EXPECT_EQ(std::get<int64_t>(r.settings[0]), 2);
        EXPECT_EQ(std::get<int64_t>(r.settings[1]), 0);
        EXPECT_FLOAT_EQ(std::get<float>(r.settings[2]), 50);
        EXPECT_EQ(std::get<float>(r.settings[6]), 100);

        expectShownIsTheLookPreviewAdjusted();
    }
}

TEST_F(Adjustments, ATwoPointPhoneSwipeIsIgnoredForBrightnessAndAcceptedForContrast)
{
    struct Case {
        int64_t index;
        float expected;
    };
    // The phone's slider is 220 wide at x 50: a touch at x 114 is 64 / 220 across it.
    for (const Case& c : {Case{0, 0}, Case{1, float(100.0 * 64 / 220)}}) {
        open(UserInterfaceIdiom::Phone);
        choose(c.index);
        const size_t records = editor->historyList.size();
        h->touchDown(inPhoto(100, 150));
        h->touchMove(inPhoto(112, 150));  // the drag begins here
        h->touchMove(inPhoto(114, 150));
        EXPECT_FLOAT_EQ(value(c.index), c.expected) << c.index;
        h->touchUp(inPhoto(114, 150));
        // A record is added on release in both cases, even for Brightness, whose value didn't
        // move.
        EXPECT_EQ(editor->historyList.size(), records + 1);
        EXPECT_FALSE(editor->undoButton->isHidden());
    }
}

TEST_F(Adjustments, ASwipeSetsTheValueFromTheFingersPlaceAndShowsTheSlider)
{
    for (auto idiom : {UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad}) {
        open(idiom, 2, 0);
        choose(4);
        auto slider = editor->adjustmentSlider.lock();
        ASSERT_TRUE(slider->isHidden());
        const gfx::Rect frame = slider->frame();
        // Three quarters across the slider's width: Strength 75.
        const Point end = TestHarness::pointIn(*slider, {frame.width() * 0.75, 0});
        const Point photoStart = inPhoto(40, 150);
        h->touchDown({end.x - 60, photoStart.y});
        h->touchMove({end.x - 40, photoStart.y});
        // The last step is 40 points, well over the tablet's threshold of 10 for Strength, so it
        // is accepted on both forms.
        h->touchMove({end.x, photoStart.y});
        EXPECT_FLOAT_EQ(value(4), 75);
        EXPECT_EQ(slider->value(), 75);
        EXPECT_FALSE(slider->isHidden());
        EXPECT_EQ(editor->sliderValueLabel.lock()->text(), "75");
        EXPECT_FALSE(editor->sliderValueInfo.lock()->isHidden());
        EXPECT_EQ(highlighted(4), std::vector<int>{});
        expectShownIsTheLookPreviewAdjusted();
        h->touchUp({end.x, photoStart.y});
        EXPECT_TRUE(editor->sliderValueInfo.lock()->isHidden());
        EXPECT_FLOAT_EQ(std::get<float>(lastRecord().settings[6]), 75);
    }
}

TEST_F(Adjustments, AVerticalSwipeOpensThePickerAndStillAddsARecord)
{
    open(UserInterfaceIdiom::Phone);
    choose(2);
    auto picker = editor->adjustmentPickerView.lock();
    const size_t records = editor->historyList.size();
    h->touchDown(inPhoto(100, 100));
    h->touchMove(inPhoto(112, 100));
    h->touchMove(inPhoto(140, 100));
    // Taken after the last accepted step, so the comparison below shows that the downward move
    // left the value alone.
    const float accepted = value(2);
    h->touchMove(inPhoto(150, 155));  // 55 below the last accepted step: ignored
    EXPECT_EQ(value(2), accepted);
    EXPECT_TRUE(picker->isHidden());
    h->touchUp(inPhoto(150, 155));
    EXPECT_FALSE(picker->isHidden());
    EXPECT_EQ(editor->historyList.size(), records + 1);

    // A row chosen in the picker chooses that tool and closes it.
    auto menu = editor->adjustmentPickerMenu.lock();
    EXPECT_EQ(editor->numberOfRowsInComponent(*menu, 0), 5);
    EXPECT_EQ(editor->titleForRow(*menu, 3, 0), "Warmth");
    // A row outside the five is titled Brightness, in line with the fallback of the key lookup.
    EXPECT_EQ(editor->titleForRow(*menu, 9, 0), "Brightness");
    // Calls the picker's handler directly, without scrolling the wheel.
    editor->didSelectRow(*menu, 3, 0);
    EXPECT_TRUE(picker->isHidden());
    EXPECT_EQ(editor->curAdjustmentIdx, 3);
    EXPECT_EQ(editor->previousAdjustment.lock().get(), &tool(3));
}

TEST_F(Adjustments, SwipesDoNothingForCropAndRotateAndRecordWithNoTool)
{
    open(UserInterfaceIdiom::Pad);
    choose(10);
    const size_t records = editor->historyList.size();
    h->drag({inPhoto(100, 150), inPhoto(300, 150)});
    // With crop chosen even the release adds nothing, unlike the drag with no tool further down.
    EXPECT_EQ(editor->historyList.size(), records);
    // With no tool chosen the drag changes nothing, yet its end is recorded.
    editor->adjustClicked(nullptr);
    h->drag({inPhoto(100, 150), inPhoto(300, 150)});
    EXPECT_EQ(value(0), 0);
    ASSERT_EQ(editor->historyList.size(), records + 1);
    // The stored tool index is -1, so a reader of the history has to accept a record without a
    // tool.
    EXPECT_EQ(std::get<int64_t>(lastRecord().settings[1]), -1);
}

TEST_F(Adjustments, AnIndexOutsideTheAdjustmentsChoosesBrightnessWithNoButton)
{
    for (auto idiom : {UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad}) {
        open(idiom);
        choose(2);
        // The index becomes 0, yet no button is marked, neither Brightness nor the Saturation
        // button that was marked before.
        editor->changeAdjustment(-1);
        EXPECT_EQ(editor->curAdjustmentIdx, 0);
        EXPECT_FALSE(editor->previousAdjustment.lock());
        EXPECT_FALSE(tool(2).isSelected());
        EXPECT_FALSE(tool(0).isSelected());
        if (tablet) {
            EXPECT_TRUE(tool(2).layer()->sublayers().empty());
        }
        // Choosing a tool must still work when there is no previous button to unmark.
        editor->changeAdjustment(4);
        EXPECT_EQ(editor->previousAdjustment.lock().get(), &tool(4));
    }
}

TEST_F(Adjustments, ALookChangeRebuildsTheOpenStripAndHighlightsTheDefaults)
{
    open(UserInterfaceIdiom::Phone);
    choose(1);
    // Contrast is moved off its default first, so the zero and the first preset checked at the end
    // show a real reset.
    h->tap(*strip(1)[3]);
    auto before = strip(1)[0];
    editor->EffectThumbnailClicked(*editor->effectThumbnailButtons[4]);
    EXPECT_EQ(editor->curEffectIdx, 4);
    EXPECT_NE(strip(1)[0], before);
    EXPECT_EQ(highlighted(1), std::vector<int>{0});
    EXPECT_EQ(value(1), 0);
}

TEST_F(Adjustments, RecordsDropTheRedoTailAndSetTheHistoryButtons)
{
    open(UserInterfaceIdiom::Pad);
    ASSERT_EQ(editor->historyList.size(), 2u);
    // The three buttons are set to the opposite of what is expected, so each check below proves
    // that adding the record changed it.
    editor->undoButton->setEnabled(false);
    editor->compareButton->setEnabled(false);
    editor->redoButton->setEnabled(true);
    editor->curHistoryIdx = 0;  // as after an undo
    editor->AddAdjustmentsToHistory();
    // The record at 1 lies beyond the current index 0 and is dropped before the new one takes its
    // place, so the count stays at two.
    ASSERT_EQ(editor->historyList.size(), 2u);
    EXPECT_EQ(editor->curHistoryIdx, 1);
    EXPECT_EQ(editor->historyList[1].actionType, HistoryAction::Adjustments);
    EXPECT_TRUE(editor->undoButton->isEnabled());
    EXPECT_TRUE(editor->compareButton->isEnabled());
    EXPECT_FALSE(editor->redoButton->isEnabled());
    // Three records in a row without change: three records.
    for (int i = 0; i < 3; ++i)
        editor->adjustmentSliderReleased();
    // Each release adds a record without comparing values: two and three make five, with the last
    // index at 4.
    EXPECT_EQ(editor->historyList.size(), 5u);
    EXPECT_EQ(editor->curHistoryIdx, 4);
}

TEST_F(Adjustments, TheValueBubbleStandsOverTheThumb)
{
    open(UserInterfaceIdiom::Phone);
    choose(0);
    auto slider = editor->adjustmentSlider.lock();
    slider->setValue(100);
    editor->showSliderInfo();
    const gfx::Rect bubble = editor->sliderValueInfo.lock()->frame();
    // Thumb at the track's end: x = 220 - 28 = 192 inside the slider at x 50.
    EXPECT_EQ(bubble.minX(), 50 + 192 - 14);
    EXPECT_EQ(bubble.midX(), 50 + 192 + 14);  // over the thumb's centre
    // The bubble's top is 30 points above the slider's, measured in the coordinates both frames
    // share.
    EXPECT_EQ(bubble.minY(), slider->frame().minY() - 30);
    EXPECT_EQ(bubble.width(), 56);
}

TEST_F(Adjustments, AdjustmentsSetFollowsTheValues)
{
    open(UserInterfaceIdiom::Phone);
    EXPECT_FALSE(editor->adjustmentsSet());
    // Strength counts as set as soon as it leaves 100, while the other values count as set when
    // they leave zero.
    editor->adjustments["Strength"] = 99;
    EXPECT_TRUE(editor->adjustmentsSet());
}

}  // namespace
