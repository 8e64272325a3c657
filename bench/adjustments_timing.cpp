// How long the editor takes to re-render its preview for one slider or swipe event, and to build
// a tool's strip of five adjustment thumbnails, on a 1024 x 768 preview of a test photo.
//
//   adjustments_timing [runs] [PHOTO.jpg]
//
// The preview is the photo resampled bilinearly to 1024 x 768 with "Balanced" applied, on the
// tablet form. Every adjustment is away from neutral (Brightness 20, Contrast 30, Saturation 25,
// Warmth 40, Strength 80). Printed, each the median of the runs:
//   UpdatePreview     the whole re-render of one event
//   adjust pixels     image_adjust_pixels alone on the same buffers
//   strip             the five renders of the Brightness strip
// and a checksum of the adjusted preview, so that a faster adjustment can show the same bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "editor/AdjustmentsViewController.h"
#include "engine/api/pixel_utils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestHarness.h"
#include "stopwatch.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// FNV-1a over the bytes.
uint64_t checksum(const uint8_t* bytes, size_t count)
{
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string path = argc > 2 ? argv[2] : testdata_path("photos/evening-glow.jpg");
    const rgb_image photo = read_jpeg(path);
    if (photo.empty()) {
        std::fprintf(stderr, "adjustments_timing: cannot read %s\n", path.c_str());
        return 1;
    }
    const std::string folder = make_temp_folder();
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    foundation::UserDefaults::setStandardFolder(folder);
    foundation::UserDefaults::standard().setInteger("StartWithEffect", 0);

    const rgb_image scaled = resample(photo, kWidth, kHeight);
    auto preview =
        gfx::Image::create({kWidth, kHeight, size_t(4 * kWidth), gfx::PhotoBitmapInfo}, to_rgba(scaled, 4 * kWidth));
    ui::TestHarness h(ui::UserInterfaceIdiom::Pad);
    auto editor = AdjustmentsViewController::create();
    std::string error;
    editor->setImageDocument(makeImageDocument(preview, false, std::nullopt, &error));
    h.setRootViewController(ui::NavigationController::create(editor));
    h.runUntilIdle();
    // The preview as the photo itself, not fitted to the image view.
    editor->originalImageData = preview->copyPixels();
    editor->previewWidth = kWidth;
    editor->previewHeight = kHeight;
    editor->imageView.lock()->setImage(preview);
    editor->ApplyEffect(1, true);
    editor->adjustClicked(nullptr);
    editor->adjustments = {{"Brightness", 20}, {"Contrast", 30}, {"Saturation", 25}, {"Temperature", 40},
        {"Strength", 80}};

    uint16_t contrast[256];
    float linearise[256], delinearise[256];
    contrast_lut_build(contrast, 30);
    gamma_tables_build(linearise, delinearise, 256);
    std::vector<uint8_t> adjusted(editor->previewImageData.size());

    std::vector<double> update, pixels, strip;
    for (int run = 0; run < runs; ++run) {
        update.push_back(secondsOf([&] { editor->UpdatePreview(); }));
        pixels.push_back(secondsOf([&] {
            image_adjust_pixels(editor->previewImageData.data(), adjusted.data(), kWidth, kHeight, linearise,
                delinearise, contrast, editor->originalImageData.data(), 20, 25, 40, 80);
        }));
        strip.push_back(secondsOf([&] { editor->InitAdjustmentsThumbnails(0, true); }));
    }
    auto shown = editor->imageView.lock()->image();
    const uint64_t sum = checksum(shown->pixels(), shown->byteCount());
    remove_temp_folder(folder);

    std::printf("Adjustments on a %d x %d preview, tablet form (median of %d runs)\n", kWidth, kHeight, runs);
    std::printf("  %-14s %8.2f ms (target 8 ms)\n", "UpdatePreview", 1000 * median(update));
    std::printf("  %-14s %8.2f ms\n", "adjust pixels", 1000 * median(pixels));
    std::printf("  %-14s %8.2f ms (five thumbnails)\n", "strip", 1000 * median(strip));
    std::printf("  checksum of the adjusted preview: %016llx\n", static_cast<unsigned long long>(sum));
    return 0;
}
