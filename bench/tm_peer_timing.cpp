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
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/effect_preset.h"
#include "engine/preset_reader.h"
#include "engine/tone_mapper.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace fs = std::filesystem;

namespace {

const char* const kLooks[] = {"Enhanced", "Painterly", "Surreal"};

fs::path resources_folder()
{
    fs::path beside = fs::path(__FILE__).parent_path().parent_path() / "resources";
    return fs::exists(beside) ? beside : fs::current_path() / "resources";
}

// Read as the editor reads a preset file: first its method, then that method's slots.
EffectPreset preset_look(const char* name)
{
    const std::string path = (resources_folder() / "presets" / (std::string(name) + ".xmp")).string();
    tone_settings settings{};
    EffectPreset look;
    look.displayName = name;
    look.methodNumber = xmp_read_settings_file(path.c_str(), kPresetQueryMethod, nullptr);
    xmp_read_settings_file(path.c_str(), static_cast<int32_t>(look.methodNumber), &settings);
    look.settings.assign(settings.slot, settings.slot + kToneSettingsCount);
    if (look.methodNumber != 1)
        std::fprintf(stderr, "%s: method %lld, not the gradient-domain method\n", path.c_str(),
            static_cast<long long>(look.methodNumber));
    return look;
}

double render(const EffectPreset& look, const rgb_image& image)
{
    std::vector<uint8_t> buffer = to_rgba(image, 4 * image.width);
    const auto start = std::chrono::steady_clock::now();
    const int32_t rows = ToneMapper().processPhoto(look, image.width, image.height, 4 * image.width, buffer.data());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rows < 0)
        std::fprintf(stderr, "ToneMapper failed (%d) for %s\n", rows, look.displayName.c_str());
    return seconds;
}

struct timing {
    double best, median;
};

timing repeat(const EffectPreset& look, const rgb_image& image, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(render(look, image));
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
double peak_bytes_per_pixel(const EffectPreset& look, const rgb_image& image)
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
        render(look, image);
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
    const rgb_image thumbnail = resample(centre_square(image), 450, 450);
    const rgb_image preview = fitted(image, 1024, 768);
    std::printf("%d x %d, ToneMapper with %d threads\n", image.width, image.height, engine_processor_count());
    for (const char* name : kLooks) {
        const EffectPreset look = preset_look(name);
        render(look, thumbnail);  // first touch of the allocator and the caches
        const timing full = repeat(look, image, runs);
        const double perPixel = peak_bytes_per_pixel(look, image);
        const timing thumb = repeat(look, thumbnail, 5);
        const timing small = repeat(look, preview, 5);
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
        return make_input(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "once") == 0) {
        const rgb_image image = read_jpeg(argv[2]);
        if (image.empty())
            return 1;
        std::printf("%s %d x %d: %.4f s\n", argv[3], image.width, image.height, render(preset_look(argv[3]), image));
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "run") == 0)
        return run(argv[2], argc >= 4 ? std::max(1, std::atoi(argv[3])) : 3);
    std::fprintf(stderr, "usage: tm_peer_timing make-input FILE.jpg | run FILE.jpg [runs] | once FILE.jpg LOOK\n");
    return 2;
}
