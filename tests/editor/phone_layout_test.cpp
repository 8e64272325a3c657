// Where the phone form puts the photo and the tool row, upright and sideways: the photo between
// the top bar's buttons and the panel on every panel, the tool row centred sideways and its ends
// within reach upright.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/AdjustmentsViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TestHarness.h"
#include "support/testdata.h"

using namespace ui;

namespace {

std::shared_ptr<ImageDocument> plainDocument(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 255);
    auto image = gfx::Image::create({width, height, size_t(width) * 4, gfx::PhotoBitmapInfo}, std::move(pixels));
    std::string error;
    auto document = makeImageDocument(std::move(image), false, std::nullopt, &error);
    EXPECT_TRUE(document) << error;
    return document;
}

enum class Panel { Looks, Adjustments, Tool, Crop };

struct PhoneLayout : ::testing::Test {
    std::string folder = make_temp_folder();
    std::unique_ptr<TestHarness> h;
    std::shared_ptr<AdjustmentsViewController> editor;

    void SetUp() override
    {
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        foundation::UserDefaults::setStandardFolder(folder);
        // A look other than "Original", so the adjustments panel can open; the slider with presets.
        foundation::UserDefaults::standard().setInteger("StartWithEffect", 1);
        foundation::UserDefaults::standard().setInteger("ShowSliderPresets", 1);
    }
    void TearDown() override
    {
        editor.reset();
        h.reset();
        remove_temp_folder(folder);
    }

    void open(int width, int height)
    {
        h = std::make_unique<TestHarness>(UserInterfaceIdiom::Phone);
        editor = AdjustmentsViewController::create();
        editor->setImageDocument(plainDocument(width, height));
        h->setRootViewController(NavigationController::create(editor));
        h->runUntilIdle();
    }

    void show(Panel panel)
    {
        if (panel != Panel::Looks) {
            h->tap(*editor->adjustEffectButton.lock());
            h->runUntilIdle();
        }
        if (panel == Panel::Tool || panel == Panel::Crop) {
            auto tool = panel == Panel::Tool ? editor->adjustmentButtonBrightness : editor->adjustmentButtonCrop;
            editor->adjustmentChanged(*tool.lock());
            h->runUntilIdle();
        }
    }

    Rect onScreen(const View& view, Rect rect) const { return view.convertRect(rect, h->window().get()); }
    Rect onScreen(const View& view) const { return onScreen(*view.superview(), view.frame()); }

    // Every button of the top bar, shown now or not: undo and redo appear later in the same state.
    std::vector<std::shared_ptr<View>> topBarButtons() const
    {
        std::vector<std::shared_ptr<View>> buttons;
        for (const auto& button : {editor->takePhotoButton.lock(), editor->undoButton, editor->redoButton,
                 editor->compareButton, editor->shareButton.lock(), editor->saveButton.lock()})
            buttons.push_back(button);
        buttons.push_back(h->findView("Help"));
        return buttons;
    }
};

// Upright 320 x 568, sideways 568 x 320; a top bar of 44 and the Looks / Adjust bar of 40. The
// panel is 139 on the looks, 104 on the adjustments, 169 with a tool chosen. Sideways the photo
// takes the bar's height in the column between the bar's end groups (174 from either side).
struct FrameCase {
    const char* what;
    DeviceOrientation orientation;
    Panel panel;
    Rect photoFrame;
};

const FrameCase kFrames[] = {
    {"upright, looks", DeviceOrientation::Portrait, Panel::Looks, {0, 44, 320, 568 - 40 - 139 - 44}},
    {"upright, adjustments", DeviceOrientation::Portrait, Panel::Adjustments, {0, 44, 320, 568 - 40 - 104 - 44}},
    {"upright, a tool", DeviceOrientation::Portrait, Panel::Tool, {0, 44, 320, 568 - 40 - 169 - 44}},
    {"upright, crop", DeviceOrientation::Portrait, Panel::Crop, {0, 44, 320, 568 - 40 - 169 - 44}},
    {"sideways, looks", DeviceOrientation::LandscapeLeft, Panel::Looks, {174, 0, 220, 320 - 40 - 139}},
    {"sideways, adjustments", DeviceOrientation::LandscapeLeft, Panel::Adjustments, {174, 0, 220, 320 - 40 - 104}},
    {"sideways, a tool", DeviceOrientation::LandscapeLeft, Panel::Tool, {174, 0, 220, 320 - 40 - 169}},
    {"sideways, crop", DeviceOrientation::LandscapeRight, Panel::Crop, {174, 0, 220, 320 - 40 - 169}},
};

TEST_F(PhoneLayout, ThePhotoSitsBetweenTheTopBarsButtonsAndThePanelCentredAndWhole)
{
    const std::pair<int, int> photos[] = {{1200, 800}, {800, 1200}, {3000, 1000}};
    for (const auto& [width, height] : photos)
        for (const auto& c : kFrames) {
            SCOPED_TRACE(std::string(c.what) + ", photo " + std::to_string(width) + " x " + std::to_string(height));
            open(width, height);
            h->turnDevice(c.orientation);
            h->runUntilIdle();
            show(c.panel);
            auto photo = editor->imageView.lock();
            const Rect frame = onScreen(*photo);
            EXPECT_EQ(frame, c.photoFrame);
            EXPECT_EQ(frame.maxY(), onScreen(*editor->fxAndAdjustmentsView.lock()).minY());

            const Rect shown = onScreen(*photo, photo->imageRect());
            EXPECT_NEAR(shown.midX(), frame.midX(), 0.5);
            EXPECT_NEAR(shown.midY(), frame.midY(), 0.5);
            EXPECT_TRUE(
                std::abs(shown.width() - frame.width()) < 0.5 || std::abs(shown.height() - frame.height()) < 0.5)
                << "the photo fills the area one way";
            const double ratio = double(width) / height;
            EXPECT_NEAR(shown.width() / shown.height(), ratio, ratio * 0.02);
            for (const auto& button : topBarButtons()) {
                ASSERT_TRUE(button);
                const Rect control = onScreen(*button);
                EXPECT_FALSE(control.intersection(shown).width() > 0 && control.intersection(shown).height() > 0)
                    << button->accessibilityLabel() << " lies over the photo";
            }
        }
}

TEST_F(PhoneLayout, TheToolRowIsCentredSidewaysAndItsEndsAreReachableUpright)
{
    // Seven 56-point cells between insets of 12, a 36-point button in the middle of each: 416 in all,
    // from the left edge upright, centred in the 568 sideways ((568 - 416) / 2 = 76 on either side).
    const struct {
        DeviceOrientation orientation;
        double firstButtonX, lastButtonRight;
    } cases[] = {{DeviceOrientation::Portrait, 22, 394}, {DeviceOrientation::LandscapeLeft, 76 + 22, 76 + 394}};
    for (const auto& [orientation, firstButtonX, lastButtonRight] : cases) {
        SCOPED_TRACE(orientation == DeviceOrientation::Portrait ? "upright" : "sideways");
        open(1200, 800);
        h->turnDevice(orientation);
        h->runUntilIdle();
        show(Panel::Adjustments);
        auto strip = editor->adjustmentButtonsScrollView.lock();
        const std::vector<std::shared_ptr<View>> row = {editor->adjustmentButtonBrightness.lock(),
            editor->adjustmentLabelBrightness.lock(), editor->adjustmentButtonRotate.lock(),
            editor->adjustmentLabelRotate.lock()};
        auto visible = [&](const View& item) { return onScreen(item).intersection(onScreen(*strip)); };
        auto wholly = [&](const View& item) { return visible(item) == onScreen(item); };

        EXPECT_EQ(onScreen(*row[0]).minX(), firstButtonX);
        EXPECT_EQ(onScreen(*row[2]).maxX(), lastButtonRight);
        EXPECT_TRUE(wholly(*row[0]));
        EXPECT_TRUE(wholly(*row[1]));
        // A button the edge cuts shows at least a third of itself, a hint that the row goes on.
        for (const auto& button : {editor->adjustmentButtonBrightness, editor->adjustmentButtonContrast,
                 editor->adjustmentButtonSaturation, editor->adjustmentButtonWarmth, editor->adjustmentButtonSoftening,
                 editor->adjustmentButtonCrop, editor->adjustmentButtonRotate}) {
            auto b = button.lock();
            const double shown = std::max(0.0, visible(*b).width());
            EXPECT_TRUE(shown == 0 || shown == b->frame().width() || shown >= b->frame().width() / 3)
                << b->accessibilityLabel() << " shows " << shown;
        }

        // A long swipe to the left brings the row's end in, with its caption whole.
        const Point start = TestHarness::pointIn(*strip, {strip->bounds().width() - 10, 20});
        h->drag({start, {start.x - 200, start.y}, {start.x - 400, start.y}}, 0.6);
        h->advance(3);
        h->runUntilIdle();
        EXPECT_TRUE(wholly(*row[2]));
        EXPECT_TRUE(wholly(*row[3]));
    }
}

}  // namespace
