/*
 * Runs the photo library against real files in a temporary Pictures folder, where the top level is
 * the Camera Roll and its direct subfolders are albums. Library operations report through blocks
 * on another thread, so the fixture's helpers start one, collect its reports under a lock and wait
 * for the closing one before the test looks at the result. Each report also records whether it
 * came on the main thread, which is checked when the test ends. Tests then compare the reports
 * with what is on the disk, including after failures. Some need mounting rights or an ordinary
 * user and skip themselves otherwise.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "photo_library_folder.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "platform/graphics/ImageProperties.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"
#include "platform/photos/AssetsLibrary.h"

using namespace photos;
using foundation::Json;
using foundation::Url;
namespace fs = std::filesystem;
namespace key = gfx::imageProperty;

namespace {

// What one group report said, copied out while the report is running. The closing report, which
// carries a null group, becomes an entry with final set and an empty name.
struct GroupReport {
    std::string name;
    long count = 0;
    bool final = false;
};

// Turns the library's asynchronous calls into plain ones that return a value. A helper waits until
// its operation has finished, so one Reports object can serve them in turn.
struct LibraryTest : PhotoLibraryFolder {
    // Its lock guards the helpers' local results as well as anyOnMainThread, because the blocks
    // write them from another thread.
    Reports reports;
    bool anyOnMainThread = false;

    // Call it from inside reports.update(), which holds the lock that guards the flag. The flag is
    // not reset during a test, so one wrong report is enough to fail it in TearDown().
    void noteThread()
    {
        if (foundation::RunLoop::isMainThread())
            anyOnMainThread = true;
    }

    // Gives the reports in the order they came. A successful run ends with the final entry; a
    // failed one has no such entry and puts its error in failure, if the caller passed a place for
    // it.
    std::vector<GroupReport> enumerate(unsigned types, std::optional<Error>* failure = nullptr)
    {
        std::vector<GroupReport> seen;
        bool done = false;
        auto library = std::make_shared<AssetsLibrary>();
        library->enumerateGroupsWithTypes(
            types,
            [&](std::shared_ptr<AssetsGroup> group, bool&) {
                // The blocks refer to this function's locals, so it must not return before the
                // closing report or the failure has come.
                reports.update([&] {
                    noteThread();
                    // Name and count are read during the report, so the list shows the library as
                    // it was then and not after later changes to the folder.
                    seen.push_back(
                        group ? GroupReport{group->name(), group->numberOfAssets(), false} : GroupReport{"", 0, true});
                    done = !group;
                });
            },
            [&](const Error& error) {
                reports.update([&] {
                    noteThread();
                    if (failure)
                        *failure = error;
                    done = true;
                });
            });
        EXPECT_TRUE(reports.waitUntil([&] { return done; }));
        // Waiting gives the lock back, so it is taken again to read the list.
        std::lock_guard guard(reports.lock);
        return seen;
    }

    // Looks an album up by its exact name and returns null if there is none or the enumeration
    // fails. The Camera Roll can be found this way too.
    std::shared_ptr<AssetsGroup> group(const std::string& name)
    {
        std::shared_ptr<AssetsGroup> found;
        bool done = false;
        // The library object is a temporary that the caller drops as soon as this call returns;
        // the enumeration has to run to its end without it.
        std::make_shared<AssetsLibrary>()->enumerateGroupsWithTypes(
            AssetsGroupAll,
            [&](std::shared_ptr<AssetsGroup> g, bool&) {
                reports.update([&] {
                    // A match does not stop the enumeration. Waiting for the closing report means
                    // no block is still to come when found goes out of scope.
                    if (g && g->name() == name)
                        found = g;
                    done = !g;
                });
            },
            [&](const Error&) { reports.update([&] { done = true; }); });
        EXPECT_TRUE(reports.waitUntil([&] { return done; }));
        return found;
    }

    // Starts an operation with a result block and a failure block and waits for one of them.
    template <class Result>
    std::pair<Result, std::optional<Error>> await(
        const std::function<void(std::function<void(Result)>, std::function<void(const Error&)>)>& start)
    {
        // Stays at its default, such as a null pointer, when the failure block runs, so callers
        // can test the first member of the pair. Result must be default-constructible for this.
        Result result{};
        std::optional<Error> failure;
        bool done = false;
        start(
            [&](Result r) {
                reports.update([&] {
                    noteThread();
                    result = r;
                    done = true;
                });
            },
            [&](const Error& e) {
                reports.update([&] {
                    noteThread();
                    failure = e;
                    done = true;
                });
            });
        EXPECT_TRUE(reports.waitUntil([&] { return done; }));
        // Both members can be empty: makeAlbum() gives that for an album that exists already.
        return {result, failure};
    }

    // The asset at a URL, or the failure report's error.
    std::pair<std::shared_ptr<Asset>, std::optional<Error>> assetFor(const Url& url)
    {
        // The result type is spelled out because it cannot be deduced from a lambda with auto
        // parameters.
        return await<std::shared_ptr<Asset>>(
            [&](auto result, auto failure) { std::make_shared<AssetsLibrary>()->assetForURL(url, result, failure); });
    }

    // Writing reports through one block that carries both a URL and an error, so await(), which
    // expects two blocks, does not fit.
    std::pair<std::optional<Url>, std::optional<Error>> write(std::shared_ptr<const gfx::Image> image, Json metadata)
    {
        std::optional<Url> url;
        std::optional<Error> failure;
        bool done = false;
        std::make_shared<AssetsLibrary>()->writeImageToSavedPhotosAlbum(std::move(image), std::move(metadata),
            [&](std::optional<Url> u, std::optional<Error> e) {
                reports.update([&] {
                    noteThread();
                    url = u;
                    failure = e;
                    done = true;
                });
            });
        EXPECT_TRUE(reports.waitUntil([&] { return done; }));
        return {url, failure};
    }

    // Three outcomes are possible: an album, an error for a name that is refused, or neither when
    // the folder is already there.
    std::pair<std::shared_ptr<AssetsGroup>, std::optional<Error>> makeAlbum(const std::string& name)
    {
        return await<std::shared_ptr<AssetsGroup>>([&](auto result, auto failure) {
            std::make_shared<AssetsLibrary>()->addAssetsGroupAlbumWithName(name, result, failure);
        });
    }

    // Needs no waiting: enumerating a group's assets runs the block before the call returns. Null
    // assets are skipped, so the list holds real photos.
    std::vector<std::shared_ptr<Asset>> assetsOf(const std::shared_ptr<AssetsGroup>& g)
    {
        std::vector<std::shared_ptr<Asset>> assets;
        g->enumerateAssetsUsingBlock([&](std::shared_ptr<Asset> a, long, bool&) {
            if (a)
                assets.push_back(a);
        });
        return assets;
    }

    // Lists one level, hidden files and folders included, so a temporary file left behind by a
    // write shows up in a comparison.
    std::set<std::string> filesIn(const std::string& folder)
    {
        std::set<std::string> names;
        for (auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    void TearDown() override
    {
        // Checked here so that a test need not ask for it itself; it covers every helper that
        // calls noteThread().
        EXPECT_FALSE(anyOnMainThread) << "a report arrived on the main thread";
        // The limit is static and would outlast this test. A test that stopped early must not make
        // the next one's writes fail.
        AssetsLibrary::failWritesAfterBytesForTesting(std::nullopt);
        // This override replaces the base version, so the base must be called or the environment
        // variables and the temporary folder would stay.
        PhotoLibraryFolder::TearDown();
    }
};

// Files that cannot be opened read as empty, so two missing files would compare equal; check that
// they exist first.
bool bytesEqual(const std::string& a, const std::string& b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(x), {}) == std::string(std::istreambuf_iterator<char>(y), {});
}

// Small enough to write quickly, with four different colours rather than one flat area.
std::shared_ptr<gfx::Image> smallPicture()
{
    const uint32_t colours[4] = {0xd04030, 0x30a050, 0x3050d0, 0xe0c020};
    return quadrantImage(64, 48, colours);
}

}  // namespace

TEST_F(LibraryTest, TheCameraRollComesFirstThenTheAlbumsByNameIgnoringCaseThenTheClosingReport)
{
    REQUIRE_TESTDATA("photos/storm.jpg");
    addPhoto("storm.jpg", "", "a.jpg");
    addPhoto("dune.jpg", "", "b.jpg");
    addPhoto("dune.jpg", "zoo", "z.jpg");
    addPhoto("dune.jpg", "Beta", "b1.jpg");
    addPhoto("storm.jpg", "Beta", "b2.jpg");
    addPhoto("storm.jpg", "alpha", "a1.jpg");
    fs::create_directories(pictures + "/Empty");
    // Hidden folders, a folder's folders and plain files are no albums.
    addPhoto("storm.jpg", ".thumbnails", "t.jpg");
    addPhoto("storm.jpg", "zoo/deeper", "d.jpg");
    writeText(pictures + "/notes.txt", "not a photo");

    auto all = enumerate(AssetsGroupAll);
    ASSERT_EQ(all.size(), 6u);
    // In plain byte order "Beta" would come before "alpha", as B is 66 and a is 97, so this order
    // shows that case is ignored. The count of 1 for zoo shows that the photo in zoo/deeper is not
    // added to it.
    std::vector<std::pair<std::string, long>> expected = {{"Camera Roll", 2}, {"alpha", 1}, {"Beta", 2}, {"Empty", 0},
        {"zoo", 1}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(all[i].name, expected[i].first);
        EXPECT_EQ(all[i].count, expected[i].second) << all[i].name;
        EXPECT_FALSE(all[i].final);
    }
    EXPECT_TRUE(all.back().final);

    auto albums = enumerate(AssetsGroupAlbum);
    // Four albums and the closing report; the Camera Roll is left out of this type.
    ASSERT_EQ(albums.size(), 5u);
    EXPECT_EQ(albums.front().name, "alpha");
    auto saved = enumerate(AssetsGroupSavedPhotos);
    // The Camera Roll and the closing report, with no albums.
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved.front().name, "Camera Roll");
    EXPECT_TRUE(saved.back().final);
}

TEST_F(LibraryTest, AMissingPicturesFolderIsAnEmptyLibraryAndAFileInItsPlaceAFailure)
{
    // A user who has no Pictures folder yet should see an empty Camera Roll, not an error.
    fs::remove_all(pictures);
    auto groups = enumerate(AssetsGroupAll);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "Camera Roll");
    EXPECT_EQ(groups[0].count, 0);
    EXPECT_TRUE(groups[1].final);

    writeText(pictures, "a file where the folder should be");
    std::optional<Error> failure;
    // No group is reported, not even an empty Camera Roll, and no closing report comes with the
    // failure.
    EXPECT_TRUE(enumerate(AssetsGroupAll, &failure).empty());
    ASSERT_TRUE(failure);
}

TEST_F(LibraryTest, PhotosAreKnownByContentAndWhatCannotBeReadIsSkippedWithoutHanging)
{
    REQUIRE_TESTDATA("photos/storm.jpg");
    foundation::SystemLog::Capture log;
    addPhoto("storm.jpg", "Mixed", "no-extension");
    addPhoto("storm.jpg", "Mixed", "photo.JPEG");
    writeText(pictures + "/Mixed/text.jpg", "plain text with a photo's name");
    ASSERT_TRUE(gfx::PngCodec::encodeFile(*smallPicture(), pictures + "/Mixed/picture.png"));
    // Opening a pipe for reading blocks until someone writes to it, and nobody does here. The
    // library must find out what kind of file it is before it opens it in the ordinary way.
    ASSERT_EQ(mkfifo((pictures + "/Mixed/pipe.jpg").c_str(), 0644), 0);
    // A folder may bear a photo's name; it must be skipped as well.
    fs::create_directories(pictures + "/Mixed/folder.jpg");
    fs::create_symlink(scratch + "/gone.jpg", pictures + "/Mixed/dangling.jpg");
    // A photo outside the library, reached through a link, is not the library's.
    std::filesystem::copy_file(testdata_path("photos/storm.jpg"), scratch + "/outside.jpg");
    fs::create_symlink(scratch + "/outside.jpg", pictures + "/Mixed/outside.jpg");

    auto mixed = group("Mixed");
    ASSERT_TRUE(mixed);
    std::set<std::string> names, extensions;
    for (auto& asset : assetsOf(mixed)) {
        names.insert(asset->defaultRepresentation()->filename());
        // The 5 is the length of "&ext=", which leaves the extension at the end of the query.
        extensions.insert(asset->url().query().substr(asset->url().query().find("&ext=") + 5));
    }
    EXPECT_EQ(names, (std::set<std::string>{"no-extension", "photo.JPEG", "picture.png"}));
    // The extension in the URL comes from the content: the file without one and the one named
    // .JPEG both give JPG.
    EXPECT_EQ(extensions, (std::set<std::string>{"JPG", "PNG"}));
    EXPECT_TRUE(log.contains("dangling.jpg"));
}

TEST_F(LibraryTest, AnUnreadablePhotoOrAlbumIsSkippedAndTheEnumerationStillEnds)
{
    REQUIRE_TESTDATA("photos/storm.jpg");
    // Root can open files of mode 0, so the files below would be readable and the expectations
    // wrong.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    foundation::SystemLog::Capture log;
    addPhoto("storm.jpg", "Locked", "a.jpg");
    // The two cases differ: a locked photo leaves its album listed with a count of 0, while a
    // closed folder cannot be looked into and is left out altogether.
    chmod((pictures + "/Locked/a.jpg").c_str(), 0);
    addPhoto("storm.jpg", "Closed", "b.jpg");
    chmod((pictures + "/Closed").c_str(), 0);
    auto groups = enumerate(AssetsGroupAlbum);
    // Access is restored before any fatal check, as the cleanup has to enter the folder to delete
    // it.
    chmod((pictures + "/Closed").c_str(), 0755);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "Locked");
    EXPECT_EQ(groups[0].count, 0);
    EXPECT_TRUE(groups[1].final);
    EXPECT_TRUE(log.contains("Closed"));
}

TEST_F(LibraryTest, AnAssetKeepsItsURLUntilItsFileIsRenamed)
{
    REQUIRE_TESTDATA("photos/storm.jpg");
    addPhoto("storm.jpg", "Trip", "day one.jpg");
    auto first = assetsOf(group("Trip"));
    // Listed a second time through a new library object, to show that the URL does not depend on
    // one session.
    auto second = assetsOf(group("Trip"));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    Url url = first[0]->url();
    EXPECT_EQ(url.scheme(), "assets-library");
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(url.absoluteString().rfind("assets-library://asset/asset.JPG?id=", 0), 0u) << url.absoluteString();
    EXPECT_NE(url.absoluteString().find("&ext=JPG"), std::string::npos);
    EXPECT_EQ(second[0]->url(), url);
    EXPECT_EQ(first[0]->defaultRepresentation()->url(), url);

    auto [found, failure] = assetFor(url);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->url(), url);
    EXPECT_FALSE(failure);

    // The URL's id names the file by its place in the library, so after a rename the old URL finds
    // nothing, although the same photo is still in the album.
    fs::rename(pictures + "/Trip/day one.jpg", pictures + "/Trip/day two.jpg");
    auto [gone, error] = assetFor(url);
    EXPECT_FALSE(gone);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::AssetNotFound);
}

TEST_F(LibraryTest, AURLThatNamesNoPhotoOfTheLibraryGivesTheFailureReport)
{
    REQUIRE_TESTDATA("photos/storm.jpg");
    addPhoto("storm.jpg", "", "photo.jpg");
    addPhoto("storm.jpg", "Album", "inside.jpg");
    addPhoto("storm.jpg", "Album/deeper", "deep.jpg");
    addPhoto("storm.jpg", ".hidden", "h.jpg");
    std::filesystem::copy_file(testdata_path("photos/storm.jpg"), scratch + "/secret.jpg");
    // The link leads from an album's place to the folder above the library, where secret.jpg lies.
    fs::create_symlink(scratch, pictures + "/Escape");
    // %2F is an encoded slash, so these ids are paths once decoded. Several lead to a photo that
    // exists, such as ..%2Fsecret.jpg, so they must be refused for where they point and not
    // because the file is missing. The id .%2Fphoto.jpg does name a library photo, but by a second
    // spelling, and is refused too. The last ones have a missing, empty or doubled id, or another
    // host or scheme.
    const char* urls[] = {
        "assets-library://asset/asset.JPG?id=..%2Fsecret.jpg&ext=JPG",
        "assets-library://asset/asset.JPG?id=Album%2F..%2F..%2Fsecret.jpg&ext=JPG",
        "assets-library://asset/asset.JPG?id=%2Fetc%2Fpasswd&ext=JPG",
        "assets-library://asset/asset.JPG?id=Escape%2Fsecret.jpg&ext=JPG",
        "assets-library://asset/asset.JPG?id=Album%2Fdeeper%2Fdeep.jpg&ext=JPG",
        "assets-library://asset/asset.JPG?id=.%2Fphoto.jpg&ext=JPG",
        "assets-library://asset/asset.JPG?id=.hidden%2Fh.jpg&ext=JPG",
        "assets-library://asset/asset.JPG?id=no-such-photo.jpg&ext=JPG",
        "assets-library://asset/asset.JPG?id=&ext=JPG",
        "assets-library://asset/asset.JPG?ext=JPG",
        "assets-library://asset/asset.JPG?id=photo.jpg&id=Album%2Finside.jpg&ext=JPG",
        "assets-library://other/asset.JPG?id=photo.jpg&ext=JPG",
        "file:///asset/asset.JPG?id=photo.jpg&ext=JPG",
    };
    for (const char* text : urls) {
        auto url = Url::parse(text);
        // The texts are well-formed URLs, so the refusal below is the library's decision and not
        // the parser's.
        ASSERT_TRUE(url) << text;
        auto [asset, failure] = assetFor(*url);
        EXPECT_FALSE(asset) << text;
        ASSERT_TRUE(failure) << text;
        EXPECT_EQ(failure->code, ErrorCode::AssetNotFound) << text;
    }
    // The same forms that do name photos.
    for (const char* text : {"assets-library://asset/asset.JPG?id=photo.jpg&ext=JPG",
             "assets-library://asset/asset.JPG?id=Album%2Finside.jpg&ext=JPG"}) {
        // Without these, a lookup that refused everything would pass the loop above.
        EXPECT_TRUE(assetFor(*Url::parse(text)).first) << text;
    }
}

TEST_F(LibraryTest, TheRepresentationGivesStoredPixelsMetadataAndAnUprightFullScreenImage)
{
    // Red, blue, green and white, so that the channels tested below tell the corners apart.
    const uint32_t colours[4] = {0xff0000, 0x0000ff, 0x00ff00, 0xffffff};
    auto stored = quadrantImage(2560, 1600, colours);
    // Shown turned a quarter clockwise: the stored top-left corner is shown top right.
    ASSERT_TRUE(gfx::ImageProperties::writeJpegFile(*stored->withOrientation(gfx::ImageOrientation::Right),
        Json::object(), 0.9, pictures + "/turned.jpg"));
    ASSERT_TRUE(gfx::ImageProperties::writeJpegFile(*stored, Json::object(), 0.9, pictures + "/level.jpg"));

    auto roll = assetsOf(group("Camera Roll"));
    ASSERT_EQ(roll.size(), 2u);
    for (auto& asset : roll) {
        auto representation = asset->defaultRepresentation();
        bool turned = representation->filename() == "turned.jpg";
        EXPECT_EQ(representation->orientation(), turned ? gfx::ImageOrientation::Right : gfx::ImageOrientation::Up);
        // Dimensions and metadata describe the stored pixels, so the turned photo gives 2560 x
        // 1600 as well.
        EXPECT_EQ(representation->dimensions(), (gfx::Size{2560, 1600}));
        EXPECT_EQ(representation->metadata()[key::PixelWidth], 2560);
        EXPECT_GT(representation->size(), 0);

        auto full = representation->fullResolutionImage();
        ASSERT_TRUE(full);
        EXPECT_EQ(full->width(), 2560);
        EXPECT_EQ(full->height(), 1600);
        // The full-resolution image carries no turn; a caller who wants it upright must apply the
        // representation's orientation. The full-screen image has the turn worked into its pixels.
        EXPECT_EQ(full->orientation(), gfx::ImageOrientation::Up);

        // 2560 x 1600 into 2048 x 1536 is 2048 x 1280; shown upright, 1600 x 2560 into 1536 x 2048
        // is 1280 x 2048.
        auto screen = representation->fullScreenImage();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->orientation(), gfx::ImageOrientation::Up);
        EXPECT_EQ(screen->width(), turned ? 1280 : 2048);
        EXPECT_EQ(screen->height(), turned ? 2048 : 1280);
        // Steps by bytesPerRow() because a row may be wider than its pixels. Red is the first byte
        // of a pixel and blue the third.
        auto red = [&](int x, int y) { return screen->pixels()[size_t(y) * screen->bytesPerRow() + size_t(x) * 4]; };
        auto blue = [&](int x, int y) {
            return screen->pixels()[size_t(y) * screen->bytesPerRow() + size_t(x) * 4 + 2];
        };
        // Twenty pixels in from the edges stays well inside a quadrant. The limit of 200 instead
        // of 255 leaves room for JPEG loss and scaling.
        int right = screen->width() - 20, bottom = screen->height() - 20;
        if (turned) {
            EXPECT_GT(red(right, 20), 200);       // stored top-left
            EXPECT_GT(blue(right, bottom), 200);  // stored top-right
        } else {
            EXPECT_GT(red(20, 20), 200);
            EXPECT_GT(blue(right, 20), 200);
        }
    }
}

// The files hold magnitudes with references, and a location has signed numbers: 33.9 with S
// becomes -33.9, 70.6 with W becomes -70.6, and an altitude of 28 with reference 1 becomes -28.
// Without a dilution value the accuracy is 0.
TEST_F(LibraryTest, ALocationComesFromTheGpsTagsWithItsSigns)
{
    auto picture = smallPicture();
    struct Case {
        const char* name;
        Json gps;
        double latitude, longitude, altitude, accuracy;
        const char* time;  // expected UTC time stamp, "" for the file's time
    } cases[] = {
        {"north-east.jpg",
            {{key::GpsLatitude, 48.8584}, {key::GpsLatitudeRef, "N"}, {key::GpsLongitude, 2.2945},
                {key::GpsLongitudeRef, "E"}, {key::GpsAltitude, 35.5}, {key::GpsAltitudeRef, 0}, {key::GpsDop, 5.0},
                {key::GpsDateStamp, "2024:06:01"}, {key::GpsTimeStamp, "12:30:15"}},
            48.8584, 2.2945, 35.5, 5.0, "2024-06-01 12:30:15"},
        {"south-west-below-sea.jpg",
            {{key::GpsLatitude, 33.9}, {key::GpsLatitudeRef, "S"}, {key::GpsLongitude, 70.6},
                {key::GpsLongitudeRef, "W"}, {key::GpsAltitude, 28.0}, {key::GpsAltitudeRef, 1}},
            -33.9, -70.6, -28.0, 0.0, ""},
    };
    for (auto& c : cases)
        ASSERT_TRUE(
            gfx::ImageProperties::writeJpegFile(*picture, {{key::GpsDictionary, c.gps}}, 0.9, pictures + "/" + c.name));
    // Has no GPS tags; it must give no location at all rather than one at 0, 0.
    ASSERT_TRUE(gfx::ImageProperties::writeJpegFile(*picture, Json::object(), 0.9, pictures + "/nowhere.jpg"));

    for (auto& asset : assetsOf(group("Camera Roll"))) {
        std::string name = asset->defaultRepresentation()->filename();
        auto location = asset->location();
        if (name == "nowhere.jpg") {
            EXPECT_FALSE(location);
            continue;
        }
        // The order of the assets is not assumed; the file name picks the case.
        const Case& c = name == cases[0].name ? cases[0] : cases[1];
        ASSERT_TRUE(location) << name;
        EXPECT_NEAR(location->coordinate.latitude, c.latitude, 1e-6) << name;
        EXPECT_NEAR(location->coordinate.longitude, c.longitude, 1e-6) << name;
        EXPECT_NEAR(location->altitude, c.altitude, 1e-3) << name;
        EXPECT_DOUBLE_EQ(location->horizontalAccuracy, c.accuracy) << name;
        if (*c.time) {
            // timegm reads the fields as UTC, as GPS times are. mktime would shift them by the
            // local time zone.
            std::tm utc{};
            strptime(c.time, "%Y-%m-%d %H:%M:%S", &utc);
            EXPECT_EQ(std::chrono::system_clock::to_time_t(location->timestamp), timegm(&utc)) << name;
        } else {
            // With no GPS date and time the location takes the file's modification time. The file
            // clock may count from another epoch, hence the conversion to the system clock, and
            // whole seconds are compared.
            auto modified = fs::last_write_time(pictures + "/" + name);
            auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::file_clock::to_sys(modified).time_since_epoch());
            EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(location->timestamp.time_since_epoch()),
                seconds);
        }
    }
}

TEST_F(LibraryTest, AWrittenPhotoIsANewFileOfTheCameraRollWithItsMetadata)
{
    Json metadata = {{key::GpsDictionary,
                         {{key::GpsLatitude, 10.5}, {key::GpsLatitudeRef, "N"}, {key::GpsLongitude, 20.25},
                             {key::GpsLongitudeRef, "E"}}},
        {key::TiffDictionary, {{"Make", "Lumarex"}}}};
    auto [url, failure] = write(smallPicture(), metadata);
    ASSERT_TRUE(url) << (failure ? failure->description : "");
    EXPECT_FALSE(failure);
    auto files = filesIn(pictures);
    ASSERT_EQ(files.size(), 1u) << "no temporary file stays behind";
    EXPECT_EQ(files.begin()->front(), 'I');

    // The URL from the write must be usable straight away, and the asset found must give the same
    // URL back.
    auto [asset, missing] = assetFor(*url);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->url(), *url);
    Json written = asset->defaultRepresentation()->metadata();
    EXPECT_EQ(written[key::TiffDictionary]["Make"], "Lumarex");
    auto location = asset->location();
    ASSERT_TRUE(location);
    EXPECT_NEAR(location->coordinate.latitude, 10.5, 1e-6);
    EXPECT_NEAR(location->coordinate.longitude, 20.25, 1e-6);
    auto image = asset->defaultRepresentation()->fullResolutionImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 64);
    EXPECT_EQ(image->height(), 48);

    // The orientation-only form records the orientation and nothing else.
    bool done = false;
    // Written without a dictionary, so the result should have the turn and no location.
    std::optional<Url> second;
    std::make_shared<AssetsLibrary>()->writeImageToSavedPhotosAlbum(smallPicture(), gfx::ImageOrientation::Left,
        [&](std::optional<Url> u, std::optional<Error>) {
            reports.update([&] {
                noteThread();
                second = u;
                done = true;
            });
        });
    ASSERT_TRUE(reports.waitUntil([&] { return done; }));
    ASSERT_TRUE(second);
    // Two writes may fall within the same second, and each still needs a file and URL of its own.
    EXPECT_NE(*second, *url);
    auto turned = assetFor(*second).first;
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->defaultRepresentation()->orientation(), gfx::ImageOrientation::Left);
    EXPECT_FALSE(turned->location());
}

TEST_F(LibraryTest, WritingNeverReplacesAFileThatHasTheNameItWouldTake)
{
    // Every name the next seconds could give is taken already.
    std::time_t now = std::time(nullptr);
    std::set<std::string> taken;
    // Six names, from a second before now to four seconds after it, so that a write finds its name
    // taken even if the clock moves on during the test.
    for (int second = -1; second < 5; ++second) {
        std::time_t when = now + second;
        std::tm local{};
        // Local time, because the names have to equal the ones the library makes.
        localtime_r(&when, &local);
        char name[64];
        std::strftime(name, sizeof name, "IMG_%Y%m%d_%H%M%S.jpg", &local);
        writeText(pictures + "/" + name, "keep me");
        taken.insert(name);
    }
    std::set<std::string> made;
    for (int i = 0; i < 3; ++i) {
        // A null Json is accepted as no metadata.
        auto [url, failure] = write(smallPicture(), Json());
        ASSERT_TRUE(url) << (failure ? failure->description : "");
        made.insert(assetFor(*url).first->defaultRepresentation()->filename());
    }
    EXPECT_EQ(made.size(), 3u);
    for (const std::string& name : taken) {
        EXPECT_FALSE(made.count(name)) << name;
        std::ifstream in(pictures + "/" + name);
        std::string text;
        std::getline(in, text);
        // Checks the content too, since a file that was replaced would keep its name.
        EXPECT_EQ(text, "keep me") << name;
    }
    // The six text files and the three photos, with no temporary file left.
    EXPECT_EQ(filesIn(pictures).size(), taken.size() + 3);
}

TEST_F(LibraryTest, AFullDiskOrAnUnwritableFolderIsAnErrorReportThatLeavesNothing)
{
    REQUIRE_TESTDATA("photos/storm.jpg");
    auto photo = gfx::JpegCodec::decodeFile(testdata_path("photos/storm.jpg"));
    ASSERT_TRUE(photo);
    writeText(pictures + "/existing.jpg", "keep me");

    // Makes writes fail after 4096 bytes, which this photo exceeds when encoded, so the failure
    // comes in the middle of the file.
    AssetsLibrary::failWritesAfterBytesForTesting(4096);
    auto [url, failure] = write(photo, Json());
    // Reset before the fatal checks below can end the test.
    AssetsLibrary::failWritesAfterBytesForTesting(std::nullopt);
    EXPECT_FALSE(url);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, ErrorCode::DiskFull);
    // The partly written file has been removed and the one that was there before remains.
    EXPECT_EQ(filesIn(pictures), std::set<std::string>{"existing.jpg"});

    // A Pictures "folder" that is a file cannot take photos.
    fs::remove_all(pictures);
    writeText(pictures, "in the way");
    auto [none, error] = write(photo, Json());
    EXPECT_FALSE(none);
    // The kind of error is left open here; it matters that the report comes and brings no URL.
    EXPECT_TRUE(error);
}

TEST_F(LibraryTest, AReallyFullDiskIsAnErrorReportThatLeavesNothing)
{
    REQUIRE_TESTDATA("photos/storm.jpg");
    // Lays a 64 KB file system over the Pictures folder, so the write meets the system's own error
    // rather than the simulated one. Mounting needs special rights, hence the skip.
    if (mount("tmpfs", pictures.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no small file system can be mounted here";
    auto photo = gfx::JpegCodec::decodeFile(testdata_path("photos/storm.jpg"));
    auto [url, failure] = write(photo, Json());
    // Listed before the unmount, because afterwards the path shows the folder underneath, which is
    // empty anyway.
    auto left = filesIn(pictures);
    // Done ahead of the fatal check, as a folder that is still a mount point cannot be removed in
    // the cleanup.
    umount(pictures.c_str());
    EXPECT_FALSE(url);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, ErrorCode::DiskFull) << failure->description;
    EXPECT_TRUE(left.empty());
}

TEST_F(LibraryTest, AnAlbumIsMadeOnceAndAnAddedPhotoAppearsInItsFolderWithoutReplacingAnything)
{
    auto [url, failure] = write(smallPicture(), Json());
    ASSERT_TRUE(url);
    auto asset = assetFor(*url).first;
    ASSERT_TRUE(asset);
    std::string name = asset->defaultRepresentation()->filename();

    auto [album, error] = makeAlbum("Lumarex Effects");
    ASSERT_TRUE(album);
    EXPECT_EQ(album->name(), "Lumarex Effects");
    EXPECT_EQ(album->numberOfAssets(), 0);
    EXPECT_TRUE(fs::is_directory(pictures + "/Lumarex Effects"));
    auto [again, noError] = makeAlbum("Lumarex Effects");
    EXPECT_FALSE(again) << "an album of that name exists";
    // An existing album is no error: the caller gets neither an album nor a failure and has to
    // tell this from a refused name.
    EXPECT_FALSE(noError);

    // A different photo of the same name is in the album already.
    writeText(pictures + "/Lumarex Effects/" + name, "another photo");
    ASSERT_TRUE(album->addAsset(asset));
    // The second call has to recognise the same photo under its new name -2 and add nothing, which
    // the count of two files confirms.
    ASSERT_TRUE(album->addAsset(asset)) << "being there already counts";
    auto files = filesIn(pictures + "/Lumarex Effects");
    ASSERT_EQ(files.size(), 2u);
    // The last four characters are ".jpg", so IMG_x.jpg becomes IMG_x-2.jpg.
    std::string added = name.substr(0, name.size() - 4) + "-2.jpg";
    EXPECT_TRUE(files.count(added));
    // equivalent() holds when both paths lead to one file, so within a file system the photo is
    // shared with the album and not copied.
    EXPECT_TRUE(fs::equivalent(pictures + "/" + name, pictures + "/Lumarex Effects/" + added));
    std::ifstream other(pictures + "/Lumarex Effects/" + name);
    std::string text;
    std::getline(other, text);
    EXPECT_EQ(text, "another photo");

    auto listed = group("Lumarex Effects");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->numberOfAssets(), 1) << "the text file is no photo";
    EXPECT_EQ(assetsOf(listed)[0]->defaultRepresentation()->filename(), added);

    // Each name would be no proper album: nothing, the library itself, its parent, a folder inside
    // another, and a hidden folder, which the listing leaves out.
    for (const char* bad : {"", ".", "..", "a/b", ".hidden"}) {
        auto [made, refused] = makeAlbum(bad);
        EXPECT_FALSE(made) << bad;
        ASSERT_TRUE(refused) << bad;
        EXPECT_EQ(refused->code, ErrorCode::InvalidName) << bad;
    }
    // Nothing was created beside the Pictures folder, where a name such as ".." could have led.
    EXPECT_EQ(filesIn(scratch), (std::set<std::string>{"Pictures"}));
}

// Does not use the fixture, because that sets the override and would hide the two later sources.
TEST(PicturesFolder, TheOverrideThenTheUserDirsEntryThenHomePictures)
{
    std::string home = make_temp_folder();
    std::string config = home + "/config";
    fs::create_directories(config);
    const char* saved[] = {"HOME", "XDG_CONFIG_HOME", PicturesFolder::overrideVariable};
    std::vector<std::optional<std::string>> before;
    // Copied into strings, as a pointer from getenv may become invalid once setenv is called. An
    // unset variable is kept apart from an empty one.
    for (const char* name : saved)
        before.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    unsetenv(PicturesFolder::overrideVariable);

    struct Case {
        const char* userDirs;  // contents of user-dirs.dirs, none: no file
        std::string expected;
    } cases[] = {
        {nullptr, home + "/Pictures"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
            home + "/Bilder"},
        {"XDG_PICTURES_DIR=\"/srv/photos/\"\n", "/srv/photos"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", home + "/Pictures"},  // switched off
        {"XDG_PICTURES_DIR=relative\n", home + "/Pictures"},    // not quoted
    };
    for (const Case& c : cases) {
        // Clears what the previous case wrote, so that a case without a file really has none.
        // Removing a missing file is no error.
        fs::remove(config + "/user-dirs.dirs");
        if (c.userDirs)
            std::ofstream(config + "/user-dirs.dirs") << c.userDirs;
        // $HOME is expanded and a trailing slash is dropped, so callers can append "/name" to the
        // result.
        EXPECT_EQ(PicturesFolder::path(), c.expected) << (c.userDirs ? c.userDirs : "no file");
    }
    setenv(PicturesFolder::overrideVariable, (home + "/elsewhere/").c_str(), 1);
    // The override wins over the settings file and loses its trailing slash in the same way.
    EXPECT_EQ(PicturesFolder::path(), home + "/elsewhere");

    // Restores the variables for the tests that follow in this process; those that were unset are
    // removed again rather than set to "".
    for (size_t i = 0; i < std::size(saved); ++i) {
        if (before[i])
            setenv(saved[i], before[i]->c_str(), 1);
        else
            unsetenv(saved[i]);
    }
    remove_temp_folder(home);
}

TEST_F(LibraryTest, AnAlbumOnAnotherFileSystemGetsACopy)
{
    auto [url, failure] = write(smallPicture(), Json());
    ASSERT_TRUE(url);
    auto asset = assetFor(*url).first;
    fs::create_directories(pictures + "/Elsewhere");
    // A file cannot be linked across file systems, so adding a photo here must fall back to
    // copying it.
    if (mount("tmpfs", (pictures + "/Elsewhere").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no second file system can be mounted here";
    auto album = group("Elsewhere");
    // Results are kept in variables from here to the unmount, because a fatal check in between
    // would leave the folder mounted.
    bool added = album && album->addAsset(asset);
    std::string name = asset->defaultRepresentation()->filename();
    // Existence is tested first, since bytesEqual() treats a missing file as empty.
    bool copied = fs::exists(pictures + "/Elsewhere/" + name) &&
        bytesEqual(pictures + "/" + name, pictures + "/Elsewhere/" + name);
    auto left = filesIn(pictures + "/Elsewhere");
    umount((pictures + "/Elsewhere").c_str());
    EXPECT_TRUE(added);
    EXPECT_TRUE(copied);
    EXPECT_EQ(left, std::set<std::string>{name}) << "no temporary file stays behind";
    // By now the unmount has emptied the folder, so the count of 1 comes from the group object,
    // which the added photo must have updated.
    EXPECT_EQ(album->numberOfAssets(), 1);
}
