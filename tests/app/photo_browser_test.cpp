// The in-app photo browser over a temporary Pictures folder: the album list and its order, the
// names cut by characters, the loads that always end, the grid and the hand-over to the editor.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/PhotoBrowserViewController.h"
#include "editor/AdjustmentsViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/photos/AssetURL.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TestHarness.h"
#include "support/reference_picture.h"
#include "support/run_until.h"
#include "support/testdata.h"

using namespace ui;
using app::AlbumLoad;
using app::PhotoBrowserViewController;

namespace fs = std::filesystem;

// Only the sign of the comparison counts here, and both directions of the Camera Roll rule are
// checked, since a sort needs a less than b and b greater than a to agree.
TEST(AlbumOrder, CameraRollFirstThenNamesWithoutRegardToCase)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // An expected 0 means equal, so "beta" and "BETA" compare the same. In the last row "camera
    // roll" gets no special place and sorts after "Beta" by its letters, c after b, which gives 1.
    const Case cases[] = {
        {"Camera Roll", "alpha", -1}, {"alpha", "Camera Roll", 1}, {"Camera Roll", "Aardvark", -1},
        {"alpha", "Beta", -1}, {"Beta", "alpha", 1}, {"beta", "BETA", 0},
        {"camera roll", "Beta", 1},  // only the exact name comes first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        photos::AssetsGroup a(c.a, photos::AssetsGroupAlbum, "", {}), b(c.b, photos::AssetsGroupAlbum, "", {});
        const int got = app::compareInsensitive(a, b);
        // Reduces any positive or negative result to 1 or -1, so the comparison is free to return
        // other magnitudes.
        EXPECT_EQ((got > 0) - (got < 0), c.sign);
    }
}

// The limit applies to the name alone; the dots and the count in brackets come on top. For
// "Christmas Eve!" the first ten characters are "Christmas " with its blank, which is trimmed
// before the dots are added, so no gap shows in front of them.
TEST(AlbumCell, NamesAreCutByCharactersWithTheBlanksAtTheCutTrimmed)
{
    struct Case {
        const char* name;
        long count;
        size_t limit;
        const char* text;
    };
    // The names with multi-byte characters tell counting characters from counting bytes. The
    // umlaut name keeps ten characters, which take 12 bytes; a cut at ten bytes would end after
    // the blank in front of "am". With limit 21, the first long name is cut just before a blank,
    // so nothing needs trimming, while the second has exactly 21 characters and stays whole. An
    // empty name still gets its blank and count.
    const Case cases[] = {
        {"Christmas Eve!", 5, 10, "Christmas... (5)"},  // 14 characters, the tenth a blank
        {"Vacations!", 2, 10, "Vacations! (2)"},        // exactly the limit: whole
        {"Holiday 2024", 3, 10, "Holiday 20... (3)"},
        {"\xC3\x96lm\xC3\xBChle am See", 1, 10, "\xC3\x96lm\xC3\xBChle am... (1)"},  // 2-byte characters
        {"\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAE\xE5\xA4\x8F\xE3\x81\xAE\xE6\x80\x9D\xE3\x81\x84\xE5\x87\xBA\xE3\x82"
         "\xA2\xE3\x83\xAB\xE3\x83\x90\xE3\x83\xA0",
            4, 10,
            "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAE\xE5\xA4\x8F\xE3\x81\xAE\xE6\x80\x9D\xE3\x81\x84\xE5\x87\xBA\xE3\x82"
            "\xA2\xE3\x83\xAB... (4)"},  // 12 three-byte characters
        {"A long album name for trips", 7, 21, "A long album name for... (7)"},
        {"Twenty-one characters", 9, 21, "Twenty-one characters (9)"},
        {"", 1, 10, " (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::albumCellText(c.name, c.count, c.limit), c.text);
    }
}

namespace {

// A Pictures folder of the test photos: two in the Camera Roll, albums "Beta" (one), "alpha"
// (two) and "Empty" (none).
struct Browser : ::testing::Test {
    // Root of what a test writes: the pictures, the cache and the stored defaults lie below it, so
    // removing this one folder cleans up after the test.
    std::string scratch;
    std::string pictures;
    std::unique_ptr<TestHarness> h;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<PhotoBrowserViewController> screen;

    // Runs before a harness or screen exists, so the library, the cache and the defaults already
    // point into the scratch folder when open() creates the screen. A test that wants another
    // Pictures folder has to change the variable before it calls open().
    void SetUp() override
    {
        scratch = make_temp_folder();
        pictures = scratch + "/Pictures";
        // Creates Pictures as well as the album. The album stays without photos in these tests, so
        // it must not turn up in the list.
        fs::create_directories(pictures + "/Empty");
        setenv("LUMAREX_PICTURES_DIR", pictures.c_str(), 1);
        setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
        foundation::Bundle::main().setResourceFolder(LUMAREX_SOURCE_DIR "/resources");
        foundation::UserDefaults::setStandardFolder(scratch);
    }
    // The harness, the screen and the navigation stack are released before the folder is deleted,
    // so the objects under test go before the files they read.
    void TearDown() override
    {
        h.reset();
        screen.reset();
        nav.reset();
        unsetenv("LUMAREX_PICTURES_DIR");
        remove_temp_folder(scratch);
    }
    // An empty album name puts the photo straight into Pictures, which is what the Camera Roll
    // shows. The folder may exist already, but the file may not: copy_file without options throws
    // when the target is there, so names must differ within an album.
    void addPhoto(const std::string& testPhoto, const std::string& album, const std::string& name)
    {
        const std::string folder = album.empty() ? pictures : pictures + "/" + album;
        fs::create_directories(folder);
        fs::copy_file(testdata_path("photos/" + testPhoto), folder + "/" + name);
    }
    // The tests rely on these numbers: list row 0 is the Camera Roll with 2 photos, row 1 "alpha"
    // with 2 and row 2 "Beta" with 1.
    void addTestPhotos()
    {
        addPhoto("dune.jpg", "", "dune.jpg");
        addPhoto("storm.jpg", "", "storm.jpg");
        addPhoto("forest-path.jpg", "Beta", "forest-path.jpg");
        addPhoto("fallen-leaf.jpg", "alpha", "fallen-leaf.jpg");
        addPhoto("colorful-cups.jpg", "alpha", "colorful-cups.jpg");
    }
    // The library reports from its own threads.
    bool runUntil(const std::function<bool()>& done) { return ::runUntil(*h, done); }
    // Puts the screen on top of a plain root controller, as if it had been opened from another
    // screen. The albums may still be on their way when this returns, so tests that need them wait
    // with runUntil.
    void open(UserInterfaceIdiom idiom, DeviceOrientation orientation = DeviceOrientation::LandscapeLeft)
    {
        h = std::make_unique<TestHarness>(idiom);
        // The device is turned before there is a root controller, so the screens are laid out in
        // the final orientation from the start.
        if (orientation != DeviceOrientation::Portrait)
            h->turnDevice(orientation);
        auto root = ViewController::create();
        nav = NavigationController::create(root);
        // Hidden on purpose, so that a visible bar later on shows that the browser screen itself
        // brought it back.
        nav->setNavigationBarHidden(true, false);
        h->setRootViewController(nav);
        h->runUntilIdle();
        screen = PhotoBrowserViewController::create();
        nav->pushViewController(screen, false);
        h->runUntilIdle();
    }
    // Can be polled while the list is still loading: without a table the result is empty, and rows
    // that give no cell are left out. A wait for three texts therefore also waits for their cells.
    std::vector<std::string> albumTexts()
    {
        std::vector<std::string> texts;
        auto table = screen->albumListView.lock();
        for (long row = 0; table && row < table->numberOfRowsInSection(0); ++row)
            if (auto cell = table->cellForRowAtIndexPath({0, row}))
                texts.push_back(cell->textLabel()->text());
        return texts;
    }
    // The ASSERTs end this helper but not the calling test, which goes on after a failed tap.
    // Callers read the grid straight afterwards, so the album's load has to be through once the
    // harness is idle.
    void tapAlbum(long row)
    {
        auto table = screen->albumListView.lock();
        ASSERT_TRUE(table);
        auto cell = table->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(cell);
        h->tap(*cell);
        h->runUntilIdle();
    }
    // Needs open() first, because the screen and its browser are used without a check.
    long gridCount() { return screen->browser->grid()->count(); }
};

}  // namespace

TEST_F(Browser, ListsTheAlbumsWithPhotosCameraRollFirstAndOpensOnIt)
{
    REQUIRE_TESTDATA("photos/dune.jpg");
    addTestPhotos();
    open(UserInterfaceIdiom::Pad);
    EXPECT_EQ(screen->title(), "Photo Gallery");
    EXPECT_FALSE(nav->isNavigationBarHidden());
    // Three and not four: the folder without photos is left out of the list.
    ASSERT_TRUE(runUntil([&] { return albumTexts().size() == 3; }));
    EXPECT_EQ(albumTexts(), (std::vector<std::string>{"Camera Roll (2)", "alpha (2)", "Beta (1)"}));
    EXPECT_EQ(screen->numberOfPhotosInAlbum, 2u);
    EXPECT_TRUE(screen->isBrowserAttached());
    EXPECT_EQ(gridCount(), 2);
    // Having the right count is not enough; both cells must also have received their decoded
    // thumbnails.
    for (long i = 0; i < 2; ++i)
        EXPECT_TRUE(screen->browser->grid()->thumbnail(i)) << i;
    // The grid takes the room beside the list and its dividing line.
    auto table = screen->albumListView.lock();
    // The 1 added to the table's right edge is the width of the dividing line.
    EXPECT_EQ(screen->browser->view()->frame().minX(), table->frame().maxX() + 1);
    EXPECT_EQ(screen->browser->view()->frame().maxX(), screen->view()->bounds().maxX());

    // Going from two photos to one and back to two shows that a new album replaces the grid's
    // contents and does not add to them.
    tapAlbum(2);
    EXPECT_EQ(gridCount(), 1);
    tapAlbum(1);
    EXPECT_EQ(gridCount(), 2);
    // The browser's lists end at their count.
    EXPECT_TRUE(screen->photoAtIndex(*screen->browser, 1));
    // "alpha" is shown now, so 0 and 1 are the valid indices. An index equal to the count gives
    // null for the full photo and for the thumbnail alike.
    EXPECT_FALSE(screen->photoAtIndex(*screen->browser, 2));
    EXPECT_FALSE(screen->thumbPhotoAtIndex(*screen->browser, 2));
}

// A tapped thumbnail opens the library's full-screen image in a new editor (a 2560 x 1600 photo
// fitted into 2048 x 1536: 2048 x 1280), the grid goes, and it comes back with the next album.
TEST_F(Browser, ATappedThumbnailOpensItsFullScreenImageInANewEditor)
{
    REQUIRE_TESTDATA("photos/dune.jpg");
    addTestPhotos();
    open(UserInterfaceIdiom::Pad);
    ASSERT_TRUE(runUntil([&] { return albumTexts().size() == 3; }));
    tapAlbum(2);  // "Beta": forest-path.jpg
    ASSERT_EQ(gridCount(), 1);
    auto grid = screen->browser->grid();
    h->tap(TestHarness::pointIn(*grid, grid->cellRect(0).center()));
    EXPECT_TRUE(screen->isBrowserAttached()) << "the tap leaves the grid in place";
    // The full-screen image arrives after the tap has been handled, so the test waits for the
    // editor to reach the top of the stack. The size checked below follows from the smaller of the
    // two factors: 2048 / 2560 = 0.8 against 1536 / 1600 = 0.96, and 1600 * 0.8 = 1280.
    ASSERT_TRUE(
        runUntil([&] { return bool(std::dynamic_pointer_cast<AdjustmentsViewController>(nav->topViewController())); }));
    auto editor = std::dynamic_pointer_cast<AdjustmentsViewController>(nav->topViewController());
    auto document = screen->imageDocument;
    ASSERT_TRUE(document);
    // The editor works on the very document the screen holds, not on a copy.
    EXPECT_EQ(editor->imageDocument, document);
    EXPECT_EQ(document->width, 2048);
    EXPECT_EQ(document->height, 1280);
    EXPECT_FALSE(document->takenWithCamera);
    ASSERT_TRUE(document->imageURL);
    auto url = foundation::Url::parse(*document->imageURL);
    ASSERT_TRUE(url);
    // The document's URL leads back to the file's path relative to Pictures, which shows that the
    // original photo can be found again from it.
    EXPECT_EQ(photos::relativePathForAssetURL(*url), std::optional<std::string>("Beta/forest-path.jpg"));
    EXPECT_FALSE(screen->isBrowserAttached());
    // With the hand-over, the screen lets go of its photo lists and of the load, so no album is
    // held while the editor is open.
    EXPECT_TRUE(screen->photos.empty());
    EXPECT_TRUE(screen->thumbs.empty());
    EXPECT_FALSE(screen->currentLoad);

    nav->popViewControllerAnimated(false);
    h->runUntilIdle();
    // Back from the editor the album list is still filled, but the grid stays away until an album
    // is tapped.
    EXPECT_EQ(albumTexts().size(), 3u);
    EXPECT_FALSE(screen->isBrowserAttached());
    tapAlbum(0);
    EXPECT_TRUE(screen->isBrowserAttached());
    EXPECT_EQ(gridCount(), 2);
}

// Photos that cannot be decoded still arrive (as grey cells), and an album whose photos went away
// after it was listed loads to its (empty) end without waiting out the time-out.
TEST_F(Browser, AlbumsOfUnreadableOrVanishedPhotosLoadToTheirEnd)
{
    fs::create_directories(pictures + "/Broken");
    // The names end in .jpg, so the library lists the files, but the text inside gives the decoder
    // nothing to show.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        std::ofstream(pictures + "/Broken/" + name) << "\xFF\xD8\xFF\xE0 not really a photo";
    fs::create_directories(pictures + "/Gone");
    for (const char* name : {"x.jpg", "y.jpg"})
        std::ofstream(pictures + "/Gone/" + name) << "\xFF\xD8\xFF\xE0 not really a photo";
    // Capturing starts before open(), so lines from the very first load are seen too.
    foundation::SystemLog::Capture log;
    open(UserInterfaceIdiom::Phone, DeviceOrientation::Portrait);
    ASSERT_TRUE(runUntil([&] { return albumTexts().size() == 2; }));
    EXPECT_EQ(albumTexts(), (std::vector<std::string>{"Broken (3)", "Gone (2)"}));
    EXPECT_EQ(gridCount(), 0);  // an empty Camera Roll

    tapAlbum(0);
    EXPECT_EQ(gridCount(), 3);
    // The cell counts although it has no picture: a failed thumbnail must not hold up the end of
    // the load.
    EXPECT_FALSE(screen->browser->grid()->thumbnail(0));

    // Deleted only after the list has counted its two photos, so the screen expects two and gets
    // none. The load still has to end, and the loop below makes sure it did not do so through the
    // time-out.
    fs::remove_all(pictures + "/Gone");
    tapAlbum(1);
    EXPECT_EQ(gridCount(), 0);
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("did not finish loading"), std::string::npos) << line;
}

// A library that cannot be read at all ends the first load at once, with a log line.
TEST_F(Browser, AnUnreadableLibraryEndsTheLoad)
{
    const std::string notAFolder = scratch + "/not-a-folder";
    std::ofstream(notAFolder) << "a file where the Pictures folder should be";
    // Overrides the folder from SetUp, which is possible because nothing has read it before
    // open().
    setenv("LUMAREX_PICTURES_DIR", notAFolder.c_str(), 1);
    foundation::SystemLog::Capture log;
    open(UserInterfaceIdiom::Pad);
    // There is no runUntil here: the failed load must be over by the time open() returns, and the
    // empty grid is attached all the same.
    EXPECT_TRUE(screen->isBrowserAttached());
    EXPECT_EQ(gridCount(), 0);
    EXPECT_TRUE(albumTexts().empty());
    bool said = false;
    for (const auto& line : log.lines()) {
        said = said || line.starts_with("The Camera Roll cannot be loaded");
        EXPECT_EQ(line.find("did not finish loading"), std::string::npos) << line;
    }
    EXPECT_TRUE(said);
}

// The browser component: the current photo is clamped to the photos there are and reported.
TEST_F(Browser, TheCurrentPhotoIsClampedAndReported)
{
    // A delegate whose count can be changed between calls and which writes down the reported
    // indices. It returns no photos, as only the index matters here.
    struct Photos : PhotoBrowserDelegate {
        unsigned long count = 3;
        std::vector<unsigned long> reported;
        unsigned long numberOfPhotosInPhotoBrowser(PhotoBrowser&) override { return count; }
        std::shared_ptr<BrowserPhoto> photoAtIndex(PhotoBrowser&, unsigned long) override { return nullptr; }
        std::shared_ptr<BrowserPhoto> thumbPhotoAtIndex(PhotoBrowser&, unsigned long) override { return nullptr; }
        void didDisplayPhotoAtIndex(PhotoBrowser&, unsigned long index) override { reported.push_back(index); }
    };
    auto delegate = std::make_shared<Photos>();
    auto browser = PhotoBrowser::create(delegate);
    // With three photos, 1 is kept and 7 becomes 2, the last index. Without photos 4 becomes 0;
    // the count is unsigned, so taking one from it would otherwise wrap round to a huge index.
    browser->setCurrentPhotoIndex(1);
    browser->setCurrentPhotoIndex(7);
    delegate->count = 0;
    browser->setCurrentPhotoIndex(4);
    EXPECT_EQ(delegate->reported, (std::vector<unsigned long>{1, 2, 0}));
    EXPECT_EQ(browser->currentIndex(), 0u);
}

// Photos arrive in any order, so the Camera Roll of the pictures holds one photo three times.
TEST_F(Browser, Pictures)
{
    REQUIRE_TESTDATA("photos/dune.jpg");
    // Three copies of one photo look the same in whatever order they arrive, so the snapshots stay
    // stable. The other two albums hold a single photo each.
    for (const char* name : {"dune-1.jpg", "dune-2.jpg", "dune-3.jpg"})
        addPhoto("dune.jpg", "", name);
    addPhoto("forest-path.jpg", "Beta", "forest-path.jpg");
    addPhoto("fallen-leaf.jpg", "alpha", "fallen-leaf.jpg");
    struct Case {
        UserInterfaceIdiom idiom;
        DeviceOrientation orientation;
        const char* name;
    };
    for (const Case& c : {Case{UserInterfaceIdiom::Pad, DeviceOrientation::LandscapeLeft, "browser_tablet_landscape"},
             Case{UserInterfaceIdiom::Pad, DeviceOrientation::Portrait, "browser_tablet_portrait"},
             Case{UserInterfaceIdiom::Phone, DeviceOrientation::Portrait, "browser_phone_portrait"},
             Case{UserInterfaceIdiom::Phone, DeviceOrientation::LandscapeLeft, "browser_phone_landscape"}}) {
        SCOPED_TRACE(c.name);
        open(c.idiom, c.orientation);
        // The picture is taken only once the list is complete; before that it would depend on how
        // fast the library answers.
        ASSERT_TRUE(runUntil([&] { return albumTexts().size() == 3; }));
        expectMatchesReference(h->snapshotScreen(), std::string(c.name) + ".png");
        // open() builds the new harness before it would drop the old one, so the old one is
        // released here to keep two from existing at once.
        h.reset();
    }
}
