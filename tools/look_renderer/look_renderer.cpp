// The main program until the application's window exists: renders the editor's seven looks of one
// or more photos through ToneMapper, prints how long each look took, and writes a labelled contact
// sheet (one row per photo, one column per look). Without photos it renders the samples in the
// resources folder's samples/.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "contact_sheet.h"
#include "engine/api/effect_preset.h"
#include "engine/api/looks.h"
#include "engine/api/pixel_utils.h"
#include "engine/api/tone_mapper.h"
#include "options.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/JpegCodec.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSheetQuality = 0.9;

bool rendersWithToneMapper(int64_t method) { return method == kGradientMethod || method == kLocalContrastMethod; }

// The editor's seven looks, named and found as the editor names and finds them, but in the given
// resources folder; with a word for each preset whose method no renderer takes.
std::vector<EffectPreset> editorLooks(const std::string& resources)
{
    const foundation::Bundle bundle(resources);
    const auto name = [&](const char* key) { return bundle.localizedString(key); };
    const auto path = [&](const char* key) { return bundle.pathForResource(key, kPresetFileType).value_or(""); };
    std::vector<EffectPreset> looks = look_list(name, path);
    for (int i = kFirstPresetLook; i < kLookCount; ++i)
        if (!rendersWithToneMapper(looks[i].methodNumber))
            std::fprintf(stderr, "look_renderer: preset %s: method %lld has no renderer\n", kLookKeys[i],
                static_cast<long long>(looks[i].methodNumber));
    return looks;
}

// 4-byte pixels, rows back to back.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// The editor's bilinear resize; both sides at least 2, which it needs.
Picture resized(const Picture& picture, int width, int height)
{
    Picture out{std::max(2, width), std::max(2, height), {}};
    out.pixels.resize(size_t(4) * out.width * out.height);
    image_resize_bilinear(picture.width, picture.height, 4 * picture.width, out.width, out.height, 4 * out.width, 4, 8,
        picture.pixels.data(), out.pixels.data());
    return out;
}

// Fitted into box x box as the editor fits its preview (box 0 keeps the full size).
Picture fitted(const Picture& picture, int box)
{
    if (box <= 0 || (picture.width <= box && picture.height <= box))
        return picture;
    const double scale = std::min(double(box) / picture.width, double(box) / picture.height);
    return resized(picture, int(picture.width * scale + 0.5), int(picture.height * scale + 0.5));
}

Picture pictureOf(const gfx::Image& image)
{
    Picture picture{image.width(), image.height(), {}};
    picture.pixels.resize(size_t(4) * picture.width * picture.height);
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(image.pixels() + size_t(y) * image.bytesPerRow(), size_t(4) * picture.width,
            picture.pixels.begin() + ptrdiff_t(4) * picture.width * y);
    return picture;
}

std::shared_ptr<gfx::Image> imageOf(Picture picture)
{
    const size_t stride = size_t(4) * picture.width;
    return gfx::Image::create({picture.width, picture.height, stride}, std::move(picture.pixels));
}

std::vector<std::string> samplePhotos(const fs::path& resources)
{
    std::vector<std::string> photos;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(resources / "samples", ignored))
        if (entry.path().extension() == ".jpg")
            photos.push_back(entry.path().string());
    std::sort(photos.begin(), photos.end());
    return photos;
}

}  // namespace

int main(int argc, char** argv)
{
    RenderOptions defaults;
    defaults.resources = foundation::Bundle::main().resourceFolder();
    std::string error;
    const std::optional<RenderOptions> parsed = parseOptions({argv + 1, argv + argc}, defaults, error);
    if (!parsed) {
        std::fprintf(stderr, "look_renderer: %s\n%s\n", error.c_str(), kUsage);
        return 2;
    }
    RenderOptions options = *parsed;
    if (options.photos.empty())
        options.photos = samplePhotos(options.resources);
    if (options.photos.empty()) {
        std::fprintf(stderr, "look_renderer: no photos given and none in %s\n",
            (fs::path(options.resources) / "samples").string().c_str());
        return 1;
    }
    const std::vector<EffectPreset> looks = editorLooks(options.resources);

    std::vector<SheetRow> rows;
    std::printf("%-24s %-11s %-10s %6s %7s %9s\n", "photo", "size", "look", "method", "result", "ms");
    for (const std::string& path : options.photos) {
        std::string reason;
        const std::shared_ptr<gfx::Image> decoded = readPhoto(path, reason);
        if (!decoded) {
            std::fprintf(stderr, "look_renderer: %s: %s\n", path.c_str(), reason.c_str());
            continue;
        }
        const Picture photo = fitted(pictureOf(*decoded), options.size);
        const std::string name = fs::path(path).filename().string();
        SheetRow row;
        row.title = name + "  " + std::to_string(photo.width) + " \u00d7 " + std::to_string(photo.height);
        for (const EffectPreset& look : looks) {
            Picture rendered = photo;
            double ms = 0;
            int32_t result = 0;
            // As in the editor: only the two rendered methods go to the tone mapper.
            if (rendersWithToneMapper(look.methodNumber)) {
                const auto start = std::chrono::steady_clock::now();
                result = ToneMapper().processPhoto(look, rendered.width, rendered.height, 4 * rendered.width,
                    rendered.pixels.data());
                ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            }
            std::printf("%-24s %5dx%-5d %-10s %6lld %7d %9.1f\n", name.c_str(), photo.width, photo.height,
                look.displayName.c_str(), static_cast<long long>(look.methodNumber), result, ms);
            std::fflush(stdout);
            const int tileHeight = int(double(photo.height) * options.cell / photo.width + 0.5);
            row.tiles.push_back(imageOf(resized(rendered, options.cell, tileHeight)));
            row.labels.push_back(
                ms > 0 ? look.displayName + "  " + std::to_string(int(ms + 0.5)) + " ms" : look.displayName);
        }
        rows.push_back(std::move(row));
    }
    const std::shared_ptr<gfx::Image> sheet = drawContactSheet(rows, options.cell);
    if (!sheet)
        return 1;
    if (!gfx::JpegCodec::encodeFile(*sheet, kSheetQuality, options.out, &error)) {
        std::fprintf(stderr, "look_renderer: %s: %s\n", options.out.c_str(), error.c_str());
        return 1;
    }
    std::printf("contact sheet: %s (%d x %d)\n", options.out.c_str(), sheet->width(), sheet->height());
    return 0;
}
