// A fixture for the save tests: a fresh Pictures folder, defaults and data folders, the editor on
// a harness, and helpers that put photos into the library and wait for a save to end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "editor/AdjustmentsViewController.h"
#include "platform/foundation/BackgroundQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ImageProperties.h"
#include "platform/photos/AssetURL.h"
#include "platform/photos/PicturesFolder.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/TestHarness.h"
#include "support/testdata.h"

namespace savetest {

namespace fs = std::filesystem;

// A photo with structure in every channel.
inline std::shared_ptr<gfx::Image> patternPhoto(int width, int height, gfx::BitmapInfo layout = gfx::PhotoBitmapInfo)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(40 + (x * 160) / width);
            p[1] = uint8_t(30 + (y * 150) / height);
            p[2] = uint8_t(20 + ((x + y) * 90) / (width + height));
            p[3] = 255;
        }
    return gfx::Image::create({width, height, size_t(width) * 4, layout}, std::move(pixels));
}

struct SaveFixture : ::testing::Test {
    std::string scratch = make_temp_folder();
    std::string pictures = scratch + "/Pictures";
    std::unique_ptr<ui::TestHarness> h;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<AdjustmentsViewController> editor;

    void SetUp() override
    {
        fs::create_directories(pictures);
        setenv(photos::PicturesFolder::overrideVariable, pictures.c_str(), 1);
        setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
        setenv("XDG_DATA_HOME", scratch.c_str(), 1);
        foundation::UserDefaults::setStandardFolder(scratch);
        foundation::UserDefaults::standard().setBoolean("UseGeotagging", true);
    }
    void TearDown() override
    {
        foundation::BackgroundQueue::global().waitUntilIdle();
        if (h)
            h->runUntilIdle();
        nav.reset();
        editor.reset();
        h.reset();
        photos::AssetsLibrary::failWritesAfterBytesForTesting(std::nullopt);
        unsetenv(photos::PicturesFolder::overrideVariable);
        unsetenv("XDG_CACHE_HOME");
        remove_temp_folder(scratch);
    }

    // A new Pictures folder and editor for the next case of a table.
    void startAfresh()
    {
        TearDown();
        scratch = make_temp_folder();
        pictures = scratch + "/Pictures";
        SetUp();
    }

    // Writes a JPEG with the given metadata into the Camera Roll; returns its library URL.
    std::string addLibraryPhoto(const gfx::Image& image, const foundation::Json& metadata, const std::string& name)
    {
        std::string error;
        EXPECT_TRUE(gfx::ImageProperties::writeJpegFile(image, metadata, 0.95, pictures + "/" + name, &error)) << error;
        return photos::assetURLFor({pictures, name, photos::PhotoType::Jpeg, {}}).absoluteString();
    }

    // The editor over a document, as the photo browser (with a URL) or the picker (without) opens it.
    void open(ui::UserInterfaceIdiom idiom, std::shared_ptr<const gfx::Image> image,
        std::optional<std::string> url = std::nullopt, int64_t look = 1, bool camera = false)
    {
        foundation::UserDefaults::standard().setInteger("StartWithEffect", look);
        std::string error;
        auto document = makeImageDocument(std::move(image), camera, std::move(url), &error);
        ASSERT_TRUE(document) << error;
        h = std::make_unique<ui::TestHarness>(idiom);
        editor = AdjustmentsViewController::create();
        editor->setImageDocument(document);
        nav = ui::NavigationController::create(editor);
        h->setRootViewController(nav);
        h->runUntilIdle();
    }

    // Runs the main loop until the save's overlay has gone (at most 60 seconds).
    void waitForSaveToEnd()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ui::ProgressOverlay::overlayForView(*editor->view())) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the save did not end";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            h->runUntilIdle();
        }
        foundation::BackgroundQueue::global().waitUntilIdle();
        h->runUntilIdle();
    }

    std::shared_ptr<ui::AlertView> shownAlert() const
    {
        for (const auto& view : h->window()->subviews())
            if (auto alert = std::dynamic_pointer_cast<ui::AlertView>(view); alert && alert->isVisible())
                return alert;
        return nullptr;
    }

    // The photo files directly in a folder of the library ("" for the Camera Roll), by name.
    std::vector<std::string> photosIn(const std::string& album = "") const
    {
        std::vector<std::string> names;
        const fs::path folder = album.empty() ? fs::path(pictures) : fs::path(pictures) / album;
        if (!fs::is_directory(folder))
            return names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == ".jpg")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace savetest
