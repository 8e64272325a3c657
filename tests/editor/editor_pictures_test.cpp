// Reference pictures of the editor on the sample photo: both forms, both orientations, with
// compare held, full screen, with the adjustments panel and with the help overlay.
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

// Each test brings the editor into one state through the harness h and ends in expectPicture,
// whose file name joins the form and the state, so the phone and the tablet never share a
// reference picture.
struct Pictures : SampleEditor {
    std::string name(const char* what) const { return std::string("editor_") + form() + what + ".png"; }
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
    // The picture has to be taken between touchDown and touchUp, because compare lasts only while
    // the button is held; a tap would already have ended it.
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
    // The overlay fades in, so time is moved on by 0.6 seconds to picture it at its final
    // darkness.
    h->advance(0.6);
    expectPicture("help");
}

// Runs every Pictures test twice, with Tablet or Phone as the suffix of its name.
INSTANTIATE_TEST_SUITE_P(Forms, Pictures, ::testing::Values(UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad),
    [](const auto& info) { return info.param == UserInterfaceIdiom::Pad ? "Tablet" : "Phone"; });

}  // namespace
