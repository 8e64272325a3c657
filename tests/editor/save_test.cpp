// Saving from the editor: the offered sizes on both forms, the background save into the album with
// its metadata, the failures that end it with an alert, and the share render.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <future>

#include "editor/full_resolution_fetch.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/photos/Asset.h"
#include "platform/photos/PhotoMetadata.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "editor/crop_geometry.h"
#include "render_reference.h"
#include "save_support.h"
#include "sharing/ShareAndSaveDetailViewController.h"
#include "sharing/ShareAndSaveViewController.h"
#include "sharing/output_sizes.h"

using namespace savetest;
using ui::UserInterfaceIdiom;
namespace key = gfx::imageProperty;

namespace {

// Folder name the saves are expected to file under. The tests read it through photosIn, and two
// failure cases plant a file or a link of this name to block the album, so it must match the name
// the save uses, letter case included.
constexpr const char* kAlbum = "Lumarex Effects";

// A turn right as the rotate thumbnail makes it.
void turnRight(AdjustmentsViewController& editor)
{
    // The button is never shown. Its tag is all that is set on it, so the tag alone tells the
    // handler which turn is meant.
    auto turn = ui::Button::create();
    turn->setTag(kTurnRight);
    editor.rotatePresetClicked(*turn);
}

// Rows count from 0 within section 0, so row 1 is the second size on offer.
std::shared_ptr<ui::TableViewCell> rowOf(ui::TableView& table, long row)
{
    return table.cellForRowAtIndexPath(ui::IndexPath{0, row});
}

using Save = SaveFixture;

// The first tap opens the list in a popover. The second must clear both the popover and the list
// controller and start no save, hence the checks for no overlay and an empty Camera Roll.
TEST_F(Save, TheTabletListOffersTheTurnedSizesAndASecondTapClosesIt)
{
    open(UserInterfaceIdiom::Pad, patternPhoto(1632, 1224));
    turnRight(*editor);
    h->tap(*editor->saveButton.lock());
    h->runUntilIdle();
    ASSERT_TRUE(editor->outputSizePopoverController);
    EXPECT_TRUE(editor->outputSizePopoverController->isPopoverVisible());
    auto list = std::dynamic_pointer_cast<OutputSizeTableViewController>(editor->outputSizeController);
    ASSERT_TRUE(list);
    // The turn swaps the sides: the photo opened as 1632 x 1224 is offered as 1224 x 1632.
    EXPECT_EQ(list->inputResolution, (gfx::Size{1224, 1632}));
    EXPECT_EQ(list->preferredContentSize(), (ui::Size{320, 235}));
    // 1224 x 0.75 = 918, then 688.5 and 516.375: four rows.
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 4);
    // 1224 x 1632 is 1,997,568 pixels, shown as 2.0 megapixels.
    EXPECT_EQ(rowOf(*list->tableView(), 0)->textLabel()->text(), "1224 x 1632   (2.0 megapixels)");
    // After three steps of 0.75 the sides are 516.375 and 688.5. The label cuts both down, so the
    // half does not round up to 689; the product, 355,008, shows as 0.4.
    EXPECT_EQ(rowOf(*list->tableView(), 3)->textLabel()->text(), "516 x 688   (0.4 megapixels)");

    h->tap(*editor->saveButton.lock());
    h->runUntilIdle();
    EXPECT_FALSE(editor->outputSizePopoverController);
    EXPECT_FALSE(editor->outputSizeController);
    EXPECT_FALSE(ui::ProgressOverlay::overlayForView(*editor->view()));
    EXPECT_TRUE(photosIn().empty());
}

TEST_F(Save, ASquareCropOffersSquareSizes)
{
    // 1633 wide: the square's width, rounded up from its fraction, would come out one more than its
    // height.
    open(UserInterfaceIdiom::Pad, patternPhoto(1633, 1224));
    // Tag 0 picks the square shape. The crop takes effect with applyCrop, which is why isCropped
    // is checked after that call.
    auto square = ui::Button::create();
    square->setTag(0);
    editor->cropPresetClicked(*square);
    editor->applyCrop(true);
    ASSERT_TRUE(editor->isCropped);
    h->tap(*editor->saveButton.lock());
    h->runUntilIdle();
    auto list = std::dynamic_pointer_cast<OutputSizeTableViewController>(editor->outputSizeController);
    ASSERT_TRUE(list);
    // The square's first rectangle spans the photo's height: 1224 on a side.
    EXPECT_EQ(list->inputResolution, (gfx::Size{1224, 1224}));
    // Halves and other fractions appear as the sizes shrink, so each size is turned into whole
    // pixels here: the two sides must round alike all the way down the list.
    for (const gfx::Size& size : list->outputSizes)
        EXPECT_EQ(outputPixels(size).width, outputPixels(size).height);
}

// On the phone the save button pushes a screen instead of a popover, and "Save Photo" there pushes
// the size list. Picking a size must both start the save and bring the editor back on top.
TEST_F(Save, OnAPhoneTheSizeListIsReachedThroughShareAndSaveAndTheEditorShowsTheSave)
{
    open(UserInterfaceIdiom::Phone, patternPhoto(1632, 1224));
    h->tap(*editor->saveButton.lock());
    h->runUntilIdle();
    auto screen = std::dynamic_pointer_cast<sharing::ShareAndSaveViewController>(nav->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "Share / Save");
    EXPECT_EQ(screen->inputResolution, (gfx::Size{1632, 1224}));

    h->tap(*h->findView("Save Photo"));
    h->runUntilIdle();
    auto list = std::dynamic_pointer_cast<sharing::ShareAndSaveDetailViewController>(nav->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "Save Photo");
    auto table = list->tableView.lock();
    ASSERT_EQ(table->numberOfRowsInSection(0), long(outputSizeList({1632, 1224}).size()));
    EXPECT_TRUE(list->backButton.lock()->isHidden());

    // The expected pixels come from the same helpers that fill the list, so the saved file is held
    // to the size the tapped row stands for.
    const OutputPixels second = outputPixels(outputSizeList({1632, 1224})[1]);
    h->tap(*rowOf(*table, 1));
    // The overlay is up at once, over the editor, which is on top again once the lists have gone.
    auto overlay = ui::ProgressOverlay::overlayForView(*editor->view());
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->labelText(), "Saving your photo\u2026");
    // The main loop has not run since the tap. The overlay had to be there already, while the
    // return to the editor may take until the loop is idle.
    h->runUntilIdle();
    EXPECT_EQ(nav->topViewController(), editor);
    waitForSaveToEnd();

    // A photo from the picker: saved into the Camera Roll and the album, without metadata.
    const std::vector<std::string> saved = photosIn();
    ASSERT_EQ(saved.size(), 1u);
    // The two folders must list the same file name, so the album entry is the new photo and not
    // some other file.
    EXPECT_EQ(photosIn(kAlbum), saved);
    auto properties = gfx::ImageProperties::readFile(pictures + "/" + saved[0]);
    ASSERT_TRUE(properties);
    EXPECT_EQ((*properties)[key::PixelWidth], second.width);
    EXPECT_EQ((*properties)[key::PixelHeight], second.height);
    EXPECT_FALSE(properties->contains(key::GpsDictionary));
    // An Exif record as such is allowed. What must be missing is the aperture, which could come
    // only from a source photo's metadata, and a picked photo has no library URL to read that
    // from.
    EXPECT_FALSE(properties->contains(key::ExifDictionary) && (*properties)[key::ExifDictionary].contains("FNumber"));
    EXPECT_FALSE(shownAlert());
}

// Two saves are made from the same settings, the second with a slider moved while it is under way.
// Equal pixels at the end show that a save works from the settings it began with.
TEST_F(Save, TheEditorsFlagsStayAsTheyWereAndASliderMovedMeanwhileDoesNotReachTheSave)
{
    // On a tablet a photo without a byte-order flag is rendered through the one-byte offset.
    const gfx::BitmapInfo alphaFirst = gfx::makeBitmapInfo(gfx::AlphaInfo::NoneSkipFirst, gfx::ByteOrderDefault);
    open(UserInterfaceIdiom::Pad, patternPhoto(400, 300, alphaFirst));
    ASSERT_TRUE(editor->shouldOffsetData);
    // Set before both saves, so it belongs in both files. Brightness is set after the second save
    // has begun and must show in neither.
    editor->adjustments["Temperature"] = 40;

    editor->saveImageWithOutputWidth(400, 300);
    waitForSaveToEnd();
    editor->saveImageWithOutputWidth(400, 300);
    // Nothing waits between the start of the save and this change, so a save that read the live
    // adjustments later on could pick it up.
    editor->adjustments["Brightness"] = 80;
    waitForSaveToEnd();
    EXPECT_TRUE(editor->shouldOffsetData);
    EXPECT_FALSE(editor->flipTemperature);

    std::promise<std::shared_ptr<gfx::Image>> shared;
    editor->sharePhotosWithSharePhotosBlock([&shared](std::shared_ptr<gfx::Image> image) { shared.set_value(image); });
    // Blocks the test thread without running the main loop. The share block therefore has to be
    // called without the loop's help, or this line would hang.
    auto image = shared.get_future().get();
    EXPECT_TRUE(editor->shouldOffsetData);
    EXPECT_FALSE(editor->flipTemperature);
    ASSERT_TRUE(image);

    const std::vector<std::string> saved = photosIn();
    ASSERT_EQ(saved.size(), 2u);
    auto first = gfx::JpegCodec::decodeFile(pictures + "/" + saved[0]);
    auto second = gfx::JpegCodec::decodeFile(pictures + "/" + saved[1]);
    ASSERT_TRUE(first && second);
    // The order of the two names does not matter, since the files are compared with each other.
    // The match is exact because equal pixels encoded in the same way decode to equal pixels.
    EXPECT_EQ(first->copyPixels(), second->copyPixels());
}

TEST_F(Save, TheShareRenderFitsIntoItsBoxWithoutEnlarging)
{
    struct Case {
        int width, height;
        int sharedWidth, sharedHeight;
    };
    // The expected sizes fit a box of 1440 x 1080 with one scale for both sides. 4000 x 3000 takes
    // 0.36 and gives 1440 x 1080; 3000 x 4000 is bound by its height, takes 0.27 and gives 810 x
    // 1080. 1000 x 800 already fits and keeps its size.
    for (const Case& c : {Case{1000, 800, 1000, 800}, Case{4000, 3000, 1440, 1080}, Case{3000, 4000, 810, 1080}}) {
        open(UserInterfaceIdiom::Phone, patternPhoto(c.width, c.height));
        std::promise<std::shared_ptr<gfx::Image>> shared;
        // The block holds a reference to the local promise, so the wait below must stay inside the
        // loop body, before the promise goes out of scope.
        editor->sharePhotosWithSharePhotosBlock(
            [&shared](std::shared_ptr<gfx::Image> image) { shared.set_value(image); });
        auto image = shared.get_future().get();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), c.sharedWidth) << c.width;
        EXPECT_EQ(image->height(), c.sharedHeight) << c.width;
    }
}

// A library photo stored sideways (EXIF orientation 6), from a camera that recorded where it was.
struct LibraryPhoto {
    std::string url;
    // The upright picture as read back from the library file, used both as the editor's input and
    // as the colours a save is compared with.
    std::shared_ptr<const gfx::Image> shown;
};

// Without a value the GPS key is left out altogether, which is a different case from a GPS record
// that holds no position.
foundation::Json cameraMetadata(std::optional<foundation::Json> gps)
{
    foundation::Json metadata = {{key::TiffDictionary, {{"Make", "Lumarex Test Camera"}}},
        {key::ExifDictionary, {{"FNumber", 2.8}}}};
    if (gps)
        metadata[key::GpsDictionary] = *gps;
    return metadata;
}

// Puts one sideways photo into the library and later finds the save made from it. Both helpers
// rely on the source being named IMG_0001.jpg: savedProperties drops that name and expects exactly
// one other file.
struct Geotagging : SaveFixture {
    LibraryPhoto addSideways(const foundation::Json& metadata)
    {
        // Stored 120 x 80, shown 80 x 120.
        auto stored = patternPhoto(120, 80)->withOrientation(gfx::orientationFromExif(6));
        const std::string url = addLibraryPhoto(*stored, metadata, "IMG_0001.jpg");
        // Read back from the file just written, so the picture has been through the JPEG encoding
        // and its orientation like any library photo.
        photos::Asset asset({pictures, "IMG_0001.jpg", photos::PhotoType::Jpeg, {}});
        return {url, asset.defaultRepresentation()->fullScreenImage()};
    }
    foundation::Json savedProperties()
    {
        std::vector<std::string> saved = photosIn();
        saved.erase(std::remove(saved.begin(), saved.end(), "IMG_0001.jpg"), saved.end());
        EXPECT_EQ(saved.size(), 1u);
        EXPECT_EQ(photosIn(kAlbum), saved);
        // The expectations above record a failure but do not stop the function, so this guards
        // saved[0]. The caller's is_object check is there to catch the empty result.
        if (saved.size() != 1)
            return {};
        return gfx::ImageProperties::readFile(pictures + "/" + saved[0]).value_or(foundation::Json{});
    }
};

TEST_F(Geotagging, TheSettingRebuildsOrRemovesTheGpsRecordAndTheRestOfTheMetadataStays)
{
    // The references carry the signs: 10.5 with S is expected back as -10.5, 20.25 with W as
    // -20.25, and altitude reference 0 keeps 12 positive. The map datum is a marker: a rebuilt
    // record does not carry it, so finding it means the source's record was kept.
    const foundation::Json gpsAbove = {{key::GpsLatitude, 10.5}, {key::GpsLatitudeRef, "S"}, {key::GpsLongitude, 20.25},
        {key::GpsLongitudeRef, "W"}, {key::GpsAltitude, 12}, {key::GpsAltitudeRef, 0}, {"MapDatum", "WGS-84"}};
    foundation::Json gpsBelow = gpsAbove;
    // Reference 1 means below sea level, so the same 12 is expected back as -12.
    gpsBelow[key::GpsAltitudeRef] = 1;
    struct Case {
        const char* what;
        std::optional<foundation::Json> gps;
        bool useGeotagging;
        // Expected: a GPS record, and from it latitude, longitude and altitude; whether the
        // source's own record (its map datum) survives.
        bool hasGps;
        // Compared only when the saved file yields a location; the zeros in the other rows are not
        // checked.
        double latitude, longitude, altitude;
        bool sourceRecord;
    };
    const Case cases[] = {
        {"geotagging on", gpsAbove, true, true, -10.5, -20.25, 12, false},
        {"below sea level", gpsBelow, true, true, -10.5, -20.25, -12, false},
        {"geotagging off", gpsAbove, false, false, 0, 0, 0, false},
        {"no location", std::nullopt, true, false, 0, 0, 0, false},
        // A record without latitude and longitude is no location: it is kept as it came.
        {"no location, a record all the same", foundation::Json{{"MapDatum", "WGS-84"}}, false, true, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        // Must follow startAfresh, whose SetUp switches geotagging on again and would overwrite
        // the case's choice.
        foundation::UserDefaults::standard().setBoolean("UseGeotagging", c.useGeotagging);
        const LibraryPhoto photo = addSideways(cameraMetadata(c.gps));
        // The file is stored 120 wide, so a width of 80 shows that the orientation was applied
        // before the editor gets the picture.
        ASSERT_EQ(photo.shown->width(), 80);
        open(UserInterfaceIdiom::Phone, photo.shown, photo.url);
        editor->saveImageWithOutputWidth(80, 120);
        waitForSaveToEnd();
        ASSERT_FALSE(shownAlert());

        const foundation::Json saved = savedProperties();
        ASSERT_TRUE(saved.is_object());
        EXPECT_EQ(saved[key::PixelWidth], 80);
        EXPECT_EQ(saved[key::PixelHeight], 120);
        // The saved pixels are already upright. A missing orientation and a 1 both pass; the
        // source's 6 carried over would make viewers turn the photo a second time.
        EXPECT_EQ(saved.value(key::Orientation, 1), 1);
        EXPECT_EQ(saved[key::TiffDictionary]["Make"], "Lumarex Test Camera");
        EXPECT_EQ(saved.contains(key::GpsDictionary), c.hasGps);
        if (c.hasGps) {
            EXPECT_EQ(saved[key::GpsDictionary].contains("MapDatum"), c.sourceRecord);
        }
        const auto location = photos::locationIn(saved, {});
        // A kept source record counts as a GPS record but gives no location, because it has no
        // latitude or longitude. Only the rebuilt records do.
        EXPECT_EQ(location.has_value(), c.hasGps && !c.sourceRecord);
        if (location) {
            // The tolerance allows for EXIF storing coordinates as fractions, which need not give
            // back the exact decimal.
            EXPECT_NEAR(location->coordinate.latitude, c.latitude, 1e-4);
            EXPECT_NEAR(location->coordinate.longitude, c.longitude, 1e-4);
            EXPECT_NEAR(location->altitude, c.altitude, 1e-4);
        }
    }
}

TEST_F(Geotagging, TheSavedPixelsAreUprightAsThePreviewShowsThem)
{
    const LibraryPhoto photo = addSideways(cameraMetadata(std::nullopt));
    // Look 0 instead of the default 1: the result is compared with the unedited picture, so the
    // starting effect must leave the colours alone.
    open(UserInterfaceIdiom::Phone, photo.shown, photo.url, 0);
    editor->saveImageWithOutputWidth(80, 120);
    waitForSaveToEnd();
    std::vector<std::string> saved = photosIn();
    saved.erase(std::remove(saved.begin(), saved.end(), "IMG_0001.jpg"), saved.end());
    ASSERT_EQ(saved.size(), 1u);
    auto decoded = gfx::JpegCodec::decodeFile(pictures + "/" + saved[0]);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width(), 80);
    // Corner to corner, the saved photo holds the colours the upright picture shows.
    for (auto [x, y] : {std::pair{2, 2}, std::pair{77, 2}, std::pair{2, 117}, std::pair{77, 117}}) {
        // Rows are found through bytesPerRow because the two images may pad them differently. The
        // pattern's first two channels rise along x and y, so the four corners differ and a wrong
        // turn or mirroring shows.
        const uint8_t* want = photo.shown->pixels() + size_t(y) * photo.shown->bytesPerRow() + size_t(x) * 4;
        const uint8_t* got = decoded->pixels() + size_t(y) * decoded->bytesPerRow() + size_t(x) * 4;
        // The fourth byte holds no colour and is skipped. The margin of 6 covers the loss from one
        // more JPEG encoding.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], want[k], 6) << x << ", " << y;
    }
}

// A library whose album steps fail on purpose.
class FailingAlbum : public CustomPhotoAlbum {
public:
    // Names the one step that fails; the other goes through to the real album code, so a case
    // tests a single failure.
    enum class Step { Listing, LookUp };
    explicit FailingAlbum(Step step) : step_(step) {}

protected:
    // On failure the results block is never called, just the failure block, and that before this
    // method returns.
    void enumerateAlbums(GroupsEnumerationResultsBlock block, AccessFailureBlock failure) override
    {
        if (step_ != Step::Listing)
            return CustomPhotoAlbum::enumerateAlbums(std::move(block), std::move(failure));
        failure({photos::ErrorCode::AccessDenied, "the albums cannot be listed"});
    }
    // Reached after the photo has been written, which is why the case that uses it expects a file
    // in the Camera Roll.
    void lookUpAsset(const foundation::Url& url, AssetForURLResultBlock result, AccessFailureBlock failure) override
    {
        if (step_ != Step::LookUp)
            return CustomPhotoAlbum::lookUpAsset(url, std::move(result), std::move(failure));
        failure({photos::ErrorCode::AssetNotFound, "the new photo is not there"});
    }

private:
    Step step_;
};

TEST_F(Save, EachFailureEndsTheSaveWithAnAlertThatSaysWhy)
{
    struct Case {
        const char* what;
        // Runs once an editor is open, so a case can change that editor. Filling in url asks for a
        // second open, this time over a library photo.
        std::function<void(Save&, std::string& url)> arrange;
        const char* reason;
        // Whether the photo reached the Camera Roll before the failure.
        bool written;
    };
    // The first two cases fail before anything is stored. The others fail at the album, after the
    // photo has reached the Camera Roll, and it stays there although the alert reports a failure.
    const Case cases[] = {
        {"the photo has left the library",
            [](Save& t, std::string& url) {
                // The photo is written first to obtain a well-formed URL, then removed, so the URL
                // names a file that no longer exists.
                url = t.addLibraryPhoto(*patternPhoto(64, 48), cameraMetadata(std::nullopt), "gone.jpg");
                fs::remove(t.pictures + "/gone.jpg");
            },
            "The photo is no longer in the library.", false},
        {"the disk is full", [](Save&, std::string&) { photos::AssetsLibrary::failWritesAfterBytesForTesting(0); },
            "There is not enough room on the disk.", false},
        {"a file has the album's name",
            [](Save& t, std::string&) { std::ofstream(t.pictures + "/" + kAlbum) << "not an album"; },
            "The album cannot be made.", true},
        {"the album's name leads out of the library",
            [](Save& t, std::string&) {
                fs::create_directories(t.scratch + "/elsewhere");
                // The link's target exists and could be written to, so refusing it has to come
                // from the check on where the name leads. photosIn follows the link, so the
                // empty-album check also shows that nothing landed outside.
                fs::create_directory_symlink(t.scratch + "/elsewhere", t.pictures + "/" + kAlbum);
            },
            "The album cannot be made.", true},
        {"the albums cannot be listed",
            [](Save& t, std::string&) {
                // Replaces the factory on this editor only. The next case opens a new one, so the
                // failing library does not carry over.
                t.editor->makePhotoLibrary = [] { return std::make_shared<FailingAlbum>(FailingAlbum::Step::Listing); };
            },
            "The photo library cannot be read or written.", true},
        {"the new photo cannot be looked up",
            [](Save& t, std::string&) {
                t.editor->makePhotoLibrary = [] { return std::make_shared<FailingAlbum>(FailingAlbum::Step::LookUp); };
            },
            "The saved photo was not found in the library.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        std::string url;
        open(UserInterfaceIdiom::Pad, patternPhoto(64, 48));
        c.arrange(*this, url);
        if (!url.empty())
            open(UserInterfaceIdiom::Pad, patternPhoto(64, 48), url);
        // Counted after arrange, so files a case adds or removes are not mistaken for the save's
        // own.
        const std::vector<std::string> before = photosIn();
        editor->saveImageWithOutputWidth(64, 48);
        waitForSaveToEnd();
        auto alert = shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "The photo could not be saved");
        EXPECT_EQ(alert->message(), c.reason);
        EXPECT_EQ(photosIn().size(), before.size() + (c.written ? 1 : 0));
        EXPECT_TRUE(photosIn(kAlbum).empty());
        photos::AssetsLibrary::failWritesAfterBytesForTesting(std::nullopt);
    }
}

// Relies on a file system that tells letter case apart; on one that does not, both names would
// mean the same folder.
TEST_F(Save, AnAlbumThatDiffersOnlyInCaseIsNotTheAlbum)
{
    fs::create_directories(pictures + "/lumarex effects");
    open(UserInterfaceIdiom::Phone, patternPhoto(64, 48));
    editor->saveImageWithOutputWidth(64, 48);
    waitForSaveToEnd();
    EXPECT_TRUE(photosIn("lumarex effects").empty());
    EXPECT_EQ(photosIn(kAlbum).size(), 1u);
    // A second save files into the album now there.
    editor->saveImageWithOutputWidth(64, 48);
    waitForSaveToEnd();
    // Two files in each folder: the second save took a name of its own and did not overwrite the
    // first.
    EXPECT_EQ(photosIn(kAlbum).size(), 2u);
    EXPECT_EQ(photosIn().size(), 2u);
}

TEST(FullResolutionFetch, ALibraryThatDoesNotAnswerEndsTheWaitWithoutAPicture)
{
    ImageDocument document(ImageDocument::nominalFileURL());
    document.imageURL = "assets-library://asset/asset.JPG?id=1&ext=JPG";
    photos::AssetsLibrary::AssetForURLResultBlock late;
    const auto started = std::chrono::steady_clock::now();
    // The lookup passed in keeps the result block without calling it, so the 50 millisecond limit
    // is the one thing that can end the wait.
    FullResolutionPhoto photo = fetchFullResolution(
        document,
        [&late](const foundation::Url&, photos::AssetsLibrary::AssetForURLResultBlock result,
            photos::AssetsLibrary::AccessFailureBlock) { late = std::move(result); },
        true, std::chrono::milliseconds(50));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
    EXPECT_FALSE(photo.image);
    EXPECT_EQ(photo.failure, "The photo library did not answer.");
    // The answer that comes after all finds nobody waiting and does no harm.
    ASSERT_TRUE(late);
    // fetchFullResolution has returned by now, so whatever the block still uses must outlive that
    // call and not be one of its locals.
    late(nullptr);
}

// Reads the whole file unchanged. A file that cannot be opened gives an empty vector, not an
// error.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Save, APhotoFromTheLibraryEditedAndSavedFromEndToEnd)
{
    REQUIRE_TESTDATA("photos/forest-path.jpg");
    // A real photo with its camera's metadata and a position, in the library's Camera Roll.
    auto source = gfx::JpegCodec::decodeFile(testdata_path("photos/forest-path.jpg"));
    auto metadata = gfx::ImageProperties::readFile(testdata_path("photos/forest-path.jpg"));
    ASSERT_TRUE(source && metadata);
    // The crop and size numbers further down are worked out from this width, so another picture
    // would need new ones.
    ASSERT_EQ(source->width(), 2560);
    (*metadata)[key::GpsDictionary] = {{key::GpsLatitude, 47.25}, {key::GpsLatitudeRef, "N"}, {key::GpsLongitude, 8.5},
        {key::GpsLongitudeRef, "E"}, {key::GpsAltitude, 410}, {key::GpsAltitudeRef, 0}};
    const std::string url = addLibraryPhoto(*source, *metadata, "P1010001.jpg");
    const std::vector<uint8_t> original = fileBytes(pictures + "/P1010001.jpg");
    // Decoded from the library's copy, not taken from source: writing that copy encoded the photo
    // again, and the reference must start from the pixels the save reads.
    auto stored = gfx::JpegCodec::decodeFile(pictures + "/P1010001.jpg");
    photos::Asset asset({pictures, "P1010001.jpg", photos::PhotoType::Jpeg, {}});

    // Opened as the photo browser opens it, with "Balanced"; adjusted, turned right, mirrored, then
    // cut to a quarter of the preview that lies off its middle.
    open(UserInterfaceIdiom::Phone, asset.defaultRepresentation()->fullScreenImage(), url, 1);
    editor->adjustments["Saturation"] = 30;
    editor->UpdatePreview();
    // The order counts, as mirroring before the turn gives another picture. The reference render
    // below lists the two steps in this same order.
    turnRight(*editor);
    auto mirror = ui::Button::create();
    mirror->setTag(kFlipHorizontal);
    editor->rotatePresetClicked(*mirror);
    auto shape = ui::Button::create();
    shape->setTag(kCropFree);
    editor->cropPresetClicked(*shape);
    // Read after the turn, when the preview stands upright; the crop rectangle is in these preview
    // units.
    const double w = editor->previewWidth, hgt = editor->previewHeight;
    ASSERT_LT(w, hgt);
    // An eighth of the height lies above the cut and three eighths below. Measured from the wrong
    // end it would start at 960 instead of 320 in the full photo, and the pixel comparison would
    // fail.
    editor->cropRectangle = {w / 4, hgt / 8, w / 2, hgt / 2};
    editor->applyCrop(true);
    ASSERT_TRUE(editor->isCropped);

    // Turned, the photo is 1600 x 2560; the quarter is 800 x 1280 from (400, 320). The second size:
    // 600 wide, 600 / 0.625 = 960 high.
    h->tap(*editor->saveButton.lock());
    h->runUntilIdle();
    h->tap(*h->findView("Save Photo"));
    h->runUntilIdle();
    auto list = std::dynamic_pointer_cast<sharing::ShareAndSaveDetailViewController>(nav->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->inputResolution, (gfx::Size{800, 1280}));
    h->tap(*rowOf(*list->tableView.lock(), 1));
    h->runUntilIdle();
    ASSERT_EQ(nav->topViewController(), editor);
    waitForSaveToEnd();
    ASSERT_FALSE(shownAlert());

    std::vector<std::string> saved = photosIn();
    saved.erase(std::remove(saved.begin(), saved.end(), "P1010001.jpg"), saved.end());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(photosIn(kAlbum), saved);
    // Byte for byte, the source file in the library is as it was before the save.
    EXPECT_EQ(fileBytes(pictures + "/P1010001.jpg"), original);

    const std::string path = pictures + "/" + saved[0];
    auto properties = gfx::ImageProperties::readFile(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ((*properties)[key::PixelWidth], 600);
    EXPECT_EQ((*properties)[key::PixelHeight], 960);
    EXPECT_EQ(properties->value(key::Orientation, 1), 1);
    EXPECT_EQ((*properties)[key::TiffDictionary]["Make"], (*metadata)[key::TiffDictionary]["Make"]);
    const auto location = photos::locationIn(*properties, {});
    ASSERT_TRUE(location);
    EXPECT_NEAR(location->coordinate.latitude, 47.25, 1e-4);
    EXPECT_NEAR(location->coordinate.longitude, 8.5, 1e-4);
    EXPECT_NEAR(location->altitude, 410, 1e-3);

    // The pixels: the library's photo turned, mirrored, cut, resized, toned and adjusted by the engine's own
    // functions, then put through the same JPEG encoding, decode to what the saved file holds.
    auto decoded = gfx::JpegCodec::decodeFile(path);
    ASSERT_TRUE(decoded && stored);
    // Takes the cut in full-size pixels, then the output size. Preset 1 and saturation 30 repeat
    // what the editor was given above; change one side and the other must follow.
    const ReferenceRender reference = composeReference(*stored, {kTurnRight, kFlipHorizontal}, 400, 320, 800, 1280, 600,
        960, editor->effectPresets[1], {.saturation = 30});
    auto referenceImage = gfx::Image::create({600, 960, 2400, stored->bitmapInfo()}, reference.bytes);
    ASSERT_TRUE(referenceImage);
    // Sends the reference through one encoding at 0.95, so it has the same JPEG loss as the saved
    // file and can be compared exactly. A different quality in the save would break the match.
    auto encoded = gfx::JpegCodec::decode(gfx::ImageProperties::encodeJpeg(*referenceImage, {}, 0.95));
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->copyPixels(), decoded->copyPixels());
}

}  // namespace
