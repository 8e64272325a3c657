// How close the local-contrast method's fast path comes to its direct route: every test photo,
// fitted to 1024 pixels on its longer side (bilinear resample), is rendered by both routes with a
// balanced look, and the mean and largest differences of the 8-bit output samples are printed with
// both routes' times.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/local_contrast/lb1_tone_map.h"
#include "support/looks.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

// For each photo, fitted() brings it to a common size and run() renders it twice with the same
// settings except the route. main() then compares the two outputs sample by sample. Photos that
// are missing or fail on either route are reported and left out of the closing average.
constexpr int kLongSide = 1024;
const char* const kPhotos[] = {"colorful-cups.jpg", "dune.jpg", "evening-glow.jpg", "fallen-leaf.jpg",
    "forest-path.jpg", "storm.jpg"};

struct render {
    std::vector<uint8_t> rgb;
    double seconds = 0;
    int32_t code = 0;
    float slot10 = 0;
};

render run(const rgb_image& image, float fastPath, int32_t threads)
{
    const image_desc d{image.width, image.height, 3, 8, 8, 3 * image.width, 3 * image.width, 0, 0, 0};
    uint64_t work = 0;
    // The extra work bytes sit behind the picture area in one shared buffer.
    lb1_work_size(threads, &d, &work);
    const uint64_t area = 3 * uint64_t(image.width) * image.height;  // RGB output exceeds the 2-byte map copy
    std::vector<uint8_t> output(area + work);
    optimParam options{threads, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
    tone_settings s = balanced_settings(fastPath);
    const auto start = std::chrono::steady_clock::now();
    render r;
    r.code = lb1_tone_map(&d, &options, nullptr, &s, 0, nullptr, image.pixels.data(), work, output.data());
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Read back after the run, since the engine gets the settings by address and may change this
    // slot. The table's last column therefore shows the value the fast run ended with, not the one
    // requested.
    r.slot10 = s[10];
    // Cuts off the work bytes so that the comparison sees picture samples only.
    output.resize(area);
    r.rgb = std::move(output);
    return r;
}

rgb_image fitted(const rgb_image& image, int longSide)
{
    // A 2560 x 1600 photo gets the scale 0.4 and becomes 1024 x 640. Smaller photos are enlarged,
    // and neither side goes below 2 pixels.
    const double scale = double(longSide) / std::max(image.width, image.height);
    return resample(image, std::max(2, int(std::lround(image.width * scale))),
        std::max(2, int(std::lround(image.height * scale))));
}

}  // namespace

int main(int argc, char** argv)
{
    // An optional first argument sets the thread count.
    const int32_t threads = argc > 1 ? std::atoi(argv[1]) : int32_t(std::thread::hardware_concurrency());
    std::printf("%-20s %11s %9s %9s %9s %9s %6s\n", "photo", "size", "direct s", "fast s", "mean diff", "max diff",
        "slot10");
    double meanSum = 0;
    int maxAll = 0, photos = 0;
    for (const char* name : kPhotos) {
        const std::string path = testdata_path(std::string("photos/") + name);
        const rgb_image original = path.empty() ? rgb_image{} : read_jpeg(path);
        if (original.empty()) {
            std::printf("%-20s not found\n", name);
            continue;
        }
        const rgb_image image = fitted(original, kLongSide);
        const render direct = run(image, -1, threads);
        const render fast = run(image, 0, threads);
        // A negative code from either route means there is no valid pair to compare.
        if (direct.code < 0 || fast.code < 0) {
            std::printf("%-20s failed: %d %d\n", name, direct.code, fast.code);
            continue;
        }
        uint64_t sum = 0;
        int largest = 0;
        for (size_t i = 0; i < direct.rgb.size(); ++i) {
            const int diff = std::abs(int(direct.rgb[i]) - int(fast.rgb[i]));
            sum += diff;
            largest = std::max(largest, diff);
        }
        const double mean = double(sum) / double(direct.rgb.size());
        std::printf("%-20s %5dx%-5d %9.3f %9.3f %9.3f %9d %6.0f\n", name, image.width, image.height, direct.seconds,
            fast.seconds, mean, largest, fast.slot10);
        // Adds up the photos' means, so each photo weighs the same in the final average whatever
        // its pixel count.
        meanSum += mean;
        maxAll = std::max(maxAll, largest);
        ++photos;
    }
    // Avoids dividing by zero when no photo could be compared.
    if (photos > 0)
        std::printf("all photos: mean difference %.3f, largest %d (8-bit samples, %d threads)\n", meanSum / photos,
            maxAll, threads);
    return 0;
}
