// Renders the "Balanced" look of the local-contrast method on every test photo, full size and as an
// 800-pixel-wide preview (JPEG and PPM) beside one of the original, and 800 x 500 pieces at full
// resolution (PPM), for judging by eye. Usage: lb1_balanced_photos [output folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/local_contrast/lb1_tone_map.h"
#include "support/looks.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

// Binary PPM beside the JPEG previews, for viewers that take no JPEG.
void write_ppm(const std::string& path, const rgb_image& image)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
    std::fwrite(image.pixels.data(), 1, image.pixels.size(), file);
    std::fclose(file);
}

// Method-3 settings of "Balanced": Strength, ToneCompression, LightingEffect, WhiteClip, BlackClip;
// slot 10 = -1 keeps the run on the direct route.
// A 1:1 piece of an image, for looking at edges at full resolution.
rgb_image crop(const rgb_image& image, int left, int top, int width, int height)
{
    width = std::min(width, image.width - left);
    height = std::min(height, image.height - top);
    rgb_image out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        std::copy_n(&image.pixels[(static_cast<size_t>(top + y) * image.width + left) * 3], width * 3,
            &out.pixels[static_cast<size_t>(y) * width * 3]);
    return out;
}

rgb_image render(const rgb_image& photo, int threads)
{
    const image_desc desc{photo.width, photo.height, 3, 8, 8, 3 * photo.width, 3 * photo.width, 0, 0, 0};
    const optimParam options{threads, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
    tone_settings settings = balanced_settings();
    rgb_image out{photo.width, photo.height, {}};
    out.pixels.resize(static_cast<size_t>(photo.width) * photo.height * 3);
    const int32_t result =
        lb1_tone_map(&desc, &options, nullptr, &settings, 0, nullptr, photo.pixels.data(), 0, out.pixels.data());
    if (result != photo.height)
        std::fprintf(stderr, "lb1_tone_map returned %d\n", result);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "/tmp/lumarex-balanced";
    std::filesystem::create_directories(folder);
    const std::string photos = testdata_path("photos");
    if (photos.empty()) {
        std::fprintf(stderr, "test data not found\n");
        return 1;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(photos))
        if (entry.path().extension() == ".jpg")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const rgb_image photo = read_jpeg(file.string());
        if (photo.empty())
            continue;
        const auto start = std::chrono::steady_clock::now();
        const rgb_image out = render(photo, static_cast<int>(std::thread::hardware_concurrency()));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string stem = file.stem().string();
        const int previewWidth = 800, previewHeight = photo.height * 800 / photo.width;
        write_jpeg(folder + "/" + stem + ".jpg", out);
        const rgb_image preview = resample(out, previewWidth, previewHeight);
        const rgb_image original = resample(photo, previewWidth, previewHeight);
        write_jpeg(folder + "/" + stem + "-preview.jpg", preview);
        write_jpeg(folder + "/" + stem + "-original-preview.jpg", original);
        write_ppm(folder + "/" + stem + "-preview.ppm", preview);
        write_ppm(folder + "/" + stem + "-original-preview.ppm", original);
        write_ppm(folder + "/" + stem + "-crop.ppm", crop(out, photo.width / 4, photo.height / 4, 800, 500));
        write_ppm(folder + "/" + stem + "-original-crop.ppm", crop(photo, photo.width / 4, photo.height / 4, 800, 500));
        std::printf("%-20s %5d x %-5d %.2f s\n", stem.c_str(), photo.width, photo.height, seconds);
    }
    return 0;
}
