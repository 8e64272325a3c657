// The shipped gradient-domain looks (resources/presets Enhanced, Painterly and Surreal, read as the
// editor reads them) through ToneMapper, as the editor runs them: 4-byte pixels in, the machine's
// thread count. The times include ToneMapper's packing and write-back.
//
//   tm_peer_timing make-input FILE.jpg   writes the benchmark input: photos/evening-glow.jpg
//                                        (2560 x 1600) enlarged bilinearly (tests/support
//                                        resample) to 4000 x 2500, JPEG quality 100
//   tm_peer_timing run FILE.jpg [runs]   times each look on that file (best and median of `runs`,
//                                        default 3), its peak memory per pixel in a child process,
//                                        a 450 x 450 thumbnail (the centre square of the photo,
//                                        resampled) and a 1024 x 768 preview (the photo fitted
//                                        into that box)
//   tm_peer_timing once FILE.jpg LOOK    one run of one look at the file's own size, for profilers
//
// Lines starting with "SECONDS" and "BYTES_PER_PIXEL" (look name, figure) are read by
// bench/compare_fattal_looks.sh.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/api/effect_preset.h"
#include "engine/api/tone_mapper.h"
#include "look_bench.h"
#include "support/peer_timing.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

const char* const kLooks[] = {"Enhanced", "Painterly", "Surreal"};

// A shipped look, checked to be of the gradient-domain method.
EffectPreset preset_look(const char* name)
{
    const EffectPreset look = shipped_look(name);
    if (look.methodNumber != 1)
        std::fprintf(stderr, "%s: method %lld, not the gradient-domain method\n", name,
            static_cast<long long>(look.methodNumber));
    return look;
}

int run(const char* path, int runs)
{
    const rgb_image image = read_jpeg(path);
    if (image.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    const rgb_image thumbnail = resample(centre_square(image), 450, 450);
    const rgb_image preview = fitted(image, 1024, 768);
    std::printf("%d x %d, ToneMapper with %d threads\n", image.width, image.height, engine_processor_count());
    for (const char* name : kLooks) {
        const EffectPreset look = preset_look(name);
        look_seconds(look, thumbnail);  // first touch of the allocator and the caches
        const timing full = time_look(look, image, runs);
        const double perPixel = look_peak_bytes_per_pixel(look, image);
        const timing thumb = time_look(look, thumbnail, 5);
        const timing small = time_look(look, preview, 5);
        std::printf("\"%s\": best %.3f s, median %.3f s of %d runs; peak %.2f bytes per pixel; 450 x 450 %.4f s; "
                    "%d x %d %.4f s\n",
            name, full.best, full.median, runs, perPixel, thumb.best, preview.width, preview.height, small.best);
        std::printf("SECONDS %s %.6f\nBYTES_PER_PIXEL %s %.3f\n", name, full.best, name, perPixel);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "make-input") == 0)
        return make_peer_input(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "once") == 0) {
        const rgb_image image = read_jpeg(argv[2]);
        if (image.empty())
            return 1;
        std::printf("%s %d x %d: %.4f s\n", argv[3], image.width, image.height,
            look_seconds(preset_look(argv[3]), image));
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "run") == 0)
        return run(argv[2], argc >= 4 ? std::max(1, std::atoi(argv[3])) : 3);
    std::fprintf(stderr, "usage: tm_peer_timing make-input FILE.jpg | run FILE.jpg [runs] | once FILE.jpg LOOK\n");
    return 2;
}
