// The image picker driven as a person would: albums, an album's grid, a pick, Cancel, and the
// camera with a test frame source.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "photo_library_folder.h"
#include "support/reference_picture.h"
#include "support/run_until.h"
#include "platform/graphics/ImageProperties.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/photos/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerAlbumsViewController.h"
#include "platform/ui/ImagePickerCameraViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImagePickerGridViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TestHarness.h"

using namespace ui;

namespace {

// Drives the image picker through taps on a simulated screen and checks what its delegate is told.
// A test fills a library folder, or installs a fake camera, before open() presents the picker from
// a host screen. The library loads on other threads, so tests wait with runUntil for albums or
// thumbnails before they go on. The choice comes back through the recorder, which keeps the picked
// info or counts the cancel and has the picker dismissed. TearDown removes the fake camera and the
// harness, so that a later test starts without them.
struct Recorder : ImagePickerControllerDelegate {
    std::optional<ImagePickerInfo> picked;
    int cancelled = 0;
    void imagePickerController(ImagePickerController& picker, const ImagePickerInfo& info) override
    {
        picked = info;
        picker.dismissViewControllerAnimated(true);
    }
    // The count comes on top of the default behaviour: the inherited method is still called, and
    // the tests rely on it to close the picker.
    void imagePickerControllerDidCancel(ImagePickerController& picker) override
    {
        cancelled++;
        ImagePickerControllerDelegate::imagePickerControllerDidCancel(picker);
    }
};

// Frames of one picture, as a camera would give them; running says whether it captures.
struct StillFrames : photos::FrameSource {
    std::shared_ptr<gfx::Image> frame;
    // Shared with the test, which can so read whether capture runs while the picker owns the
    // source, and still after the source is gone.
    std::shared_ptr<bool> running;
    StillFrames(std::shared_ptr<gfx::Image> f, std::shared_ptr<bool> r) : frame(std::move(f)), running(std::move(r)) {}
    bool start() override { return *running = true; }
    void stop() override { *running = false; }
    // Gives null while stopped, so a preview that shows the frame also proves that start() was
    // called.
    std::shared_ptr<gfx::Image> latestFrame() override { return *running ? frame : nullptr; }
};

struct Picker : PhotoLibraryFolder {
    std::unique_ptr<TestHarness> h;
    std::shared_ptr<ViewController> host;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<ImagePickerController> picker;

    // Drops the harness before the base class clears up. The factory is reset because it is static
    // state that would reach into the next test.
    void TearDown() override
    {
        photos::Camera::setFrameSourceFactoryForTesting({});
        h.reset();
        PhotoLibraryFolder::TearDown();
    }

    // Source type and delegate are set before presentation, and the device is turned before the
    // host is installed, so the screens are first shown in their final orientation. Being idle at
    // the end doesn't mean the library has loaded: callers still wait for isLoaded().
    void open(UserInterfaceIdiom idiom, ImagePickerControllerSourceType source, bool landscape = false)
    {
        h = std::make_unique<TestHarness>(idiom);
        if (landscape)
            h->turnDevice(DeviceOrientation::LandscapeLeft);
        host = ViewController::create();
        h->setRootViewController(host);
        picker = ImagePickerController::create();
        picker->setSourceType(source);
        picker->setDelegate(recorder);
        host->presentViewController(picker, true);
        h->runUntilIdle();
    }

    // Runs the main queue until the condition holds (the library reports from its own threads).
    bool runUntil(const std::function<bool()>& done) { return ::runUntil(*h, done); }

    // The first child is the navigation controller only with a photo library source; with the
    // camera the same slot holds the camera's controller, and the cast gives null.
    std::shared_ptr<NavigationController> navigation()
    {
        return std::dynamic_pointer_cast<NavigationController>(picker->childViewControllers().at(0));
    }
    // The albums are the bottom of the stack, so this finds them even when a grid lies on top.
    std::shared_ptr<ImagePickerAlbumsViewController> albums()
    {
        return std::dynamic_pointer_cast<ImagePickerAlbumsViewController>(navigation()->viewControllers().front());
    }
    // Null while the top screen is not a grid, for instance while the albums are showing; a test
    // can so check that a tap has opened an album.
    std::shared_ptr<ImagePickerGridViewController> grid()
    {
        return std::dynamic_pointer_cast<ImagePickerGridViewController>(navigation()->topViewController());
    }

    // An empty album name puts a photo straight into the pictures folder, which the picker lists
    // as Camera Roll. The result is Camera Roll with 3 photos, Holidays with 3 once the turned one
    // is added, Zebra crossings with 1 and Empty with none.
    void fillLibrary()
    {
        addPhoto("evening-glow.jpg", "", "IMG_0001.jpg");
        addPhoto("forest-path.jpg", "", "IMG_0002.jpg");
        addPhoto("colorful-cups.jpg", "", "IMG_0003.jpg");
        addPhoto("dune.jpg", "Holidays", "beach.jpg");
        addPhoto("fallen-leaf.jpg", "Holidays", "leaf.jpg");
        addPhoto("storm.jpg", "Zebra crossings", "storm.jpg");
        std::filesystem::create_directories(pictures + "/Empty");
        // A photo shown turned: stored on its side, tagged to be shown a quarter turn clockwise.
        auto stored = gfx::JpegCodec::decodeFile(testdata_path("photos/fallen-leaf.jpg"));
        // The pixels stay 2560 by 1600 and only the tag says Right, so the picture is shown as
        // 1600 by 2560.
        ASSERT_TRUE(gfx::ImageProperties::writeJpegFile(*stored->withOrientation(gfx::ImageOrientation::Right),
            foundation::Json::object(), 0.9, pictures + "/Holidays/turned.jpg"));
        // Oldest first: the turned photo is the newest of its album.
        for (auto [name, age] : {std::pair{"IMG_0001.jpg", 300}, {"IMG_0002.jpg", 200}, {"IMG_0003.jpg", 100}})
            std::filesystem::last_write_time(pictures + "/" + name,
                std::filesystem::file_time_type::clock::now() - std::chrono::hours(age));
        // beach.jpg is made 50 hours old and leaf.jpg 40, while turned.jpg keeps the time at which
        // it was just written; from oldest to newest they become cells 0, 1 and 2.
        std::filesystem::last_write_time(pictures + "/Holidays/beach.jpg",
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(50));
        std::filesystem::last_write_time(pictures + "/Holidays/leaf.jpg",
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(40));
    }

    // Joins the title and count of a row with a space, as in "Holidays 3". It reads what the table
    // holds now, so the albums must have loaded.
    std::vector<std::string> albumRows()
    {
        std::vector<std::string> rows;
        auto table = albums()->tableView();
        for (long row = 0; row < table->numberOfRowsInSection(0); ++row)
            rows.push_back(table->cellForRowAtIndexPath({0, row})->textLabel()->text() + " " +
                table->cellForRowAtIndexPath({0, row})->detailTextLabel()->text());
        return rows;
    }
};

}  // namespace

TEST_F(Picker, TheLibraryOpensOnItsAlbumsWithTheirCountsAndHidesEmptyOnes)
{
    REQUIRE_TESTDATA("photos/storm.jpg");
    fillLibrary();
    open(UserInterfaceIdiom::Phone, ImagePickerControllerSourceType::PhotoLibrary);
    ASSERT_TRUE(runUntil([&] { return albums()->isLoaded(); }));
    h->runUntilIdle();
    EXPECT_EQ(albumRows(), (std::vector<std::string>{"Camera Roll 3", "Holidays 3", "Zebra crossings 1"}));
    expectMatchesReference(h->snapshotScreen(), "photos_picker_albums_phone.png");
}

TEST_F(Picker, AnAlbumsGridPicksThePhotoTappedAsTheOriginalImageWithItsOrientation)
{
    REQUIRE_TESTDATA("photos/storm.jpg");
    fillLibrary();
    open(UserInterfaceIdiom::Phone, ImagePickerControllerSourceType::PhotoLibrary);
    ASSERT_TRUE(runUntil([&] { return albums()->isLoaded(); }));
    auto row = h->find<TableViewCell>("Holidays");
    ASSERT_TRUE(row);
    h->tap(*row);
    h->runUntilIdle();
    ASSERT_TRUE(grid());
    ASSERT_TRUE(runUntil([&] { return grid()->thumbnailsLoaded(); }));
    h->runUntilIdle();
    EXPECT_EQ(navigation()->navigationBar()->title(), "Holidays");
    EXPECT_EQ(grid()->grid()->count(), 3);
    expectMatchesReference(h->snapshotScreen(), "photos_picker_grid_phone.png");

    // The third cell is the newest photo, the turned one.
    auto& cells = *grid()->grid();
    // Cell rectangles are in the grid's own coordinates, and pointIn turns the centre into a point
    // that tap can use.
    h->tap(TestHarness::pointIn(cells, cells.cellRect(2).center()));
    ASSERT_TRUE(runUntil([&] { return recorder->picked.has_value(); }));
    const ImagePickerInfo& info = *recorder->picked;
    EXPECT_FALSE(info.count(ImagePickerControllerEditedImage));
    ASSERT_TRUE(info.count(ImagePickerControllerOriginalImage));
    auto original = info.at(ImagePickerControllerOriginalImage);
    ASSERT_TRUE(original);
    EXPECT_EQ(original->width(), 2560);
    EXPECT_EQ(original->height(), 1600);
    EXPECT_EQ(original->orientation(), gfx::ImageOrientation::Right);
    EXPECT_EQ(original->size(), (Size{1600, 2560}));
    // The recorder dismisses with animation, so the picker is gone only after the queue has run.
    h->runUntilIdle();
    EXPECT_FALSE(host->presentedViewController());
}

TEST_F(Picker, OnATabletTheAlbumsAndTheGridFillTheWiderScreen)
{
    REQUIRE_TESTDATA("photos/storm.jpg");
    fillLibrary();
    open(UserInterfaceIdiom::Pad, ImagePickerControllerSourceType::PhotoLibrary, true);
    ASSERT_TRUE(runUntil([&] { return albums()->isLoaded(); }));
    h->runUntilIdle();
    expectMatchesReference(h->snapshotScreen(), "photos_picker_albums_tablet.png");
    h->tap(*h->find<TableViewCell>("Camera Roll"));
    h->runUntilIdle();
    ASSERT_TRUE(runUntil([&] { return grid()->thumbnailsLoaded(); }));
    h->runUntilIdle();
    EXPECT_GT(grid()->grid()->columns(), 4);
    expectMatchesReference(h->snapshotScreen(), "photos_picker_grid_tablet.png");
}

TEST_F(Picker, CancelLeavesWithoutAPhotoFromEveryScreen)
{
    REQUIRE_TESTDATA("photos/storm.jpg");
    fillLibrary();
    open(UserInterfaceIdiom::Phone, ImagePickerControllerSourceType::PhotoLibrary);
    ASSERT_TRUE(runUntil([&] { return albums()->isLoaded(); }));
    h->tap(*h->find<Button>("Cancel"));
    h->runUntilIdle();
    EXPECT_EQ(recorder->cancelled, 1);
    EXPECT_FALSE(recorder->picked);
    EXPECT_FALSE(host->presentedViewController());

    // From a grid, with no delegate: the picker closes itself.
    picker = ImagePickerController::create();
    // This second picker gets neither a delegate nor a source type, so it runs on its defaults,
    // which lead to the albums. Storing it in picker makes albums() look at the new one.
    host->presentViewController(picker, false);
    ASSERT_TRUE(runUntil([&] { return albums()->isLoaded(); }));
    h->tap(*h->find<TableViewCell>("Zebra crossings"));
    h->runUntilIdle();
    h->tap(*h->find<Button>("Cancel"));
    h->runUntilIdle();
    EXPECT_FALSE(host->presentedViewController());
}

TEST_F(Picker, AnEmptyLibrarySaysSo)
{
    open(UserInterfaceIdiom::Phone, ImagePickerControllerSourceType::PhotoLibrary);
    ASSERT_TRUE(runUntil([&] { return albums()->isLoaded(); }));
    h->runUntilIdle();
    EXPECT_EQ(albums()->tableView()->numberOfRowsInSection(0), 0);
    auto label = std::dynamic_pointer_cast<Label>(albums()->tableView()->backgroundView());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "No Photos");
}

TEST_F(Picker, TheCameraShowsItsFramesAndTheShutterReportsTheFrameInSight)
{
    REQUIRE_TESTDATA("photos/evening-glow.jpg");
    std::shared_ptr<gfx::Image> frame =
        gfx::JpegCodec::decodeFileScaledToFit(testdata_path("photos/evening-glow.jpg"), 1280, 720);
    ASSERT_TRUE(frame);
    auto running = std::make_shared<bool>(false);
    // Has to be in place before availability is asked and the picker opens. The lambda holds both
    // pointers by value, so a source made later shares this frame and this flag with the test.
    photos::Camera::setFrameSourceFactoryForTesting(
        [frame, running] { return std::make_unique<StillFrames>(frame, running); });
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera));
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::PhotoLibrary));

    open(UserInterfaceIdiom::Phone, ImagePickerControllerSourceType::Camera);
    h->advance(0.1);
    auto camera = std::dynamic_pointer_cast<ImagePickerCameraViewController>(picker->childViewControllers().at(0));
    ASSERT_TRUE(camera);
    // Compares pointers: the preview shows the very image object of the source, and the pick below
    // hands on the same one.
    EXPECT_EQ(camera->preview()->image(), frame);
    EXPECT_TRUE(*running);
    expectMatchesReference(h->snapshotScreen(), "photos_picker_camera_phone.png");

    h->tap(*h->find<Button>("Take Photo"));
    h->runUntilIdle();
    ASSERT_TRUE(recorder->picked);
    EXPECT_EQ(recorder->picked->at(ImagePickerControllerOriginalImage), frame);
    EXPECT_FALSE(recorder->picked->count(ImagePickerControllerEditedImage));
    EXPECT_FALSE(*running) << "the camera stops once its screen has gone";
}

TEST_F(Picker, WithoutACameraTheCameraIsUnavailableAndItsScreenSaysSo)
{
    // On a machine with a camera the expectations below would not hold.
    if (photos::Camera::firstCaptureDevice())
        GTEST_SKIP() << "this machine has a capture device";
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera));
    open(UserInterfaceIdiom::Pad, ImagePickerControllerSourceType::Camera, true);
    auto camera = std::dynamic_pointer_cast<ImagePickerCameraViewController>(picker->childViewControllers().at(0));
    ASSERT_TRUE(camera);
    EXPECT_FALSE(camera->shutterButton()->isEnabled());
    expectMatchesReference(h->snapshotScreen(), "photos_picker_no_camera_tablet.png");
    h->tap(*h->find<Button>("Cancel"));
    h->runUntilIdle();
    EXPECT_EQ(recorder->cancelled, 1);
}

TEST_F(Picker, TheCaptureDeviceGivesFramesWhereThereIsOne)
{
    auto device = photos::Camera::firstCaptureDevice();
    if (!device)
        GTEST_SKIP() << "no capture device on this machine";
    auto source = photos::Camera::openFrameSource();
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->start());
    std::shared_ptr<gfx::Image> frame;
    // Up to 500 sleeps of 10 ms, about 5 s in all, since a device may have no frame ready right
    // after start; the first frame ends the loop.
    for (int i = 0; i < 500 && !frame; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame = source->latestFrame();
    }
    // Stops before the assertion, which on failure would return early and skip the call.
    source->stop();
    ASSERT_TRUE(frame);
    EXPECT_GT(frame->width(), 0);
}
