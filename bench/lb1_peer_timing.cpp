// The "Balanced" look of the local-contrast method (method 3: 50, 0, 20, 0.6, 0.25, then zeros)
// through ToneMapper, as the editor runs it: 4-byte pixels in, the machine's thread count, the
// direct route. The times include ToneMapper's packing and write-back.
//
//   lb1_peer_timing make-input FILE.jpg   writes the benchmark input: photos/evening-glow.jpg
//                                         (2560 x 1600) enlarged bilinearly (tests/support
//                                         resample) to 4000 x 2500, JPEG quality 100
//   lb1_peer_timing run FILE.jpg [runs]   times the look on that file (best and median of `runs`,
//                                         default 5) and its peak memory per pixel in a child
//                                         process; then, for each local-contrast look ("Balanced"
//                                         and the shipped Vibrant and Grunge), a 450 x 450
//                                         thumbnail (the centre square of the photo, resampled)
//                                         and a 1024 x 768 preview (the photo fitted into that box)
//
// Lines starting with "SECONDS" and "BYTES_PER_PIXEL" are read by bench/compare_peers.sh.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/api/looks.h"
#include "engine/api/tone_mapper.h"
#include "look_bench.h"
#include "support/peer_timing.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

int machine_threads() { return engine_processor_count(); }

int run(const char* path, int runs)
{
    const rgb_image image = read_jpeg(path);
    if (image.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    const int threads = machine_threads();
    const EffectPreset balanced = balanced_look(kLookKeys[kBalancedLook]);
    look_seconds(balanced, image);  // first touch of the allocator and the caches
    const timing full = time_look(balanced, image, runs);
    std::printf("\"Balanced\" %d x %d, %d threads: best %.3f s, median %.3f s of %d runs\n", image.width, image.height,
        threads, full.best, full.median, runs);
    std::printf("SECONDS %.6f\n", full.best);
    const double perPixel = look_peak_bytes_per_pixel(balanced, image);
    std::printf("peak memory %.2f bytes per pixel\nBYTES_PER_PIXEL %.3f\n", perPixel, perPixel);

    const rgb_image thumbnail = resample(centre_square(image), 450, 450);
    const rgb_image preview = fitted(image, 1024, 768);
    for (const EffectPreset& look : {balanced, shipped_look("Vibrant"), shipped_look("Grunge")}) {
        const timing thumb = time_look(look, thumbnail, 5);
        const timing small = time_look(look, preview, 5);
        std::printf("\"%s\": 450 x 450 %.4f s; %d x %d %.4f s\n", look.displayName.c_str(), thumb.best, preview.width,
            preview.height, small.best);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "make-input") == 0)
        return make_peer_input(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "run") == 0)
        return run(argv[2], argc >= 4 ? std::max(1, std::atoi(argv[3])) : 5);
    std::fprintf(stderr, "usage: lb1_peer_timing make-input FILE.jpg | run FILE.jpg [runs]\n");
    return 2;
}
