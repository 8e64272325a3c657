// Reference pictures of the editor on the sample photo: both forms, both orientations, with
// compare held, full screen, with the adjustments panel and with the help overlay.
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/AdjustmentsViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestHarness.h"
#include "support/reference_picture.h"
#include "support/testdata.h"

using namespace ui;

namespace {

struct Pictures : ::testing::TestWithParam<UserInterfaceIdiom> {
    std::string folder = make_temp_folder();
    std::unique_ptr<TestHarness> h;
    std::shared_ptr<AdjustmentsViewController> editor;

    void SetUp() override
    {
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        foundation::UserDefaults::setStandardFolder(folder);
        foundation::UserDefaults::standard().setInteger("StartWithEffect", 1);
        std::string error;
        auto document = openPhotoFile(std::string(LUMAREX_SOURCE_DIR) + "/resources/samples/evening-glow.jpg", &error);
        ASSERT_TRUE(document) << error;
        h = std::make_unique<TestHarness>(GetParam());
        editor = AdjustmentsViewController::create();
        editor->setImageDocument(document);
        h->setRootViewController(NavigationController::create(editor));
        h->runUntilIdle();
    }
    void TearDown() override
    {
        editor.reset();
        h.reset();
        remove_temp_folder(folder);
    }
    std::string name(const char* what) const
    {
        return std::string("editor_") + (GetParam() == UserInterfaceIdiom::Pad ? "tablet_" : "phone_") + what + ".png";
    }
    void expectPicture(const char* what) { expectMatchesReference(h->snapshotScreen(), name(what)); }
};

TEST_P(Pictures, Portrait) { expectPicture("portrait"); }

TEST_P(Pictures, Landscape)
{
    h->turnDevice(DeviceOrientation::LandscapeLeft);
    h->runUntilIdle();
    expectPicture("landscape");
}

TEST_P(Pictures, CompareHeld)
{
    h->touchDown(TestHarness::centerOf(*editor->compareButton));
    expectPicture("compare");
    h->touchUp(TestHarness::centerOf(*editor->compareButton));
}

TEST_P(Pictures, FullScreen)
{
    h->tap(*editor->imageView.lock());
    h->runUntilIdle();
    expectPicture("full_screen");
}

TEST_P(Pictures, AdjustmentsPanel)
{
    h->tap(*editor->adjustEffectButton.lock());
    h->runUntilIdle();
    expectPicture("adjustments");
}

TEST_P(Pictures, HelpOverlay)
{
    h->tap(*h->findView("Help"));
    h->advance(0.6);
    expectPicture("help");
}

INSTANTIATE_TEST_SUITE_P(Forms, Pictures, ::testing::Values(UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad),
    [](const auto& info) { return info.param == UserInterfaceIdiom::Pad ? "Tablet" : "Phone"; });

}  // namespace
