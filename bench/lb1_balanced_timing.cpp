// Time and peak memory of the "Balanced" look of the local-contrast method, as the tone mapper runs
// it (no work memory, so the run allocates its pieces), at 1 thread and at the machine's count.
//
// Inputs: photos/evening-glow.jpg (2560 x 1600) resampled bilinearly (tests/support resample) to
// 4000 x 2500, 1024 x 768 and 450 x 450. Each run happens in a child process: the peak memory is
// the child's peak resident size (VmHWM, reset through /proc/self/clear_refs before the run) less
// its resident size before the run, so it counts the run's own memory and the caller's output
// buffer, but not the input.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/local_contrast/lb1_tone_map.h"
#include "support/looks.h"
#include "support/peer_timing.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

void reset_peak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

void measure(const rgb_image& image, int threads)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child != 0) {
        int status = 0;
        waitpid(child, &status, 0);
        return;
    }
    const image_desc desc{image.width, image.height, 3, 8, 8, 3 * image.width, 3 * image.width, 0, 0, 0};
    const optimParam options{threads, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
    tone_settings settings = balanced_settings();
    reset_peak();
    const long before = status_kib("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    std::vector<uint8_t> output(static_cast<size_t>(image.width) * image.height * 3);
    const int32_t result =
        lb1_tone_map(&desc, &options, nullptr, &settings, 0, nullptr, image.pixels.data(), 0, output.data());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = status_kib("VmHWM:");
    const double pixels = static_cast<double>(image.width) * image.height;
    std::printf("%5d x %-5d %2d threads  %8.3f s  %6.2f bytes/pixel peak  (result %d)\n", image.width, image.height,
        threads, seconds, (peak - before) * 1024.0 / pixels, result);
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

int main()
{
    const std::string path = testdata_path("photos/evening-glow.jpg");
    const rgb_image photo = path.empty() ? rgb_image{} : read_jpeg(path);
    if (photo.empty()) {
        std::fprintf(stderr, "photos/evening-glow.jpg not found\n");
        return 1;
    }
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const int sizes[][2] = {{4000, 2500}, {1024, 768}, {450, 450}};
    std::printf("\"Balanced\" (50, 0, 20, 0.6, 0.25, direct route) on evening-glow.jpg, bilinear resample\n");
    for (const auto& size : sizes) {
        const rgb_image input = resample(photo, size[0], size[1]);
        for (int threads : {1, cores})
            measure(input, threads);
    }
    return 0;
}
