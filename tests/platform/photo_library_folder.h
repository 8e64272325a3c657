// A fixture whose photo library is a fresh temporary Pictures folder and whose thumbnail cache is a
// fresh temporary cache folder, with helpers that wait for the library's reports.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/photos/PicturesFolder.h"
#include "support/testdata.h"

struct PhotoLibraryFolder : ::testing::Test {
    std::string scratch = make_temp_folder();
    std::string pictures = scratch + "/Pictures";
    std::string cache = scratch + "/cache";

    void SetUp() override
    {
        std::filesystem::create_directories(pictures);
        setenv(photos::PicturesFolder::overrideVariable, pictures.c_str(), 1);
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv(photos::PicturesFolder::overrideVariable);
        unsetenv("XDG_CACHE_HOME");
        remove_temp_folder(scratch);
    }

    // Copies a shared test photo into the library ("" for the Camera Roll).
    std::string addPhoto(const std::string& testPhoto, const std::string& album, const std::string& name)
    {
        std::string folder = album.empty() ? pictures : pictures + "/" + album;
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(testdata_path("photos/" + testPhoto), folder + "/" + name);
        return folder + "/" + name;
    }
    void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
};

// Collects a library operation's reports until done() holds, for at most ten seconds.
struct Reports {
    std::mutex lock;
    std::condition_variable arrived;

    // Notifies while holding the lock: the waiter may end the test, and destroy this, as soon as
    // it can take the lock.
    void update(const std::function<void()>& change)
    {
        std::lock_guard guard(lock);
        change();
        arrived.notify_all();
    }
    bool waitUntil(const std::function<bool()>& done)
    {
        std::unique_lock guard(lock);
        return arrived.wait_for(guard, std::chrono::seconds(10), done);
    }
};

// A picture in the photo layout, one colour per quadrant (top-left, top-right, bottom-left,
// bottom-right), so that a turn shows where each corner went.
inline std::shared_ptr<gfx::Image> quadrantImage(int width, int height, const uint32_t colours[4])
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t c = colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c), p[3] = 255;
        }
    return gfx::Image::create({width, height, size_t(width) * 4}, std::move(pixels));
}
