// Time and peak memory of one gradient-domain run on a 4000 x 2500 image, for bench/compare_fattal.sh.
//
//   gradient_compare --write-ppm PATH          writes the benchmark image (binary PPM) for a peer
//   gradient_compare --run light|slider N      one run with N threads; prints one result line
//
// The image is photos/evening-glow.jpg (2560 x 1600) enlarged bilinearly to 4000 x 2500 with the
// test support's resample. The look is a typical method-1 look; "light" is SmoothingMode 0
// (multigrid), "slider" SmoothingMode 1 (conjugate gradients).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "engine/api/records.h"
#include "engine/gradient/tm_tone_map.h"
#include "support/looks.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 2500;

rgb_image benchmark_image()
{
    rgb_image photo = read_jpeg(testdata_path("photos/evening-glow.jpg"));
    if (photo.empty())
        return photo;
    return resample(photo, kWidth, kHeight);
}

// Resident memory now, in bytes.
long resident_bytes()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

long peak_bytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

int write_ppm(const char* path)
{
    rgb_image image = benchmark_image();
    if (image.empty()) {
        std::fprintf(stderr, "photos/evening-glow.jpg not found\n");
        return 1;
    }
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return 1;
    std::fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
    bool ok = std::fwrite(image.pixels.data(), 1, image.pixels.size(), f) == image.pixels.size();
    std::fclose(f);
    return ok ? 0 : 1;
}

int run(const char* solver, int threads)
{
    rgb_image image = benchmark_image();
    if (image.empty()) {
        std::fprintf(stderr, "photos/evening-glow.jpg not found\n");
        return 1;
    }
    const bool slider = std::strcmp(solver, "slider") == 0;
    tone_settings s = gradient_test_look(slider ? 1.0f : 0.0f);
    image_desc d{kWidth, kHeight, 3, 8, 8, 3 * kWidth, 3 * kWidth, 0, 0, 0};
    float lin[256], exponent[256];
    lin_table_build(0, 256, lin);
    exponent_table_build(exponent, -8);
    optimParam options{};
    options.threadCount = threads;
    tm_stats stats{};

    const long before = resident_bytes();
    auto start = std::chrono::steady_clock::now();
    // As the editor's tone mapper does: size, allocate zero-filled, run.
    uint64_t total = 0;
    tm_work_size(2, &d, &s, nullptr, &total);
    uint8_t* work = static_cast<uint8_t*>(std::calloc(total, 1));
    int32_t code =
        work ? tm_tone_map(2, &d, &options, &s, &stats, exponent, lin, nullptr, image.pixels.data(), work) : -4;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = peak_bytes();
    std::free(work);

    const double pixels = double(kWidth) * kHeight;
    std::printf("engine %-6s %2d thread%s  %7.3f s  %6.1f ns/pixel  peak %6.1f bytes/pixel "
                "(work buffer %.1f)  result %d\n",
        solver, threads, threads == 1 ? " " : "s", seconds, seconds * 1e9 / pixels, (peak - before) / pixels,
        total / pixels, code);
    std::printf("SECONDS %s %d %.6f\n", solver, threads, seconds);
    return code < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-ppm") == 0)
        return write_ppm(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--run") == 0)
        return run(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: %s --write-ppm PATH | --run light|slider THREADS\n", argv[0]);
    return 2;
}
