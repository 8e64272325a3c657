// How long the editor takes to open a 12-megapixel photo on the tablet form, step by step, and to
// switch looks on its preview.
//
//   editor_open_timing [runs] [PHOTO.jpg]
//
// The input is a test photo (default evening-glow.jpg) resampled bilinearly to 4000 x 3000 and
// encoded as a JPEG in memory (quality 0.92). Its orientation is set to Down (a half turn) so that
// the upright redraw does its real work. Steps, each the median of the runs:
//   decode      the JPEG into pixels
//   upright     fixOrientation's redraw
//   document    the document's pixel copy
//   preview     the base preview's resize
//   thumbnails  the rest of the screen's load: the look list and the seven thumbnails
//   start look  "Balanced" applied as the look the photo opens with
//   shown       laying out and drawing the screen
// then the time to switch to each look on the preview, from the look before it, and last the
// opening's engine work as bench/peer_round open counts it (editor_open_timing.h), for this
// photo's preview on the tablet form.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor/AdjustmentsViewController.h"
#include "editor_open_timing.h"
#include "editor/fix_orientation.h"
#include "editor/preview_geometry.h"
#include "engine/api/looks.h"
#include "engine/api/pixel_utils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestHarness.h"
#include "stopwatch.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

std::vector<uint8_t> twelveMegapixelJpeg(const std::string& path)
{
    const rgb_image photo = read_jpeg(path);
    if (photo.empty())
        return {};
    const rgb_image large = resample(photo, 4000, 3000);
    auto image = gfx::Image::create({large.width, large.height, size_t(4 * large.width), gfx::PhotoBitmapInfo},
        to_rgba(large, 4 * large.width));
    return gfx::JpegCodec::encode(*image, 0.92);
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string path = argc > 2 ? argv[2] : testdata_path("photos/evening-glow.jpg");
    const std::vector<uint8_t> jpeg = twelveMegapixelJpeg(path);
    if (jpeg.empty()) {
        std::fprintf(stderr, "editor_open_timing: cannot read %s\n", path.c_str());
        return 1;
    }
    const std::string folder = make_temp_folder();
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    foundation::UserDefaults::setStandardFolder(folder);
    foundation::UserDefaults::standard().setInteger("StartWithEffect", 0);

    const char* steps[] = {"decode", "upright", "document", "preview", "thumbnails", "start look", "shown"};
    std::vector<std::vector<double>> times(std::size(steps));
    std::vector<std::vector<double>> switches(kLookCount);
    std::vector<std::string> names;
    std::shared_ptr<ImageDocument> lastDocument;
    opening_plan plan;
    for (int run = 0; run < runs; ++run) {
        std::shared_ptr<const gfx::Image> decoded, upright;
        std::shared_ptr<ImageDocument> document;
        times[0].push_back(secondsOf([&] { decoded = gfx::JpegCodec::decode(jpeg); }));
        decoded = decoded->withOrientation(gfx::ImageOrientation::Down);
        times[1].push_back(secondsOf([&] { upright = fixOrientation(decoded); }));
        times[2].push_back(secondsOf([&] { document = makeImageDocument(upright, false, std::nullopt, nullptr); }));

        ui::TestHarness h(ui::UserInterfaceIdiom::Pad);
        auto editor = AdjustmentsViewController::create();
        editor->setImageDocument(document);
        auto navigation = ui::NavigationController::create(editor);
        // The screen's load builds the preview and then the thumbnails; the preview's share is its
        // resize, timed again on its own below.
        const double load = secondsOf([&] { editor->view(); });
        std::vector<uint8_t> again(editor->originalImageData.size());
        const double preview = secondsOf([&] {
            image_resize_bilinear(roundUpToMultipleOf4(document->width), document->height,
                int32_t(document->image->bytesPerRow()), editor->previewWidth, editor->previewHeight,
                previewRowBytes(editor->previewWidth), 4, 8, document->imageData.data(), again.data());
        });
        times[3].push_back(preview);
        times[4].push_back(load - preview);
        times[5].push_back(secondsOf([&] { editor->EffectThumbnailClicked(*editor->effectThumbnailButtons[1]); }));
        times[6].push_back(secondsOf([&] {
            h.setRootViewController(navigation);
            h.runUntilIdle();
            h.snapshotScreen();
        }));

        lastDocument = document;
        plan = opening_plan_of(*editor);
        names.clear();
        for (size_t look = 0; look < editor->effectThumbnailButtons.size() && look < switches.size(); ++look) {
            // Each look from another one, so that the switch renders it.
            const size_t from = look == 0 ? 1 : 0;
            editor->EffectThumbnailClicked(*editor->effectThumbnailButtons[from]);
            switches[look].push_back(
                secondsOf([&] { editor->EffectThumbnailClicked(*editor->effectThumbnailButtons[look]); }));
            names.push_back(editor->effectPresets[look].displayName);
        }
    }
    double opening = 0;
    const opening_parts parts = median_opening(*lastDocument, plan, runs, &opening);
    remove_temp_folder(folder);

    std::printf("Editor opening a 4000 x 3000 photo on the tablet form (median of %d runs)\n", runs);
    double total = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const double t = median(times[i]);
        total += t;
        std::printf("  %-11s %8.1f ms\n", steps[i], 1000 * t);
    }
    std::printf("  %-11s %8.1f ms (target 500 ms)\n", "ready", 1000 * total);
    std::printf("Switching looks on the preview (target 100 ms)\n");
    for (size_t look = 0; look < names.size(); ++look)
        std::printf("  %-11s %8.1f ms\n", names[look].c_str(), 1000 * median(switches[look]));
    std::printf("The opening's engine work (as bench/peer_round open; preview %d x %d, target 100 ms)\n",
        plan.previewWidth, plan.previewHeight);
    const std::pair<const char*, double> engineParts[] = {{"preview", parts.preview}, {"square", parts.square},
        {"thumbnails", parts.thumbnails}, {"start look", parts.startLook}, {"total", opening}, {"CPU", parts.cpu}};
    for (const auto& [name, seconds] : engineParts)
        std::printf("  %-11s %8.1f ms\n", name, 1000 * seconds);
    return 0;
}
