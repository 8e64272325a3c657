// Reference pictures of the adjustments panel on the sample photo: each tool's strip over the dark
// band, the slider with its value, the picker, and a chosen tool in both orientations.
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/AdjustmentsViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestHarness.h"
#include "sample_editor.h"
#include "support/reference_picture.h"

using namespace ui;

namespace {

// SetUp puts the setting in place before the base SetUp makes the editor ready, then opens the
// panel by tapping the adjust button. Each picture therefore starts from an open panel with no
// tool picked yet by the test.
struct AdjustmentPictures : SampleEditor {
    void SetUp() override
    {
        settings["ShowSliderPresets"] = 1;
        SampleEditor::SetUp();
        h->tap(*editor->adjustEffectButton.lock());
        h->runUntilIdle();
    }
    std::string name(const std::string& what) const { return std::string("adjust_") + form() + what + ".png"; }
    void choose(const std::weak_ptr<Button>& tool)
    {
        // The weak pointer must still lock here, so the editor's views have to be alive. Running
        // until idle lets the panel settle before a snapshot is taken.
        editor->adjustmentChanged(*tool.lock());
        h->runUntilIdle();
    }
};

TEST_P(AdjustmentPictures, EachToolsStripOverTheDarkBand)
{
    // The table points at the editor's own weak pointers, so a button is locked only when its turn
    // comes, not when the table is built.
    const std::pair<const char*, const std::weak_ptr<Button>*> tools[] = {
        {"brightness", &editor->adjustmentButtonBrightness}, {"contrast", &editor->adjustmentButtonContrast},
        {"saturation", &editor->adjustmentButtonSaturation}, {"warmth", &editor->adjustmentButtonWarmth},
        {"strength", &editor->adjustmentButtonSoftening}, {"crop", &editor->adjustmentButtonCrop},
        {"rotate", &editor->adjustmentButtonRotate}};
    for (const auto& [what, tool] : tools) {
        choose(*tool);
        expectMatchesReference(h->snapshotView(*editor->fxAndAdjustmentsView.lock()),
            name(std::string("strip_") + what));
    }
}

TEST_P(AdjustmentPictures, TheSliderWithItsValue)
{
    choose(editor->adjustmentButtonContrast);
    auto slider = editor->adjustmentSlider.lock();
    // The thumb's centre can travel the slider's width less one thumb. Contrast 0 sits at position
    // 0, so the grab point is half a thumb in from the left edge.
    const double span = slider->bounds().width() - Slider::thumbSize;
    const Point grab = TestHarness::pointIn(*slider, {Slider::thumbSize / 2, slider->bounds().height() / 2});
    h->touchDown(grab);
    h->touchMove({grab.x + span * 0.3, grab.y});
    h->touchMove({grab.x + span * 0.62, grab.y});
    h->runUntilIdle();
    // The finger is still down here because the value bubble goes away on release. At 0.62 of the
    // span the Contrast shown is about 62.
    expectMatchesReference(h->snapshotScreen(), name("slider"));
    h->touchUp({grab.x + span * 0.62, grab.y});
}

TEST_P(AdjustmentPictures, ASwipeOverThePhotoWhileHeld)
{
    choose(editor->adjustmentButtonWarmth);
    auto photo = editor->imageView.lock();
    auto slider = editor->adjustmentSlider.lock();
    const Point start = TestHarness::pointIn(*photo, {photo->bounds().width() / 3, photo->bounds().height() / 2});
    // The end is measured on the slider, not on the photo, as a swipe takes its value from the
    // finger's place across the slider. At 0.8 Warmth becomes 2 * 80 - 100 = 60.
    const double end = TestHarness::pointIn(*slider, {slider->bounds().width() * 0.8, 0}).x;
    h->touchDown(start);
    h->touchMove({start.x + 20, start.y});
    h->touchMove({end, start.y});
    h->runUntilIdle();
    expectMatchesReference(h->snapshotScreen(), name("swipe"));
    h->touchUp({end, start.y});
}

TEST_P(AdjustmentPictures, ThePickerOverThePhoto)
{
    choose(editor->adjustmentButtonSaturation);
    auto photo = editor->imageView.lock();
    const Point start = TestHarness::pointIn(*photo, {photo->bounds().width() / 2, photo->bounds().height() / 3});
    // The short step to the right begins the drag, and the 90 points downwards make it a vertical
    // swipe, which opens the picker when the finger lifts.
    h->drag({start, {start.x + 12, start.y}, {start.x + 12, start.y + 90}});
    h->runUntilIdle();
    ASSERT_FALSE(editor->adjustmentPickerView.lock()->isHidden());
    expectMatchesReference(h->snapshotScreen(), name("picker"));
}

TEST_P(AdjustmentPictures, AChosenToolInBothOrientations)
{
    choose(editor->adjustmentButtonBrightness);
    h->tap(*editor->adjustmentThumbnailButtons.at(0).at(3));
    h->runUntilIdle();
    expectMatchesReference(h->snapshotScreen(), name("portrait"));
    // The same editor is turned with its preset still applied, so the landscape picture also
    // depends on the steps before the portrait one.
    h->turnDevice(DeviceOrientation::LandscapeLeft);
    h->runUntilIdle();
    expectMatchesReference(h->snapshotScreen(), name("landscape"));
}

INSTANTIATE_TEST_SUITE_P(Forms, AdjustmentPictures,
    ::testing::Values(UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad),
    [](const auto& info) { return info.param == UserInterfaceIdiom::Pad ? "Tablet" : "Phone"; });

}  // namespace
