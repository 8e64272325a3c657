// The crop, turn and flip tools on a small marked photo, and the edit history that undoes, redoes
// and reverts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "editor/AdjustmentsViewController.h"
#include "editor/crop_geometry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestHarness.h"
#include "support/testdata.h"
#include "tool_buttons.h"

using namespace ui;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kMark = 8;

// A blue-grey photo with a red square in its top-left corner, so a turn or flip shows where the
// corner went. The width is a multiple of 4 and the photo smaller than the view: the preview is the
// photo itself.
std::shared_ptr<gfx::Image> markedPhoto()
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
            const bool mark = x < kMark && y < kMark;
            p[0] = mark ? 250 : 40;
            p[1] = mark ? 10 : uint8_t(60 + x / 2);
            p[2] = mark ? 10 : uint8_t(120 + y / 2);
            p[3] = 255;
        }
    return gfx::Image::create({kWidth, kHeight, size_t(kWidth) * 4, gfx::PhotoBitmapInfo}, std::move(pixels));
}

struct CropHistory : ::testing::Test {
    std::string folder = make_temp_folder();
    std::unique_ptr<TestHarness> h;
    std::shared_ptr<AdjustmentsViewController> editor;

    void SetUp() override
    {
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        foundation::UserDefaults::setStandardFolder(folder);
    }
    void TearDown() override
    {
        editor.reset();
        h.reset();
        remove_temp_folder(folder);
    }

    // The editor on a look with its adjustments panel open.
    void open(int64_t look = 2, UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone)
    {
        foundation::UserDefaults::standard().setInteger("StartWithEffect", look);
        h = std::make_unique<TestHarness>(idiom);
        editor = AdjustmentsViewController::create();
        std::string error;
        editor->setImageDocument(makeImageDocument(markedPhoto(), false, std::nullopt, &error));
        h->setRootViewController(NavigationController::create(editor));
        h->runUntilIdle();
        editor->adjustClicked(nullptr);
    }

    Button& tool(int64_t index) { return toolButton(*editor, index); }
    static constexpr int64_t kCropTool = 10;
    static constexpr int64_t kRotateTool = 11;

    void turn(int64_t code)
    {
        if (editor->curAdjustmentIdx != kRotateTool)
            editor->adjustmentChanged(tool(kRotateTool));
        editor->AdjustmentThumbnailClicked(*editor->adjustmentThumbnailButtons.at(kRotateTool).at(size_t(code)));
    }
    // Enters crop mode with a shape, sets the rectangle and commits it by choosing the tool again.
    void crop(gfx::Rect rectangle, int64_t shape = kCropFree)
    {
        startCrop(shape);
        editor->cropRectangle = rectangle;
        editor->adjustmentChanged(tool(kCropTool));
    }
    void startCrop(int64_t shape)
    {
        if (editor->curAdjustmentIdx != kCropTool)
            editor->adjustmentChanged(tool(kCropTool));
        editor->AdjustmentThumbnailClicked(*editor->adjustmentThumbnailButtons.at(kCropTool).at(size_t(shape)));
    }
    // A slider release with Brightness at the value.
    void adjust(float brightness)
    {
        editor->adjustments["Brightness"] = brightness;
        editor->UpdatePreview();
        editor->adjustmentSliderReleased();
    }

    size_t rowBytes() const { return editor->previewRowLength(); }
    bool redAt(int x, int y) const
    {
        const uint8_t* p = editor->originalImageData.data() + size_t(y) * rowBytes() + size_t(x) * 4;
        return p[0] > 200 && p[2] < 60;
    }
    // Where the red square is: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, -1 lost.
    int markCorner() const
    {
        const int w = editor->previewWidth, h = editor->previewHeight, m = kMark / 2;
        const std::pair<int, int> corners[] = {{m, m}, {w - 1 - m, m}, {w - 1 - m, h - 1 - m}, {m, h - 1 - m}};
        int found = -1;
        for (int i = 0; i < 4; ++i)
            if (redAt(corners[i].first, corners[i].second))
                found = found == -1 ? i : -2;
        return found;
    }
    void expectSize(int width, int height)
    {
        EXPECT_EQ(editor->previewWidth, width);
        EXPECT_EQ(editor->previewHeight, height);
    }
    // The preview buffers hold their rows and the picture shown has the preview's size.
    void expectConsistent()
    {
        const size_t rows = size_t(editor->previewHeight);
        ASSERT_GT(rows, 0u);
        EXPECT_EQ(editor->originalImageData.size() % rows, 0u);
        EXPECT_GE(rowBytes(), 4u * size_t(editor->previewWidth));
        if (!editor->previewImageData.empty()) {
            EXPECT_GE(editor->previewImageData.size(), rows * rowBytes());
        }
        auto shown = editor->imageView.lock()->image();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->width(), editor->previewWidth);
        EXPECT_EQ(shown->height(), editor->previewHeight);
    }
    bool flippedAcross() const { return editor->imageTransform.map(gfx::Point{1, 1}) == gfx::Point{-1, 1}; }
    gfx::Rect recordRectangle(size_t record, size_t slot) const
    {
        return std::get<gfx::Rect>(editor->historyList.at(record).settings.at(slot));
    }
};

TEST_F(CropHistory, TurnsAndFlipsMoveTheCornerAndTurnsExchangeTheSizes)
{
    struct Case {
        int64_t code;
        int corner;
        bool turns;
    };
    const Case cases[] = {{kTurnLeft, 3, true}, {kTurnRight, 1, true}, {kFlipHorizontal, 1, false},
        {kFlipVertical, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        open();
        turn(c.code);
        if (c.turns)
            expectSize(kHeight, kWidth);
        else
            expectSize(kWidth, kHeight);
        EXPECT_EQ(editor->originalImageSize, (c.turns ? gfx::Size{kHeight, kWidth} : gfx::Size{kWidth, kHeight}));
        EXPECT_EQ(markCorner(), c.corner);
        expectConsistent();
        EXPECT_FALSE(editor->imageTransform.isIdentity());
        EXPECT_EQ(editor->getRotationHistory(), std::vector<int64_t>{c.code});
        // Packed rows after the turn.
        EXPECT_EQ(rowBytes(), size_t(editor->previewWidth) * 4);
        EXPECT_FALSE(editor->shouldOffsetData);
    }
}

TEST_F(CropHistory, RotateUndoRedoUndo)
{
    open();
    // An adjustments record first: undo to a look record would open the looks panel.
    adjust(0);
    turn(kTurnRight);
    editor->undoButtonClicked();
    expectSize(kWidth, kHeight);
    EXPECT_EQ(markCorner(), 0);
    EXPECT_TRUE(editor->imageTransform.isIdentity());
    EXPECT_TRUE(editor->redoButton->isEnabled());
    EXPECT_TRUE(editor->getRotationHistory().empty());

    editor->redoButtonClicked();
    expectSize(kHeight, kWidth);
    EXPECT_EQ(markCorner(), 1);
    EXPECT_FALSE(editor->redoButton->isEnabled());
    EXPECT_EQ(editor->getRotationHistory(), std::vector<int64_t>{kTurnRight});

    editor->undoButtonClicked();
    expectSize(kWidth, kHeight);
    EXPECT_EQ(markCorner(), 0);
    EXPECT_TRUE(editor->imageTransform.isIdentity());
    expectConsistent();
}

TEST_F(CropHistory, TwoFlipsAndAnUndoLeaveOneFlip)
{
    open();
    turn(kFlipHorizontal);
    turn(kFlipHorizontal);
    EXPECT_EQ(markCorner(), 0);
    EXPECT_TRUE(editor->imageTransform.isIdentity());
    editor->undoButtonClicked();
    EXPECT_EQ(markCorner(), 1);
    EXPECT_TRUE(flippedAcross());
    expectSize(kWidth, kHeight);
}

TEST_F(CropHistory, CropTwiceThenUndoTwice)
{
    open();
    const gfx::Rect first{4, 4, 80, 60};
    crop(first);
    expectSize(80, 60);
    EXPECT_TRUE(editor->isCropped);
    EXPECT_TRUE(redAt(1, 1));
    // The second crop is cut from the whole preview again, not from the first crop.
    crop({100, 50, 60, 70});
    expectSize(60, 70);
    EXPECT_FALSE(redAt(1, 1));
    ASSERT_EQ(editor->historyList.back().actionType, HistoryAction::Crop);
    EXPECT_EQ(recordRectangle(editor->historyList.size() - 1, 2), first);
    EXPECT_EQ(recordRectangle(editor->historyList.size() - 2, 2), (gfx::Rect{0, 0, kWidth, kHeight}));

    editor->undoButtonClicked();
    expectSize(80, 60);
    EXPECT_TRUE(redAt(1, 1));
    EXPECT_EQ(editor->cropRectangle, first);
    expectConsistent();

    editor->undoButtonClicked();
    expectSize(kWidth, kHeight);
    EXPECT_EQ(markCorner(), 0);
    expectConsistent();
}

TEST_F(CropHistory, UndoAndRedoBringBackTheShapeOfTheCropInForce)
{
    // The square rule of the saved size follows the shape: a square crop undone to a free one must
    // not keep saving squares, nor the other way round.
    open();
    crop({4, 4, 80, 60});
    crop({10, 10, 50, 50}, 0);
    EXPECT_EQ(editor->cropType, 0);
    editor->undoButtonClicked();
    EXPECT_EQ(editor->cropRectangle, (gfx::Rect{4, 4, 80, 60}));
    EXPECT_EQ(editor->cropType, kCropFree);
    editor->redoButtonClicked();
    EXPECT_EQ(editor->cropType, 0);
}

TEST_F(CropHistory, TheCropsFractionsAreOfThePhotoBeforeItsTurns)
{
    open();
    turn(kTurnRight);
    // The left half of the turned preview is the bottom half of the photo.
    crop({0, 0, kHeight / 2, kWidth});
    EXPECT_EQ(editor->finalCropRectangle, (gfx::Rect{0, 0.5, 1, 0.5}));
    expectSize(kHeight / 2, kWidth);
    // The red square, turned to the top-right, was cut away.
    EXPECT_EQ(markCorner(), -1);
}

TEST_F(CropHistory, ACropShapeTappedAfterACropShowsTheWholeTurnedPreview)
{
    open();
    turn(kTurnRight);
    crop({10, 10, 50, 50});
    startCrop(0);
    EXPECT_TRUE(editor->croppingMode);
    EXPECT_FALSE(editor->isCropped);
    expectSize(kHeight, kWidth);
    ASSERT_TRUE(editor->imageBeforeCrop);
    EXPECT_EQ(editor->imageBeforeCrop->width(), kHeight);
    EXPECT_EQ(editor->imageBeforeCrop->height(), kWidth);
    EXPECT_EQ(editor->cropRectangle, (gfx::Rect{0, 20, 120, 120}));
    EXPECT_EQ(markCorner(), 1);
    // The chosen shape's label is lit, the others dimmed; committing dims them all.
    ASSERT_EQ(editor->cropPresetLabels.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(editor->cropPresetLabels[i]->textColor(), gfx::Color::grey(i == 0 ? 233 / 255.0 : 0.6)) << i;
    editor->adjustmentChanged(tool(kCropTool));
    for (const auto& label : editor->cropPresetLabels)
        EXPECT_EQ(label->textColor(), gfx::Color::grey(0.6));
}

TEST_F(CropHistory, SliderReleasesWithoutChangeEachAddARecordThatUndoesToTheSameValues)
{
    open();
    editor->adjustmentChanged(tool(0));
    editor->AdjustmentThumbnailClicked(*editor->adjustmentThumbnailButtons.at(0).at(3));
    ASSERT_EQ(editor->adjustments["Brightness"], 33);
    const size_t before = editor->historyList.size();
    for (int i = 0; i < 3; ++i)
        editor->adjustmentSliderReleased();
    EXPECT_EQ(editor->historyList.size(), before + 3);
    for (int i = 0; i < 3; ++i) {
        editor->undoButtonClicked();
        EXPECT_EQ(editor->adjustments["Brightness"], 33) << i;
        EXPECT_EQ(editor->previousAdjustmentButton[0], 3) << i;
    }
    // The record before the preset tap is the look: neutral values, default highlight.
    editor->undoButtonClicked();
    EXPECT_EQ(editor->adjustments["Brightness"], 0);
    EXPECT_EQ(editor->previousAdjustmentButton[0], 2);
}

TEST_F(CropHistory, AnUndoneValueMovesThePresetHighlightUnlessItIsBetweenPresets)
{
    open();
    editor->adjustmentChanged(tool(0));
    adjust(-66);
    adjust(12.5f);
    adjust(66);
    editor->undoButtonClicked();
    EXPECT_EQ(editor->adjustments["Brightness"], 12.5f);
    // -66 was recorded first, but the slider drags cleared the highlight; 12.5 is no preset.
    const int64_t highlight = editor->previousAdjustmentButton[0];
    editor->undoButtonClicked();
    EXPECT_EQ(editor->adjustments["Brightness"], -66);
    EXPECT_EQ(editor->previousAdjustmentButton[0], 0);
    EXPECT_NE(highlight, 0);
}

TEST_F(CropHistory, ANewEditAfterAnUndoDropsTheRedoTail)
{
    open();
    turn(kTurnRight);
    turn(kTurnLeft);
    editor->undoButtonClicked();
    ASSERT_TRUE(editor->redoButton->isEnabled());
    const size_t kept = size_t(editor->curHistoryIdx) + 1;
    turn(kFlipVertical);
    EXPECT_EQ(editor->historyList.size(), kept + 1);
    EXPECT_FALSE(editor->redoButton->isEnabled());
    EXPECT_EQ(editor->getRotationHistory(), (std::vector<int64_t>{kTurnRight, kFlipVertical}));
    editor->redoButtonClicked();
    EXPECT_EQ(editor->historyList.size(), kept + 1);
    EXPECT_EQ(editor->curHistoryIdx, int64_t(kept));
}

TEST_F(CropHistory, RevertAfterCropsTurnsAndAdjustmentsLeavesThePhotoAsLoadedWithItsLook)
{
    open(2);
    turn(kTurnRight);
    crop({5, 5, 100, 100});
    turn(kFlipHorizontal);
    editor->adjustmentChanged(tool(0));
    adjust(40);
    editor->cancelButtonClicked();

    expectSize(kWidth, kHeight);
    EXPECT_EQ(editor->originalImageData, editor->originalImage->copyPixels());
    EXPECT_EQ(editor->originalImageSize, (gfx::Size{kWidth, kHeight}));
    EXPECT_FALSE(editor->isCropped);
    EXPECT_FALSE(editor->croppingMode);
    EXPECT_TRUE(editor->imageTransform.isIdentity());
    EXPECT_TRUE(editor->getRotationHistory().empty());
    EXPECT_EQ(editor->prevCropRectangle, gfx::Rect{});
    EXPECT_EQ(editor->curEffectIdx, 2);
    EXPECT_EQ(editor->adjustments["Brightness"], 0);
    ASSERT_EQ(editor->historyList.size(), 1u);
    EXPECT_EQ(std::get<int64_t>(editor->historyList[0].settings.at(0)), 2);
    EXPECT_FALSE(editor->effectsView.lock()->isHidden());
    EXPECT_TRUE(editor->cancelButton->isHidden());
    expectConsistent();
    EXPECT_EQ(markCorner(), 0);

    // The first crop after the revert records the whole preview as its previous rectangle.
    editor->adjustClicked(nullptr);
    crop({0, 0, 50, 50});
    EXPECT_EQ(recordRectangle(editor->historyList.size() - 1, 2), (gfx::Rect{0, 0, kWidth, kHeight}));
}

// Turn, open the looks panel, choose a look, adjust, undo: the look record brings back the turned
// preview kept when the panel opened, not the photo as loaded, whose rows are not the preview's.
TEST_F(CropHistory, UndoToALookAfterTheCutKeepsTheTurnedPreview)
{
    open(2);
    turn(kTurnRight);
    editor->chooseEffectsClicked(nullptr);
    editor->EffectThumbnailClicked(*editor->effectThumbnailButtons.at(3));
    editor->adjustClicked(nullptr);
    editor->adjustmentChanged(tool(0));
    adjust(50);
    editor->undoButtonClicked();
    EXPECT_EQ(editor->curEffectIdx, 3);
    expectSize(kHeight, kWidth);
    expectConsistent();
    EXPECT_EQ(markCorner(), 1);
    EXPECT_EQ(editor->originalImageSize, (gfx::Size{kHeight, kWidth}));
    EXPECT_EQ(editor->getRotationHistory(), std::vector<int64_t>{kTurnRight});
}

TEST_F(CropHistory, UndoBackToTheCutKeepsTheLookAndThePicture)
{
    open(3);
    editor->chooseEffectsClicked(nullptr);
    const std::vector<uint8_t> atCut = editor->imageView.lock()->image()->copyPixels();
    EXPECT_EQ(std::get<int64_t>(editor->historyList[0].settings.at(0)), 3);
    editor->adjustClicked(nullptr);
    editor->adjustmentChanged(tool(0));
    adjust(50);
    editor->undoButtonClicked();
    EXPECT_EQ(editor->curEffectIdx, 3);
    EXPECT_EQ(editor->imageView.lock()->image()->copyPixels(), atCut);
    EXPECT_EQ(editor->adjustments["Brightness"], 0);
}

TEST_F(CropHistory, ImageTransformIsAlwaysTheNetFlipShown)
{
    open();
    turn(kFlipHorizontal);
    crop({0, 0, 100, 100});
    // Undoing the crop rebuilds the uncut preview by replaying the flip; the product holds one flip.
    editor->undoButtonClicked();
    EXPECT_TRUE(flippedAcross());
    EXPECT_EQ(markCorner(), 1);
    // The same across a cut: the kept flip is replayed, and undone with the crop.
    editor->chooseEffectsClicked(nullptr);
    editor->adjustClicked(nullptr);
    crop({0, 0, 100, 100});
    editor->undoButtonClicked();
    EXPECT_TRUE(flippedAcross());
    EXPECT_EQ(markCorner(), 1);
    editor->cancelButtonClicked();
    EXPECT_TRUE(editor->imageTransform.isIdentity());
    EXPECT_EQ(markCorner(), 0);
}

TEST_F(CropHistory, AfterTheCutATurnOrCropShowsUndoAndItsUndoShowsRedo)
{
    open();
    editor->chooseEffectsClicked(nullptr);
    editor->adjustClicked(nullptr);
    ASSERT_TRUE(editor->undoButton->isHidden());
    turn(kTurnRight);
    EXPECT_FALSE(editor->undoButton->isHidden());
    EXPECT_TRUE(editor->redoButton->isHidden());
    crop({0, 0, 60, 60});
    editor->undoButton->setHidden(true);
    crop({0, 0, 50, 50});
    EXPECT_FALSE(editor->undoButton->isHidden());
    editor->undoButtonClicked();
    EXPECT_FALSE(editor->redoButton->isHidden());
    EXPECT_TRUE(editor->redoButton->isEnabled());
}

TEST_F(CropHistory, OpeningTheLooksPanelDropsTheCropBeingEditedButKeepsTheTurn)
{
    open();
    turn(kTurnRight);
    startCrop(1);
    editor->chooseEffectsClicked(nullptr);
    EXPECT_FALSE(editor->croppingMode);
    EXPECT_FALSE(editor->isCropped);
    expectSize(kHeight, kWidth);
    EXPECT_EQ(markCorner(), 1);
    expectConsistent();
    EXPECT_EQ(editor->getRotationHistory(), std::vector<int64_t>{kTurnRight});
}

TEST_F(CropHistory, TurnsAndFlipsMadeBeforeTheCutStayInForce)
{
    open();
    turn(kTurnRight);
    turn(kFlipVertical);
    editor->chooseEffectsClicked(nullptr);
    EXPECT_EQ(editor->getRotationHistory(), (std::vector<int64_t>{kTurnRight, kFlipVertical}));
    editor->adjustClicked(nullptr);
    turn(kTurnLeft);
    EXPECT_EQ(editor->getRotationHistory(), (std::vector<int64_t>{kTurnRight, kFlipVertical, kTurnLeft}));
    editor->undoButtonClicked();
    EXPECT_EQ(editor->getRotationHistory(), (std::vector<int64_t>{kTurnRight, kFlipVertical}));
    // A crop of the left half of the preview turned before the cut is still the bottom half.
    crop({0, 0, kHeight / 2, kWidth});
    EXPECT_EQ(editor->finalCropRectangle, (gfx::Rect{0, 0.5, 1, 0.5}));
}

TEST_F(CropHistory, AnUndoneOrRedoneCropIsThePreviousOfTheNextCrop)
{
    open();
    const gfx::Rect a{0, 0, 100, 100}, b{50, 20, 60, 60}, c{10, 10, 40, 40};
    crop(a);
    crop(b);
    editor->undoButtonClicked();
    EXPECT_EQ(editor->prevCropRectangle, a);
    editor->redoButtonClicked();
    EXPECT_EQ(editor->prevCropRectangle, b);
    editor->undoButtonClicked();
    crop(c);
    EXPECT_EQ(recordRectangle(editor->historyList.size() - 1, 2), a);
    editor->undoButtonClicked();
    expectSize(100, 100);
    editor->cancelButtonClicked();
    EXPECT_EQ(editor->prevCropRectangle, gfx::Rect{});
}

TEST_F(CropHistory, TheUncutSizeTurnsWithACutPreview)
{
    open();
    crop({0, 0, 100, 60});
    turn(kTurnRight);
    expectSize(60, 100);
    EXPECT_EQ(editor->originalImageSize, (gfx::Size{kHeight, kWidth}));
    editor->undoButtonClicked();
    EXPECT_EQ(editor->originalImageSize, (gfx::Size{kWidth, kHeight}));
    expectSize(100, 60);
}

TEST_F(CropHistory, ACropNeverReachesPastThePhoto)
{
    open();
    // Rounded-up fractions can ask for more than is there: 130 + 40 > 160.
    crop({130, 0, 40, kHeight});
    expectSize(30, kHeight);
    expectConsistent();
    // The last column is the photo's, not the zero fill past its edge.
    const uint8_t* last = editor->originalImageData.data() + 29 * 4;
    EXPECT_EQ(last[3], 255);
    EXPECT_EQ(last[0], 40);

    auto part = editor->cropImage(editor->originalImage, {151, 0, 10, 10});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->width(), 9);
}

TEST_F(CropHistory, DraggingACornerOfTheOverlayReshapesTheRectangle)
{
    open();
    startCrop(0);
    ASSERT_EQ(editor->cropRectangle, (gfx::Rect{20, 0, 120, 120}));
    h->runUntilIdle();
    auto view = editor->imageView.lock();
    const gfx::Rect shown = view->imageRect();
    const double s = shown.width() / kWidth;
    // From the bottom-right corner inward by 30 photo pixels.
    const Point from = TestHarness::pointIn(*view, {shown.minX() + 140 * s, shown.minY() + 120 * s});
    const Point to = TestHarness::pointIn(*view, {shown.minX() + 110 * s, shown.minY() + 90 * s});
    h->drag({from, {from.x - 12, from.y - 12}, to});
    h->runUntilIdle();
    const auto lines = h->logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Started dragging crop rectangle point. Point ID: 2"), lines.end());
    EXPECT_NEAR(editor->cropRectangle.x(), 20, 1e-9);
    EXPECT_NEAR(editor->cropRectangle.y(), 0, 1e-9);
    EXPECT_NEAR(editor->cropRectangle.size.width, 90, 1.01);
    EXPECT_EQ(editor->cropRectangle.size.width, editor->cropRectangle.size.height);
    // The overlay is drawn over the picture as it was, which is kept for the commit.
    EXPECT_NE(view->image(), editor->imageBeforeCrop);
    EXPECT_EQ(view->image()->width(), kWidth);
}

}  // namespace
