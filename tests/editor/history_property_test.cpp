// Random edit sequences: looks, adjustments, crops, turns, flips, panel openings, undos, redos and
// reverts, on a tiny photo. None may leave the preview's buffers out of step with its size, an
// uncut preview must always be the photo as loaded turned and flipped by the rotation history, and
// undoing everything since the looks panel last opened must show exactly what was shown then.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "editor/AdjustmentsViewController.h"
#include "editor/crop_geometry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestHarness.h"
#include "support/testdata.h"
#include "tool_buttons.h"

using namespace ui;

namespace {

// Per seed; the seeds run side by side. The sanitizer build runs fewer, to stay within seconds.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSequences = 40;
#else
constexpr int kSequences = 500;
#endif
constexpr int kSteps = 12;
constexpr int kSequencesPerEditor = 50;
constexpr int kWidth = 40;
constexpr int kHeight = 28;
constexpr int64_t kCropTool = 10;
constexpr int64_t kRotateTool = 11;

// Every pixel its own colour, so any misplaced pixel shows.
std::shared_ptr<gfx::Image> codedPhoto()
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t(40 + (x + y) % 7 * 30);
            p[3] = 255;
        }
    return gfx::Image::create({kWidth, kHeight, size_t(kWidth) * 4, gfx::PhotoBitmapInfo}, std::move(pixels));
}

// Packed pixels with their size.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    bool operator==(const Picture&) const = default;
};

Picture packed(const uint8_t* data, int width, int height, size_t rowBytes)
{
    Picture picture{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        std::copy_n(data + size_t(y) * rowBytes, size_t(width) * 4, picture.pixels.begin() + size_t(y) * width * 4);
    return picture;
}

// The red, green and blue bytes only: the padding byte is zero as loaded and filled once drawn.
Picture colours(Picture picture)
{
    for (size_t i = 3; i < picture.pixels.size(); i += 4)
        picture.pixels[i] = 0;
    return picture;
}

// A quarter turn or flip by moving pixels one by one.
Picture turned(const Picture& in, int64_t code)
{
    const bool quarter = code == kTurnLeft || code == kTurnRight;
    Picture out{quarter ? in.height : in.width, quarter ? in.width : in.height, std::vector<uint8_t>(in.pixels.size())};
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            int tx = x, ty = y;
            switch (code) {
            case kTurnRight: tx = in.height - 1 - y, ty = x; break;
            case kTurnLeft: tx = y, ty = in.width - 1 - x; break;
            case kFlipHorizontal: tx = in.width - 1 - x; break;
            case kFlipVertical: ty = in.height - 1 - y; break;
            default: break;
            }
            std::copy_n(in.pixels.begin() + (size_t(y) * in.width + x) * 4, 4,
                out.pixels.begin() + (size_t(ty) * out.width + tx) * 4);
        }
    return out;
}

struct HistoryProperty : ::testing::TestWithParam<unsigned> {
    std::string folder = make_temp_folder();
    std::unique_ptr<TestHarness> h;
    std::shared_ptr<AdjustmentsViewController> editor;
    std::mt19937 random{GetParam()};
    Picture atCut;
    bool unrecordedSinceCut = false;
    std::string trail;

    void SetUp() override
    {
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        foundation::UserDefaults::setStandardFolder(folder);
        foundation::UserDefaults::standard().setInteger("StartWithEffect", 2);
    }
    void TearDown() override
    {
        editor.reset();
        h.reset();
        remove_temp_folder(folder);
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    void open(UserInterfaceIdiom idiom)
    {
        editor.reset();
        h.reset();
        h = std::make_unique<TestHarness>(idiom);
        editor = AdjustmentsViewController::create();
        std::string error;
        editor->setImageDocument(makeImageDocument(codedPhoto(), false, std::nullopt, &error));
        h->setRootViewController(NavigationController::create(editor));
        h->runUntilIdle();
        // Nothing cut yet: undo goes back to the preview as loaded, whose look is applied again.
        atCut = {};
        unrecordedSinceCut = false;
    }

    Picture shown() const
    {
        auto image = editor->imageView.lock()->image();
        return packed(image->pixels(), image->width(), image->height(), image->bytesPerRow());
    }
    bool looksPanelShown() const { return !editor->effectsView.lock()->isHidden(); }
    Button& toolButton(int64_t index) { return ::toolButton(*editor, index); }
    void chooseTool(int64_t index)
    {
        if (editor->curAdjustmentIdx != index || editor->adjustmentThumbnailButtons.count(index) == 0)
            editor->adjustmentChanged(toolButton(index));
    }
    // A tool's thumbnail, when the tool shows its strip ("Original" shows none for the adjustments).
    Button* thumbnail(int64_t tool, int position)
    {
        auto strip = editor->adjustmentThumbnailButtons.find(tool);
        return strip == editor->adjustmentThumbnailButtons.end() ? nullptr : strip->second.at(size_t(position)).get();
    }

    // One random step that the screen allows in its current state.
    void step()
    {
        const bool looksPanel = looksPanelShown();
        const bool cutBefore = looksPanel;
        if (looksPanel) {
            if (pick(3) == 0 || editor->curEffectIdx == 0) {
                const int look = pick(int(editor->effectThumbnailButtons.size()));
                trail += " look" + std::to_string(look);
                // The look in force tapped again resets the values without a record.
                if (look == editor->curEffectIdx)
                    unrecordedSinceCut = true;
                editor->EffectThumbnailClicked(*editor->effectThumbnailButtons[size_t(look)]);
            } else {
                trail += " adjustPanel";
                editor->adjustClicked(nullptr);
            }
            return;
        }
        bool cut = false;
        switch (pick(10)) {
        case 0: {
            const int64_t tool = pick(5);
            chooseTool(tool);
            const int position = pick(5);
            trail += " preset" + std::to_string(tool) + ":" + std::to_string(position);
            if (auto* button = thumbnail(tool, position))
                editor->AdjustmentThumbnailClicked(*button);
            break;
        }
        case 1: {
            const int64_t tool = pick(5);
            chooseTool(tool);
            editor->adjustments[AdjustmentsViewController::getAdjustmentKeyForIndex(tool)] = float(pick(201) - 100);
            trail += " slider" + std::to_string(tool);
            editor->UpdatePreview();
            editor->adjustmentSliderReleased();
            break;
        }
        case 2:
        case 3: {
            chooseTool(kCropTool);
            const int shape = pick(5);
            trail += " crop" + std::to_string(shape);
            auto* button = thumbnail(kCropTool, shape);
            if (!button)
                break;
            editor->AdjustmentThumbnailClicked(*button);
            // A drag of a corner or of the whole rectangle, as the overlay's drag would make it.
            const auto size = editor->imageView.lock()->image()->size();
            const int64_t handle = pick(5) == 4 ? kWholeRectangle : pick(4);
            const gfx::Point touch{double(pick(int(size.width) + 20) - 10), double(pick(int(size.height) + 20) - 10)};
            editor->cropRectangle = dragCropRectangle(editor->cropRectangle, handle, editor->cropType, touch, 1,
                {double(pick(10)), double(pick(10))}, size);
            // Committed by choosing a tool, or left open for the next step to end.
            if (pick(3) != 0)
                editor->adjustmentChanged(toolButton(pick(2) == 0 ? kCropTool : kRotateTool));
            break;
        }
        case 4:
        case 5: {
            chooseTool(kRotateTool);
            const int code = pick(4);
            trail += " turn" + std::to_string(code);
            if (auto* button = thumbnail(kRotateTool, code))
                editor->AdjustmentThumbnailClicked(*button);
            break;
        }
        case 6:
        case 7:
            trail += " undo";
            editor->undoButtonClicked();
            cut = looksPanelShown() && !cutBefore;
            break;
        case 8:
            trail += pick(2) == 0 ? " redo" : " looksPanel";
            if (trail.back() == 'o') {
                editor->redoButtonClicked();
                cut = looksPanelShown();
            } else {
                editor->chooseEffectsClicked(nullptr);
                cut = true;
            }
            break;
        default:
            trail += " revert";
            editor->cancelButtonClicked();
            cut = true;
            break;
        }
        if (cut)
            cutNow();
    }
    void cutNow()
    {
        atCut = shown();
        unrecordedSinceCut = false;
    }

    void expectSound()
    {
        const int width = editor->previewWidth, height = editor->previewHeight;
        ASSERT_GT(width, 0) << trail;
        ASSERT_GT(height, 0) << trail;
        const size_t rowBytes = editor->previewRowLength();
        ASSERT_EQ(editor->originalImageData.size(), rowBytes * size_t(height)) << trail;
        ASSERT_GE(rowBytes, 4u * size_t(width)) << trail;
        if (!editor->previewImageData.empty()) {
            ASSERT_GE(editor->previewImageData.size(), rowBytes * size_t(height)) << trail;
        }
        auto image = editor->imageView.lock()->image();
        ASSERT_EQ(image->width(), width) << trail;
        ASSERT_EQ(image->height(), height) << trail;

        // The uncut size is the loaded one, exchanged by an odd number of quarter turns.
        const std::vector<int64_t> codes = editor->getRotationHistory();
        const bool across = netQuarterTurns(codes) % 2 == 1;
        ASSERT_EQ(editor->originalImageSize, (across ? gfx::Size{kHeight, kWidth} : gfx::Size{kWidth, kHeight}))
            << trail;
        // The product of the turns and flips in force.
        gfx::AffineTransform product;
        for (int64_t code : codes)
            product = code == kTurnLeft || code == kTurnRight
                ? product.rotated(code == kTurnRight ? M_PI / 2 : -M_PI / 2)
                : product.scaled(code == kFlipHorizontal ? -1 : 1, code == kFlipVertical ? -1 : 1);
        for (gfx::Point p : {gfx::Point{1, 0}, gfx::Point{0, 1}}) {
            const gfx::Point a = editor->imageTransform.map(p), b = product.map(p);
            ASSERT_NEAR(a.x, b.x, 1e-12) << trail;
            ASSERT_NEAR(a.y, b.y, 1e-12) << trail;
        }
        if (editor->isCropped)
            return;
        Picture expected =
            packed(editor->originalImage->pixels(), kWidth, kHeight, editor->originalImage->bytesPerRow());
        for (int64_t code : codes)
            expected = turned(expected, code);
        ASSERT_TRUE(colours(packed(editor->originalImageData.data(), width, height, rowBytes)) == colours(expected))
            << trail;
    }

    // Undo back to the first record: the picture shown when the looks panel last opened.
    void expectUndoReachesTheCut()
    {
        // A crop still being edited is no edit yet: commit it, so that it is undone too.
        if (editor->croppingMode) {
            trail += " commit";
            editor->adjustmentChanged(toolButton(kCropTool));
        }
        int undone = 0;
        for (int guard = 0; editor->curHistoryIdx > 0 && guard < 1000; ++guard) {
            const bool panelBefore = looksPanelShown();
            trail += " Undo";
            editor->undoButtonClicked();
            ++undone;
            if (!panelBefore && looksPanelShown())
                cutNow();
            expectSound();
        }
        ASSERT_EQ(editor->curHistoryIdx, 0) << trail;
        // With nothing to undo, a change made without a record stays.
        if (atCut.width > 0 && (undone > 0 || !unrecordedSinceCut)) {
            ASSERT_TRUE(shown() == atCut) << trail;
        }
    }
};

TEST_P(HistoryProperty, RandomEditsKeepThePreviewSoundAndUndoReturnsToTheCut)
{
    for (int sequence = 0; sequence < kSequences; ++sequence) {
        // A fresh editor now and then, in either form; in between, a sequence starts from a revert.
        if (sequence % kSequencesPerEditor == 0) {
            open(sequence / kSequencesPerEditor % 2 ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone);
        } else {
            editor->cancelButtonClicked();
            cutNow();
        }
        trail = "sequence " + std::to_string(sequence) + ":";
        // The adjustments panel needs a look.
        if (editor->curEffectIdx == 0)
            editor->EffectThumbnailClicked(*editor->effectThumbnailButtons[2]);
        editor->adjustClicked(nullptr);
        for (int i = 0; i < kSteps; ++i) {
            step();
            expectSound();
            if (HasFatalFailure())
                return;
        }
        if (!looksPanelShown())
            expectUndoReachesTheCut();
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, HistoryProperty, ::testing::Values(20261219u, 7u, 1303u, 424242u));

}  // namespace
