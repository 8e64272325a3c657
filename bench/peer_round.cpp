// The engine's side of bench/compare_round.sh, one measurement per process so that the script can
// interleave it with the peers' runs. Looks go through ToneMapper as the editor runs them (4-byte
// pixels in, as many threads as the process may use: the script narrows that with taskset).
//
//   peer_round make-input FILE.jpg PHOTO   photos/PHOTO.jpg enlarged bilinearly to 4000 x 2500,
//                                          JPEG quality 100
//   peer_round time FILE.jpg LOOK          one warm-up run, then one timed run: "SECONDS s"
//   peer_round memory FILE.jpg LOOK        peak memory of one run in a child process, per pixel:
//                                          "BYTES_PER_PIXEL b"
//   peer_round open PHOTO                  opening photos/PHOTO.jpg in the editor's engine work: a
//                                          450 x 450 thumbnail of each look (the centre square,
//                                          resampled; the original needs no rendering) and the
//                                          photo fitted into 1024 x 768 in "Balanced", after one
//                                          warm-up round: "OPEN_SECONDS s" and each look's time
//
// LOOK is "Balanced" or the name of a preset in resources/presets.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/api/looks.h"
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

int open_photo(const char* photo)
{
    const std::string source = testdata_path(std::string("photos/") + photo + ".jpg");
    const rgb_image image = source.empty() ? rgb_image{} : read_jpeg(source);
    if (image.empty()) {
        std::fprintf(stderr, "photos/%s.jpg not found\n", photo);
        return 1;
    }
    const rgb_image thumbnail = resample(centre_square(image), 450, 450);
    const rgb_image preview = fitted(image, 1024, 768);
    double seconds[kLookCount] = {};
    double total = 0;
    for (int round = 0; round < 2; ++round) {
        total = 0;
        for (int k = 1; k < kLookCount; ++k)
            total += seconds[k] = look_seconds(named_look(kLookKeys[k]), thumbnail);
        total += seconds[0] = look_seconds(named_look(kLookKeys[kBalancedLook]), preview);
    }
    std::printf("%s (%d x %d): preview %d x %d %.4f s", photo, image.width, image.height, preview.width, preview.height,
        seconds[0]);
    for (int k = 1; k < kLookCount; ++k)
        std::printf(", %s %.4f s", kLookKeys[k], seconds[k]);
    std::printf("\nOPEN_SECONDS %.6f\n", total);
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
