/*
 * Measures run times and peak memory, and prepares the pictures being measured. Memory is measured
 * in a forked child, which sends one double back through a pipe, so that earlier allocations of
 * the parent do not hide the peak of the run. The picture helpers crop, fit or enlarge packed RGB
 * images and rely on resample and the JPEG functions for the pixel work.
 */
#include "support/peer_timing.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/testdata.h"

long status_kib(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The field is matched as a prefix, so it should include its colon. stol skips the blanks
    // after it and stops before the unit.
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return -1;
}

timing repeat(int runs, const std::function<double()>& once)
{
    std::vector<double> times;
    // At least one run is made, because front() below needs an element.
    for (int i = 0; i < std::max(runs, 1); ++i)
        times.push_back(once());
    std::sort(times.begin(), times.end());
    // For an even count this is the upper of the two middle times: with 4 runs, the third fastest.
    return {times.front(), times[times.size() / 2]};
}

double peak_bytes_per_pixel(int64_t pixels, const std::function<void()>& run)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    // Text still buffered here would be copied into the child and could be printed twice.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the high-water mark
        const long before = status_kib("VmRSS:");
        run();
        // The figures are in KiB: a rise of 40000 KiB over 10 million pixels is 4.096 bytes per
        // pixel.
        const double perPixel = (status_kib("VmHWM:") - before) * 1024.0 / double(pixels);
        if (write(channel[1], &perPixel, sizeof perPixel) != sizeof perPixel)
            _exit(1);
        // _exit skips the exit handlers and static destructors inherited from the parent.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early makes read return 0 instead of
    // blocking for good.
    close(channel[1]);
    double perPixel = -1;
    if (child < 0 || read(channel[0], &perPixel, sizeof perPixel) != sizeof perPixel)
        perPixel = -1;
    close(channel[0]);
    // Reaps the child, which would otherwise stay behind as a zombie.
    if (child > 0)
        waitpid(child, nullptr, 0);
    return perPixel;
}

rgb_image centre_square(const rgb_image& image)
{
    const int side = std::min(image.width, image.height);
    // An odd remainder goes to the right or bottom: 7 x 4 gives side 4 and x0 = 1.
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
    // The smaller scale keeps the proportions: 4000 x 2500 in a 1024 box gives 1024 x 640. Very
    // thin images keep at least one pixel per side.
    return resample(image, std::max(1, int(image.width * scale + 0.5)), std::max(1, int(image.height * scale + 0.5)));
}

int make_peer_input(const char* path, const char* photo)
{
    const std::string name = std::string("photos/") + photo + ".jpg";
    const std::string source = testdata_path(name.c_str());
    const rgb_image picture = source.empty() ? rgb_image{} : read_jpeg(source);
    if (picture.empty()) {
        std::fprintf(stderr, "%s not found\n", name.c_str());
        return 1;
    }
    if (!write_jpeg(path, resample(picture, 4000, 2500), 100)) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    std::printf("input: %s (%d x %d) enlarged bilinearly to 4000 x 2500, JPEG quality 100 (full colour resolution)\n",
        name.c_str(), picture.width, picture.height);
    return 0;
}
