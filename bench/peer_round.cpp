// The engine's side of bench/compare_round.sh, one measurement per process so that the script can
// interleave it with the peers' runs. Looks go through ToneMapper as the editor runs them (4-byte
// pixels in, as many threads as the process may use: the script narrows that with taskset).
//
//   peer_round make-input FILE.jpg PHOTO   photos/PHOTO.jpg enlarged bilinearly to 4000 x 2500,
//                                          JPEG quality 100
//   peer_round time FILE.jpg LOOK          one warm-up run, then one timed run: "SECONDS s"
//   peer_round memory FILE.jpg LOOK        peak memory of one run in a child process, per pixel:
//                                          "BYTES_PER_PIXEL b"
//   peer_round open PHOTO                  opening photos/PHOTO.jpg in the editor on the tablet
//                                          form, its engine work as the editor does it (see
//                                          editor_open_timing.h): each part and "OPEN_SECONDS s",
//                                          medians of several rounds after a warm-up
//
// LOOK is "Balanced" or the name of a preset in resources/presets.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor_open_timing.h"
#include "engine/api/looks.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TestHarness.h"
#include "look_bench.h"
#include "support/peer_timing.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

EffectPreset named_look(const char* name)
{
    return std::strcmp(name, kLookKeys[kBalancedLook]) == 0 ? balanced_look(name) : shipped_look(name);
}

rgb_image read_input(const char* path)
{
    rgb_image image = read_jpeg(path);
    if (image.empty())
        std::fprintf(stderr, "cannot read %s\n", path);
    return image;
}

int time_one(const char* path, const char* name)
{
    const rgb_image image = read_input(path);
    if (image.empty())
        return 1;
    const EffectPreset look = named_look(name);
    look_seconds(look, image);  // first touch of the allocator, the workers and the caches
    std::printf("SECONDS %.6f\n", look_seconds(look, image));
    return 0;
}

int memory_of(const char* path, const char* name)
{
    const rgb_image image = read_input(path);
    if (image.empty())
        return 1;
    std::printf("BYTES_PER_PIXEL %.3f\n", look_peak_bytes_per_pixel(named_look(name), image));
    return 0;
}

// The editor on the tablet form, its screen loaded with the document, gives the offset and the
// looks. The preview is the photo fitted into 1024 x 768 (2560 x 1600: 1024 x 640), as on a tablet
// held sideways; the headless tablet screen stands upright and would make it 768 x 480.
opening_plan editor_plan(const std::shared_ptr<ImageDocument>& document)
{
    const std::string folder = make_temp_folder();
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    foundation::UserDefaults::setStandardFolder(folder);
    foundation::UserDefaults::standard().setInteger("StartWithEffect", 0);
    opening_plan plan;
    {
        ui::TestHarness h(ui::UserInterfaceIdiom::Pad);
        auto editor = AdjustmentsViewController::create();
        editor->setImageDocument(document);
        editor->view();
        const gfx::Size preview =
            proportionalSize({double(roundUpToMultipleOf4(document->width)), double(document->height)}, {1024, 768});
        plan = opening_plan_for(int32_t(preview.width), int32_t(preview.height), editor->shouldOffsetData,
            editor->effectPresets);
    }
    remove_temp_folder(folder);
    return plan;
}

int open_photo(const char* photo)
{
    const std::string source = testdata_path(std::string("photos/") + photo + ".jpg");
    std::shared_ptr<ImageDocument> document;
    std::string error;
    const double decode = secondsOf([&] { document = source.empty() ? nullptr : openPhotoFile(source, &error); });
    if (!document) {
        std::fprintf(stderr, "photos/%s.jpg cannot be opened %s\n", photo, error.c_str());
        return 1;
    }
    const opening_plan plan = editor_plan(document);
    constexpr int kRounds = 9;
    double total = 0;
    const opening_parts parts = median_opening(*document, plan, kRounds, &total);
    const int32_t side = std::min(plan.fittedWidth, plan.fittedHeight);
    std::printf("%s (%d x %d) opened as the editor does, medians of %d rounds after a warm-up (decoding the file, "
                "before the editor opens, not counted: %.4f s)\n",
        photo, document->width, document->height, kRounds, decode);
    std::printf("PART preview %.6f s (%d x %d resized from the photo)\n", parts.preview, plan.previewWidth,
        plan.previewHeight);
    std::printf("PART square %.6f s (%d x %d)\n", parts.square, side, side);
    std::printf("PART thumbnails %.6f s (every look's, rendered together)\n", parts.thumbnails);
    std::printf("PART start-look %.6f s (\"Balanced\" on the preview, all threads)\n", parts.startLook);
    std::printf("PART cpu %.6f s (CPU seconds of all threads over the four)\n", parts.cpu);
    std::printf("RATIO opening / 0.1 s target: %.2f\nOPEN_SECONDS %.6f\n", total / 0.1, total);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "make-input") == 0)
        return make_peer_input(argv[2], argv[3]);
    if (argc >= 4 && std::strcmp(argv[1], "time") == 0)
        return time_one(argv[2], argv[3]);
    if (argc >= 4 && std::strcmp(argv[1], "memory") == 0)
        return memory_of(argv[2], argv[3]);
    if (argc >= 3 && std::strcmp(argv[1], "open") == 0)
        return open_photo(argv[2]);
    std::fprintf(stderr,
        "usage: peer_round make-input FILE.jpg PHOTO | time FILE.jpg LOOK | memory FILE.jpg LOOK | open PHOTO\n");
    return 2;
}
