// The editor on the sample photo with "Balanced" applied, in the form of the test's parameter:
// what the reference pictures of the editor start from.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "editor/AdjustmentsViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestHarness.h"
#include "support/testdata.h"

// The parameter picks the tablet or the phone form. A derived fixture can change `settings` in its
// constructor, which runs before `SetUp` stores them.
struct SampleEditor : ::testing::TestWithParam<ui::UserInterfaceIdiom> {
    std::string folder = make_temp_folder();
    std::unique_ptr<ui::TestHarness> h;
    std::shared_ptr<AdjustmentsViewController> editor;
    // Stored before the editor loads.
    std::map<std::string, int64_t> settings{{"StartWithEffect", 1}};

    void SetUp() override
    {
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        // The defaults must point at the temporary folder before the first setting is written, so
        // that the test's values go there.
        foundation::UserDefaults::setStandardFolder(folder);
        for (const auto& [key, value] : settings)
            foundation::UserDefaults::standard().setInteger(key, value);
        std::string error;
        auto document = openPhotoFile(std::string(LUMAREX_SOURCE_DIR) + "/resources/samples/evening-glow.jpg", &error);
        // A failure here ends `SetUp` and googletest skips the test body, but `TearDown` still
        // runs, with `editor` and `h` null.
        ASSERT_TRUE(document) << error;
        h = std::make_unique<ui::TestHarness>(GetParam());
        editor = AdjustmentsViewController::create();
        editor->setImageDocument(document);
        h->setRootViewController(ui::NavigationController::create(editor));
        h->runUntilIdle();
    }
    void TearDown() override
    {
        // The fixture lets go of the editor before the harness that shows it, and of both before
        // their folder is removed.
        editor.reset();
        h.reset();
        remove_temp_folder(folder);
    }
    // A prefix for picture names, so that the two forms don't share a reference file.
    const char* form() const { return GetParam() == ui::UserInterfaceIdiom::Pad ? "tablet_" : "phone_"; }
};
