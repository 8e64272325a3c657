// How long the editor takes to save a 12-megapixel library photo at its full size, step by step,
// with a look of the gradient-domain method (1) and one of the local-contrast method (3).
//
//   save_timing [runs] [PHOTO.jpg]
//
// The input is a test photo (default forest-path.jpg) resampled bilinearly to 4000 x 3000 and
// written into a temporary Pictures folder (quality 0.92) with its camera's metadata and a GPS
// position. The editor opens it on the tablet form as the photo browser does, with Saturation 20
// so that the adjustments pass runs too. Steps, each the median of the runs:
//   fetch    the library's answer and the full-resolution decode, with location and metadata
//   render   turns, crop, look and adjustments on the full-resolution pixels
//   encode   the JPEG of the saved photo with its metadata
//   write    the album writer's save less the encode: the file, the Camera Roll and the album
//   saved    the editor's own save from the tap on a size to its end, all of the above together
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "editor/AdjustmentsViewController.h"
#include "editor/full_resolution_fetch.h"
#include "editor/save_metadata.h"
#include "platform/foundation/BackgroundQueue.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ImageProperties.h"
#include "platform/photos/Asset.h"
#include "platform/photos/AssetURL.h"
#include "platform/photos/PicturesFolder.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/TestHarness.h"
#include "stopwatch.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// The album writer's save, waited for.
double timedAlbumSave(CustomPhotoAlbum& library, std::shared_ptr<const gfx::Image> image, foundation::Json metadata)
{
    foundation::Condition condition;
    bool done = false;
    return secondsOf([&] {
        library.SaveImage(image, AdjustmentsViewController::kAlbumName, metadata, [&](std::optional<photos::Error>) {
            std::lock_guard hold(condition);
            done = true;
            condition.signal();
        });
        std::unique_lock hold(condition);
        while (!done)
            condition.wait();
    });
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string path = argc > 2 ? argv[2] : testdata_path("photos/forest-path.jpg");
    const rgb_image photo = read_jpeg(path);
    if (photo.empty()) {
        std::fprintf(stderr, "save_timing: cannot read %s\n", path.c_str());
        return 1;
    }
    const std::string folder = make_temp_folder();
    const std::string pictures = folder + "/Pictures";
    std::filesystem::create_directories(pictures);
    setenv(photos::PicturesFolder::overrideVariable, pictures.c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    foundation::UserDefaults::setStandardFolder(folder);
    foundation::UserDefaults::standard().setInteger("StartWithEffect", 0);
    foundation::UserDefaults::standard().setBoolean("UseGeotagging", true);

    const rgb_image large = resample(photo, kWidth, kHeight);
    auto image = gfx::Image::create({large.width, large.height, size_t(4 * large.width), gfx::PhotoBitmapInfo},
        to_rgba(large, 4 * large.width));
    foundation::Json metadata = gfx::ImageProperties::readFile(path).value_or(foundation::Json::object());
    metadata["{GPS}"] = {{"Latitude", 47.25}, {"LatitudeRef", "N"}, {"Longitude", 8.5}, {"LongitudeRef", "E"}};
    gfx::ImageProperties::writeJpegFile(*image, metadata, 0.92, pictures + "/source.jpg");
    const photos::PhotoFile file{pictures, "source.jpg", photos::PhotoType::Jpeg, {}};
    auto document = makeImageDocument(photos::Asset(file).defaultRepresentation()->fullScreenImage(), false,
        photos::assetURLFor(file).absoluteString(), nullptr);

    ui::TestHarness h(ui::UserInterfaceIdiom::Pad);
    auto editor = AdjustmentsViewController::create();
    editor->setImageDocument(document);
    h.setRootViewController(ui::NavigationController::create(editor));
    h.runUntilIdle();

    std::printf("Saving a %d x %d library photo at full size on the tablet form (median of %d runs)\n", kWidth, kHeight,
        runs);
    for (int64_t method : {kGradientMethod, kLocalContrastMethod}) {
        size_t look = 0;
        while (look < editor->effectPresets.size() && editor->effectPresets[look].methodNumber != method)
            ++look;
        if (look == editor->effectPresets.size()) {
            std::printf("  no look of method %lld\n", static_cast<long long>(method));
            continue;
        }
        editor->EffectThumbnailClicked(*editor->effectThumbnailButtons[look]);
        editor->adjustments["Saturation"] = 20;

        const char* steps[] = {"fetch", "render", "encode", "write", "saved"};
        std::vector<std::vector<double>> times(std::size(steps));
        for (int run = 0; run < runs; ++run) {
            auto library = std::make_shared<CustomPhotoAlbum>();
            FullResolutionPhoto fetched;
            times[0].push_back(secondsOf([&] { fetched = fetchFullResolution(*document, *library, true); }));
            RenderSnapshot snapshot = editor->takeRenderSnapshot();
            switchLayoutFlags(snapshot, *fetched.image);
            std::shared_ptr<gfx::Image> rendered;
            times[1].push_back(secondsOf(
                [&] { rendered = renderFullResolution(snapshot, *fetched.image, kWidth, kHeight, RenderBox::Exact); }));
            const foundation::Json saved =
                *metadataForSave(fetched.metadata, fetched.location, true, rendered->width(), rendered->height());
            const double encode = secondsOf([&] { gfx::ImageProperties::encodeJpeg(*rendered, saved, 0.95); });
            times[2].push_back(encode);
            times[3].push_back(timedAlbumSave(*library, rendered, saved) - encode);
            times[4].push_back(secondsOf([&] {
                editor->saveImageWithOutputWidth(kWidth, kHeight);
                while (ui::ProgressOverlay::overlayForView(*editor->view())) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    h.runUntilIdle();
                }
            }));
        }
        std::printf("%s (method %lld)\n", editor->effectPresets[look].displayName.c_str(),
            static_cast<long long>(method));
        for (size_t i = 0; i < std::size(steps); ++i)
            std::printf("  %-7s %8.1f ms\n", steps[i], 1000 * median(times[i]));
    }
    foundation::BackgroundQueue::global().waitUntilIdle();
    remove_temp_folder(folder);
    return 0;
}
