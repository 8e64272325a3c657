// Reference pictures of the save's screens on the sample photo: the tablet's size popover, the
// phone's Share / Save screen and its size list, each in both orientations.
#include <gtest/gtest.h>

#include "editor/AdjustmentsViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestHarness.h"
#include "support/reference_picture.h"
#include "support/testdata.h"

using namespace ui;

namespace {

// The parameter is the orientation; the form is chosen by each test through `open`, which is why
// the setup is not in `SetUp`.
struct SavePictures : ::testing::TestWithParam<DeviceOrientation> {
    std::string folder = make_temp_folder();
    std::unique_ptr<TestHarness> h;
    std::shared_ptr<AdjustmentsViewController> editor;

    void open(UserInterfaceIdiom idiom)
    {
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        foundation::UserDefaults::setStandardFolder(folder);
        foundation::UserDefaults::standard().setInteger("StartWithEffect", 1);
        std::string error;
        auto document = openPhotoFile(std::string(LUMAREX_SOURCE_DIR) + "/resources/samples/evening-glow.jpg", &error);
        ASSERT_TRUE(document) << error;
        h = std::make_unique<TestHarness>(idiom);
        editor = AdjustmentsViewController::create();
        editor->setImageDocument(document);
        h->setRootViewController(NavigationController::create(editor));
        h->runUntilIdle();
        // The editor is first laid out upright and then turned, so the landscape pictures also
        // depend on the layout following a turn.
        if (GetParam() != DeviceOrientation::Portrait) {
            h->turnDevice(GetParam());
            h->runUntilIdle();
        }
    }
    void TearDown() override
    {
        editor.reset();
        h.reset();
        remove_temp_folder(folder);
    }
    // The name joins the screen and the orientation: "tablet_sizes" upright is compared with
    // save_tablet_sizes_portrait.png.
    void expectPicture(const std::string& what)
    {
        const char* turn = GetParam() == DeviceOrientation::Portrait ? "_portrait" : "_landscape";
        expectMatchesReference(h->snapshotScreen(), "save_" + what + turn + ".png");
    }
};

// On the tablet one tap on the save button leads to the sizes; the phone needs a second step.
TEST_P(SavePictures, TheTabletsSizePopover)
{
    open(UserInterfaceIdiom::Pad);
    h->tap(*editor->saveButton.lock());
    // Lets the screen settle before the snapshot, so the picture doesn't catch it halfway.
    h->runUntilIdle();
    expectPicture("tablet_sizes");
}

TEST_P(SavePictures, ThePhonesShareAndSaveScreen)
{
    open(UserInterfaceIdiom::Phone);
    h->tap(*editor->saveButton.lock());
    h->runUntilIdle();
    expectPicture("phone_share_and_save");
}

TEST_P(SavePictures, ThePhonesSizeList)
{
    open(UserInterfaceIdiom::Phone);
    h->tap(*editor->saveButton.lock());
    h->runUntilIdle();
    // "Save Photo" is looked up on the screen the first tap opened, so the harness has to run
    // until idle before this line.
    h->tap(*h->findView("Save Photo"));
    h->runUntilIdle();
    expectPicture("phone_sizes");
}

// Both the test names here and the picture names in `expectPicture` call everything but Portrait
// landscape. Adding LandscapeRight to the values would give two tests the same name, which
// googletest rejects, and point both at one picture.
INSTANTIATE_TEST_SUITE_P(Orientations, SavePictures,
    ::testing::Values(DeviceOrientation::Portrait, DeviceOrientation::LandscapeLeft),
    [](const auto& info) { return info.param == DeviceOrientation::Portrait ? "Portrait" : "Landscape"; });

}  // namespace
