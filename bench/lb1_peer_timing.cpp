// The "Balanced" look of the local-contrast method (method 3: 50, 0, 20, 0.6, 0.25, then zeros)
// through ToneMapper, as the editor runs it: 4-byte pixels in, the machine's thread count, the
// direct route. The times include ToneMapper's packing and write-back.
//
//   lb1_peer_timing make-input FILE.jpg   writes the benchmark input: photos/evening-glow.jpg
//                                         (2560 x 1600) enlarged bilinearly (tests/support
//                                         resample) to 4000 x 2500, JPEG quality 100
//   lb1_peer_timing run FILE.jpg [runs]   times the look on that file (best and median of `runs`,
//                                         default 5), its peak memory per pixel in a child
//                                         process, six 450 x 450 thumbnails (the centre square
//                                         of the photo, resampled) and a 1024 x 768 preview (the
//                                         photo fitted into that box)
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

#include "engine/tone_mapper.h"
#include "support/looks.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

EffectPreset balanced_look()
{
    EffectPreset look;
    look.methodNumber = 3;
    look.displayName = "Balanced";
    look.settings = balanced_numbers();
    return look;
}

int machine_threads() { return engine_processor_count(); }

double render(const rgb_image& image, int)
{
    std::vector<uint8_t> buffer = to_rgba(image, 4 * image.width);
    const auto start = std::chrono::steady_clock::now();
    const int32_t rows = ToneMapper().processPhoto(balanced_look(), image.width, image.height, 4 * image.width, buffer.data());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rows != image.height)
        std::fprintf(stderr, "ToneMapper returned %d\n", rows);
    return seconds;
}

struct timing {
    double best, median;
};

timing repeat(const rgb_image& image, int threads, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(render(image, threads));
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

long status_kib(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// Peak resident size of one run in a child process, less what the child held before it (the
// decoded input), per pixel: the caller's 4-byte pixel buffer, ToneMapper's packed copies and the
// method's own memory.
double peak_bytes_per_pixel(const rgb_image& image, int threads)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = status_kib("VmRSS:");
        render(image, threads);
        const double perPixel = (status_kib("VmHWM:") - before) * 1024.0 / (double(image.width) * image.height);
        if (write(channel[1], &perPixel, sizeof perPixel) != sizeof perPixel)
            _exit(1);
        _exit(0);
    }
    close(channel[1]);
    double perPixel = -1;
    if (read(channel[0], &perPixel, sizeof perPixel) != sizeof perPixel)
        perPixel = -1;
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return perPixel;
}

rgb_image centre_square(const rgb_image& image)
{
    const int side = std::min(image.width, image.height);
    const int x0 = (image.width - side) / 2, y0 = (image.height - side) / 2;
    rgb_image square{side, side, std::vector<uint8_t>(static_cast<size_t>(side) * side * 3)};
    for (int y = 0; y < side; ++y)
        std::memcpy(&square.pixels[static_cast<size_t>(y) * side * 3],
            &image.pixels[(static_cast<size_t>(y0 + y) * image.width + x0) * 3], static_cast<size_t>(side) * 3);
    return square;
}

rgb_image fitted(const rgb_image& image, int boxWidth, int boxHeight)
{
    const double scale = std::min(double(boxWidth) / image.width, double(boxHeight) / image.height);
    return resample(image, std::max(1, int(image.width * scale + 0.5)), std::max(1, int(image.height * scale + 0.5)));
}

int make_input(const char* path)
{
    const std::string source = testdata_path("photos/evening-glow.jpg");
    const rgb_image photo = source.empty() ? rgb_image{} : read_jpeg(source);
    if (photo.empty()) {
        std::fprintf(stderr, "photos/evening-glow.jpg not found\n");
        return 1;
    }
    if (!write_jpeg(path, resample(photo, 4000, 2500), 100)) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    std::printf("input: photos/evening-glow.jpg (%d x %d) enlarged bilinearly to 4000 x 2500, JPEG quality 100\n",
        photo.width, photo.height);
    return 0;
}

int run(const char* path, int runs)
{
    const rgb_image image = read_jpeg(path);
    if (image.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    const int threads = machine_threads();
    render(image, threads);  // first touch of the allocator and the caches
    const timing full = repeat(image, threads, runs);
    std::printf("\"Balanced\" %d x %d, %d threads: best %.3f s, median %.3f s of %d runs\n", image.width, image.height,
        threads, full.best, full.median, runs);
    std::printf("SECONDS %.6f\n", full.best);
    const double perPixel = peak_bytes_per_pixel(image, threads);
    std::printf("peak memory %.2f bytes per pixel\nBYTES_PER_PIXEL %.3f\n", perPixel, perPixel);

    const rgb_image thumbnail = resample(centre_square(image), 450, 450);
    double thumbnails = 0;
    for (int look = 0; look < 6; ++look)
        thumbnails += repeat(thumbnail, threads, 3).best;
    const rgb_image preview = fitted(image, 1024, 768);
    const timing previewTime = repeat(preview, threads, 3);
    std::printf("six 450 x 450 thumbnails: %.3f s in all (%.4f s each); %d x %d preview: %.4f s\n", thumbnails,
        thumbnails / 6, preview.width, preview.height, previewTime.best);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "make-input") == 0)
        return make_input(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "run") == 0)
        return run(argv[2], argc >= 4 ? std::max(1, std::atoi(argv[3])) : 5);
    std::fprintf(stderr, "usage: lb1_peer_timing make-input FILE.jpg | run FILE.jpg [runs]\n");
    return 2;
}
