// One load of an album: it ends on what the photo library reports from its own threads, whatever
// happens to the photos asked for, and its wait has a time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "app/PhotoBrowserViewController.h"
#include "platform/foundation/SystemLog.h"
#include "support/testdata.h"

using app::AlbumLoad;

// A load ends on what the library reports, whatever happens to the photos asked for.
TEST(AlbumLoadEnd, FailedFetchesCountAsArrivedAndTheWaitHasATimeOut)
{
    const std::string pictures = make_temp_folder();
    setenv("LUMAREX_PICTURES_DIR", pictures.c_str(), 1);
    foundation::SystemLog::Capture log;
    const auto nowhere = *foundation::Url::parse("assets-library://asset/asset.JPG?id=gone.jpg&ext=JPG");
    {
        // The album's count reached by two failed fetches.
        auto load = std::make_shared<AlbumLoad>();
        load->expected = 2;
        load->request(nowhere, load);
        load->request(nowhere, load);
        EXPECT_TRUE(load->waitUntilDone(10));
        EXPECT_EQ(load->photosLoaded.load(), 2u);
        EXPECT_TRUE(load->assets.empty());
    }
    {
        // The album has fewer photos than it said: the end of the enumeration ends the load once
        // every request is answered.
        auto load = std::make_shared<AlbumLoad>();
        load->expected = 5;
        load->request(nowhere, load);
        load->groupsEnded();
        EXPECT_TRUE(load->waitUntilDone(10));
        EXPECT_EQ(load->photosLoaded.load(), 1u);
    }
    if (const std::string photo = testdata_path("photos/dune.jpg"); !photo.empty()) {
        // Photos that arrive together from the library's threads, each with its thumbnail.
        std::filesystem::copy_file(photo, pictures + "/a.jpg");
        std::filesystem::copy_file(photo, pictures + "/b.jpg");
        auto load = std::make_shared<AlbumLoad>();
        load->expected = 3;
        for (const char* id : {"a.jpg", "b.jpg", "gone.jpg"})
            load->request(
                *foundation::Url::parse(std::string("assets-library://asset/asset.JPG?id=") + id + "&ext=JPG"), load);
        EXPECT_TRUE(load->waitUntilDone(10));
        std::lock_guard hold(load->assetsLock);
        ASSERT_EQ(load->assets.size(), 2u);
        for (const auto& arrived : load->assets)
            EXPECT_TRUE(arrived.thumbnail);
    }
    {
        // Nothing ever arrives: the wait gives up.
        AlbumLoad load;
        load.expected = 1;
        EXPECT_FALSE(load.waitUntilDone(0.05));
    }
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "operation was not successfull!"),
        testdata_path("photos/dune.jpg").empty() ? 3 : 4);
    unsetenv("LUMAREX_PICTURES_DIR");
    remove_temp_folder(pictures);
}
