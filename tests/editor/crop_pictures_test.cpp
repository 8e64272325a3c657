// Reference pictures of the crop and rotate tools on the sample photo: the overlay of every crop
// shape, a dragged corner, and the photo turned and then flipped.
#include <gtest/gtest.h>

#include "editor/AdjustmentsViewController.h"
#include "platform/ui/TestHarness.h"
#include "sample_editor.h"
#include "support/reference_picture.h"

using namespace ui;

namespace {

struct CropPictures : SampleEditor {
    void SetUp() override
    {
        SampleEditor::SetUp();
        h->tap(*editor->adjustEffectButton.lock());
        h->runUntilIdle();
    }
    std::string name(const std::string& what) const { return std::string("crop_") + form() + what + ".png"; }
    // The phone's tool strip scrolls; the tool is chosen as its button would.
    void choose(const std::weak_ptr<Button>& tool)
    {
        editor->adjustmentChanged(*tool.lock());
        h->runUntilIdle();
    }
    void tapThumbnail(int64_t tool, int position)
    {
        h->tap(*editor->adjustmentThumbnailButtons.at(tool).at(size_t(position)));
        h->runUntilIdle();
    }
    // A point of the photo (in its pixels) on the screen.
    Point onScreen(gfx::Point pixel)
    {
        auto view = editor->imageView.lock();
        const gfx::Rect shown = view->imageRect();
        const double s = shown.width() / view->image()->width();
        return TestHarness::pointIn(*view, {shown.minX() + pixel.x * s, shown.minY() + pixel.y * s});
    }
};

TEST_P(CropPictures, TheOverlayOfEveryShape)
{
    choose(editor->adjustmentButtonCrop);
    const char* shapes[] = {"square", "4x3", "6x4", "16x9", "free"};
    for (int shape = 0; shape < 5; ++shape) {
        tapThumbnail(10, shape);
        ASSERT_TRUE(editor->croppingMode);
        expectMatchesReference(h->snapshotScreen(), name(shapes[shape]));
    }
}

TEST_P(CropPictures, TheOverlayTurnsWithTheDevice)
{
    choose(editor->adjustmentButtonCrop);
    tapThumbnail(10, 1);
    h->turnDevice(DeviceOrientation::LandscapeLeft);
    h->runUntilIdle();
    expectMatchesReference(h->snapshotScreen(), name("4x3_landscape"));
}

TEST_P(CropPictures, ADraggedCorner)
{
    choose(editor->adjustmentButtonCrop);
    tapThumbnail(10, 4);
    const gfx::Rect crop = editor->cropRectangle;
    // The top-left corner a quarter of the way in.
    const Point from = onScreen(crop.origin);
    const Point to = onScreen({crop.x() + crop.width() / 4, crop.y() + crop.height() / 4});
    h->drag({from, {from.x + 15, from.y + 15}, to});
    h->runUntilIdle();
    ASSERT_NE(editor->cropRectangle, crop);
    expectMatchesReference(h->snapshotScreen(), name("dragged_corner"));
}

TEST_P(CropPictures, TurnedThenFlipped)
{
    choose(editor->adjustmentButtonRotate);
    tapThumbnail(11, 1);
    expectMatchesReference(h->snapshotScreen(), name("turned"));
    tapThumbnail(11, 2);
    expectMatchesReference(h->snapshotScreen(), name("turned_flipped"));
}

INSTANTIATE_TEST_SUITE_P(Forms, CropPictures, ::testing::Values(UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad),
    [](const auto& info) { return info.param == UserInterfaceIdiom::Pad ? "Tablet" : "Phone"; });

}  // namespace
