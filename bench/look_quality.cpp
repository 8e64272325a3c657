// Renders every look of every given photo through ToneMapper and measures what a photographer sees
// first: how much is blown or crushed, how bright and how colourful the result is, how noisy flat
// areas become, and how far each look lies from every other one. Writes, into the output folder, a
// contact sheet (sheet.png: one row per photo, one column per look) and for each photo 1:1 crops of
// its brightest flat area, its darkest area and its busiest edge in every look (NAME-crops.png).
//
//   look_quality [--size PIXELS] [--out FOLDER] [--crop PIXELS] [--cell PIXELS] [--resources FOLDER]
//                [PHOTO.jpg ...]
//
// Photos are fitted into PIXELS x PIXELS before the looks run (default 1024; 0 keeps the full size).
// Without photos it takes every .jpg of the test data's photos folder. The output folder defaults to
// /tmp/look-quality.
//
// Per look and photo:
//   clip%   pixels with any channel at 254 or more
//   crush%  pixels with every channel at 2 or less
//   lum     mean luminance, 0.2126 R + 0.7152 G + 0.0722 B of the 8-bit samples
//   sat%    mean saturation, (max - min) / max of the three samples (0 for black)
//   flat-hf fine detail in the brightest flat area (mean distance of the luminance from its 3 x 3
//           mean) over the same figure of the original: above 1 the look amplifies noise and blocks
//   ms      the look's time through ToneMapper
//   cpu     the processor time of that run over all its threads, which a busy machine disturbs
//           less than the time on the clock
//   diff    mean absolute difference from each other look, per sample (0 to 255)
// The regions are chosen on the original, so every look's crop shows the same pixels.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "contact_sheet.h"
#include "engine/api/effect_preset.h"
#include "engine/api/looks.h"
#include "engine/api/tone_mapper.h"
#include "look_bench.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PngCodec.h"
#include "support/peer_timing.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace fs = std::filesystem;

namespace {

// The editor's seven looks, each named by its key, the preset looks read from the resources folder.
std::vector<EffectPreset> allLooks(const fs::path& resources)
{
    return look_list([](const char* key) { return std::string(key); },
        [&](const char* key) { return (resources / "presets" / (std::string(key) + "." + kPresetFileType)).string(); });
}

// ---- measures --------------------------------------------------------------------------------

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double luminanceOf(const uint8_t* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }

std::vector<float> luminancePlane(const rgb_image& image)
{
    std::vector<float> plane(size_t(image.width) * image.height);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = float(luminanceOf(&image.pixels[3 * i]));
    return plane;
}

struct region {
    const char* name;
    int x = 0, y = 0;
};

struct lookStats {
    double clipped = 0, crushed = 0, luminance = 0, saturation = 0, flatDetail = 0, ms = 0, cpuMs = 0;
};

// Mean distance of the luminance from its 3 x 3 mean inside a size x size square.
double fineDetail(const std::vector<float>& lum, int width, int height, const region& r, int size)
{
    double sum = 0;
    int count = 0;
    for (int y = std::max(1, r.y); y < std::min(height - 1, r.y + size); ++y)
        for (int x = std::max(1, r.x); x < std::min(width - 1, r.x + size); ++x) {
            double mean = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    mean += lum[size_t(y + dy) * width + x + dx];
            sum += std::fabs(lum[size_t(y) * width + x] - mean / 9.0);
            ++count;
        }
    return count ? sum / count : 0;
}

lookStats measure(const rgb_image& image)
{
    lookStats s;
    const size_t n = size_t(image.width) * image.height;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = &image.pixels[3 * i];
        const uint8_t hi = std::max({p[0], p[1], p[2]});
        const uint8_t lo = std::min({p[0], p[1], p[2]});
        s.clipped += hi >= 254;
        s.crushed += hi <= 2;
        s.luminance += luminanceOf(p);
        s.saturation += hi ? double(hi - lo) / hi : 0.0;
    }
    s.clipped *= 100.0 / n;
    s.crushed *= 100.0 / n;
    s.luminance /= n;
    s.saturation *= 100.0 / n;
    return s;
}

double meanDifference(const rgb_image& a, const rgb_image& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / a.pixels.size();
}

// Sums over any rectangle from a summed-area table of (width + 1) x (height + 1) entries.
struct summedArea {
    int width = 0;
    std::vector<double> table;

    summedArea(const std::vector<float>& plane, int w, int h) : width(w + 1), table(size_t(w + 1) * (h + 1), 0.0)
    {
        for (int y = 0; y < h; ++y) {
            double row = 0;
            for (int x = 0; x < w; ++x) {
                row += plane[size_t(y) * w + x];
                table[size_t(y + 1) * width + x + 1] = table[size_t(y) * width + x + 1] + row;
            }
        }
    }
    double sum(int x, int y, int w, int h) const
    {
        return table[size_t(y + h) * width + x + w] - table[size_t(y) * width + x + w] -
            table[size_t(y + h) * width + x] + table[size_t(y) * width + x];
    }
};

// The three squares of the original that the crops show: the brightest among the calmer half of all
// squares, the darkest, and the one with the strongest edges at a coarse scale (8 x 8 block means, so
// that fine texture counts less than the outline of a ridge against the sky).
std::vector<region> chooseRegions(const rgb_image& original, int size)
{
    const int w = original.width, h = original.height;
    const std::vector<float> lum = luminancePlane(original);
    std::vector<float> fine(lum.size(), 0.0f), coarse(lum.size(), 0.0f);
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x) {
            const size_t i = size_t(y) * w + x;
            fine[i] = std::fabs(lum[i + 1] - lum[i]) + std::fabs(lum[i + w] - lum[i]);
        }
    const int bw = w / 8, bh = h / 8;
    std::vector<float> blocks(size_t(bw) * bh, 0.0f);
    for (int y = 0; y < bh * 8; ++y)
        for (int x = 0; x < bw * 8; ++x)
            blocks[size_t(y / 8) * bw + x / 8] += lum[size_t(y) * w + x] / 64.0f;
    for (int by = 0; by + 1 < bh; ++by)
        for (int bx = 0; bx + 1 < bw; ++bx) {
            const size_t b = size_t(by) * bw + bx;
            const float edge = std::fabs(blocks[b + 1] - blocks[b]) + std::fabs(blocks[b + bw] - blocks[b]);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    coarse[size_t(by * 8 + 4 + y) * w + bx * 8 + 4 + x] = edge;
        }
    const summedArea lumSum(lum, w, h), fineSum(fine, w, h), coarseSum(coarse, w, h);

    struct candidate {
        int x, y;
        double lum, fine, coarse;
    };
    std::vector<candidate> candidates;
    const int step = std::max(1, size / 8);
    for (int y = 0; y + size <= h; y += step)
        for (int x = 0; x + size <= w; x += step)
            candidates.push_back(
                {x, y, lumSum.sum(x, y, size, size), fineSum.sum(x, y, size, size), coarseSum.sum(x, y, size, size)});
    std::vector<double> fines;
    for (const candidate& c : candidates)
        fines.push_back(c.fine);
    std::nth_element(fines.begin(), fines.begin() + fines.size() / 2, fines.end());
    const double calm = fines[fines.size() / 2];

    const candidate* bright = nullptr;
    const candidate* dark = &candidates[0];
    const candidate* edge = &candidates[0];
    for (const candidate& c : candidates) {
        if (c.fine <= calm && (!bright || c.lum > bright->lum))
            bright = &c;
        if (c.lum < dark->lum)
            dark = &c;
        if (c.coarse > edge->coarse)
            edge = &c;
    }
    return {{"brightest flat", bright->x, bright->y}, {"darkest", dark->x, dark->y},
        {"busiest edge", edge->x, edge->y}};
}

// ---- pictures --------------------------------------------------------------------------------

// The part of `image` from (left, top), width x height pixels, as a platform image.
std::shared_ptr<gfx::Image> imageOf(const rgb_image& image, int left, int top, int width, int height)
{
    std::vector<uint8_t> pixels(size_t(4) * width * height, 255);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            std::memcpy(&pixels[4 * (size_t(r) * width + c)],
                &image.pixels[3 * (size_t(top + r) * image.width + left + c)], 3);
    return gfx::Image::create({width, height, size_t(4) * width}, std::move(pixels));
}

// A sheet drawn as the look renderer draws its contact sheet, written as PNG so that the crops
// show the looks' own pixels and no second round of JPEG blocks.
void writeSheet(const fs::path& file, const std::vector<SheetRow>& rows, int cell)
{
    std::string error;
    const std::shared_ptr<gfx::Image> sheet = drawContactSheet(rows, cell);
    if (!sheet || !gfx::PngCodec::encodeFile(*sheet, file.string(), &error))
        std::fprintf(stderr, "%s: cannot write %s\n", file.string().c_str(), error.c_str());
}

// One row per region, one 1:1 crop per look.
void writeCrops(const fs::path& file, const std::vector<rgb_image>& renders, const std::vector<EffectPreset>& looks,
    const std::vector<region>& regions, int size)
{
    std::vector<SheetRow> rows;
    for (const region& r : regions) {
        SheetRow row;
        row.title = std::string(r.name) + " at " + std::to_string(r.x) + ", " + std::to_string(r.y);
        for (size_t c = 0; c < renders.size(); ++c) {
            row.tiles.push_back(imageOf(renders[c], r.x, r.y, size, size));
            row.labels.push_back(looks[c].displayName);
        }
        rows.push_back(std::move(row));
    }
    writeSheet(file, rows, size);
}

// ---- the run ---------------------------------------------------------------------------------

struct arguments {
    int size = 1024;
    int crop = 256;
    int cell = 240;
    fs::path out = "/tmp/look-quality";
    fs::path resources = resources_folder();
    std::vector<std::string> photos;
};

bool parse(int argc, char** argv, arguments& a)
{
    const struct {
        const char* name;
        int* value;
        int least;
    } numbers[] = {{"--size", &a.size, 0}, {"--crop", &a.crop, 16}, {"--cell", &a.cell, 32}};
    const struct {
        const char* name;
        fs::path* value;
    } folders[] = {{"--out", &a.out}, {"--resources", &a.resources}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        bool known = false;
        for (const auto& option : numbers)
            if (arg == option.name && i + 1 < argc) {
                *option.value = std::max(option.least, std::atoi(argv[++i]));
                known = true;
            }
        for (const auto& option : folders)
            if (!known && arg == option.name && i + 1 < argc) {
                *option.value = argv[++i];
                known = true;
            }
        if (!known && !arg.empty() && arg[0] == '-')
            return false;
        if (!known)
            a.photos.push_back(arg);
    }
    const std::string folder = a.photos.empty() ? testdata_path("photos") : std::string();
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder.empty() ? fs::path() : fs::path(folder), ignored))
        if (entry.path().extension() == ".jpg")
            a.photos.push_back(entry.path().string());
    std::sort(a.photos.begin(), a.photos.end());
    return true;
}

// Worst figures over all photos, to hold against the targets.
struct worst {
    std::vector<double> clippedRise, crushedRise, flatDetail;
    std::vector<double> ms, cpuMs;                     // sums over the photos
    std::vector<std::vector<double>> leastDifference;  // per pair of looks, over the photos
    std::vector<std::vector<std::string>> leastPhoto;
};

}  // namespace

int main(int argc, char** argv)
{
    arguments args;
    if (!parse(argc, argv, args)) {
        std::fprintf(stderr,
            "usage: %s [--size PIXELS] [--out FOLDER] [--crop PIXELS] [--cell PIXELS] [--resources FOLDER] [PHOTO.jpg "
            "...]\n",
            argv[0]);
        return 2;
    }
    if (args.photos.empty()) {
        std::fprintf(stderr, "no photos given and no test photos found\n");
        return 1;
    }
    std::error_code made;
    fs::create_directories(args.out, made);
    const std::vector<EffectPreset> looks = allLooks(args.resources);
    const size_t count = looks.size();
    worst w;
    w.clippedRise.assign(count, -1e9);
    w.crushedRise.assign(count, -1e9);
    w.flatDetail.assign(count, 0);
    w.ms.assign(count, 0);
    w.cpuMs.assign(count, 0);
    w.leastDifference.assign(count, std::vector<double>(count, 1e9));
    w.leastPhoto.assign(count, std::vector<std::string>(count));
    std::vector<SheetRow> rows;

    for (const std::string& path : args.photos) {
        rgb_image photo = read_jpeg(path);
        if (photo.empty()) {
            std::fprintf(stderr, "%s: cannot read\n", path.c_str());
            continue;
        }
        if (args.size > 0 && (photo.width > args.size || photo.height > args.size))
            photo = fitted(photo, args.size, args.size);
        const std::string name = fs::path(path).stem().string();
        const int crop = std::min({args.crop, photo.width, photo.height});
        const std::vector<region> regions = chooseRegions(photo, crop);

        std::vector<rgb_image> renders;
        std::vector<lookStats> stats;
        for (const EffectPreset& look : looks) {
            rgb_image render = photo;
            double ms = 0, cpuMs = 0;
            // As in the editor: only the two rendered methods go to the tone mapper.
            if (look.methodNumber == 1 || look.methodNumber == 3) {
                std::vector<uint8_t> buffer = to_rgba(photo, 4 * photo.width);
                const auto start = std::chrono::steady_clock::now();
                const double cpuStart = processCpuMs();
                const int32_t result =
                    ToneMapper().processPhoto(look, photo.width, photo.height, 4 * photo.width, buffer.data());
                cpuMs = processCpuMs() - cpuStart;
                ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                if (result < 0)
                    std::fprintf(stderr, "%s: %s failed (%d)\n", name.c_str(), look.displayName.c_str(), result);
                for (size_t i = 0; i < size_t(photo.width) * photo.height; ++i)
                    std::memcpy(&render.pixels[3 * i], &buffer[4 * i], 3);
            }
            lookStats s = measure(render);
            s.ms = ms;
            s.cpuMs = cpuMs;
            s.flatDetail = fineDetail(luminancePlane(render), render.width, render.height, regions[0], crop);
            renders.push_back(std::move(render));
            stats.push_back(s);
        }

        std::printf("\n%s %dx%d\n%-10s %6s %6s %6s %5s %7s %7s %7s   diff:", name.c_str(), photo.width, photo.height,
            "look", "clip%", "crush%", "lum", "sat%", "flat-hf", "ms", "cpu");
        for (const EffectPreset& look : looks)
            std::printf(" %5.5s", look.displayName.c_str());
        std::printf("\n");
        const double originalDetail = std::max(1e-6, stats[0].flatDetail);
        for (size_t a = 0; a < count; ++a) {
            const lookStats& s = stats[a];
            std::printf("%-10s %6.2f %6.2f %6.1f %5.1f %7.2f %7.1f %7.1f        ", looks[a].displayName.c_str(),
                s.clipped, s.crushed, s.luminance, s.saturation, s.flatDetail / originalDetail, s.ms, s.cpuMs);
            for (size_t b = 0; b < count; ++b) {
                if (a == b) {
                    std::printf(" %5s", "-");
                    continue;
                }
                const double d = meanDifference(renders[a], renders[b]);
                std::printf(" %5.1f", d);
                if (d < w.leastDifference[a][b]) {
                    w.leastDifference[a][b] = d;
                    w.leastPhoto[a][b] = name;
                }
            }
            std::printf("\n");
            w.clippedRise[a] = std::max(w.clippedRise[a], s.clipped - stats[0].clipped);
            w.crushedRise[a] = std::max(w.crushedRise[a], s.crushed - stats[0].crushed);
            w.flatDetail[a] = std::max(w.flatDetail[a], s.flatDetail / originalDetail);
            w.ms[a] += s.ms;
            w.cpuMs[a] += s.cpuMs;
        }
        std::fflush(stdout);

        writeCrops(args.out / (name + "-crops.png"), renders, looks, regions, crop);
        SheetRow row;
        row.title = name + "  " + std::to_string(photo.width) + " x " + std::to_string(photo.height);
        const int tileHeight = std::max(1, int(double(photo.height) * args.cell / photo.width + 0.5));
        for (size_t c = 0; c < count; ++c) {
            row.tiles.push_back(imageOf(resample(renders[c], args.cell, tileHeight), 0, 0, args.cell, tileHeight));
            row.labels.push_back(looks[c].displayName);
        }
        rows.push_back(std::move(row));
    }
    if (rows.empty())
        return 1;

    std::printf("\nworst over the photos: rise of clip%% and crush%% over the original, flat-hf; ms and cpu summed\n");
    for (size_t a = 1; a < count; ++a)
        std::printf("%-10s %+6.2f %+6.2f %6.2f %8.0f %8.0f\n", looks[a].displayName.c_str(), w.clippedRise[a],
            w.crushedRise[a], w.flatDetail[a], w.ms[a], w.cpuMs[a]);
    std::printf("\nleast difference of each pair of looks over the photos\n%-10s", "");
    for (const EffectPreset& look : looks)
        std::printf(" %5.5s", look.displayName.c_str());
    std::printf("\n");
    size_t leastA = 0, leastB = 1;
    for (size_t a = 0; a < count; ++a) {
        std::printf("%-10s", looks[a].displayName.c_str());
        for (size_t b = 0; b < count; ++b) {
            if (a == b)
                std::printf(" %5s", "-");
            else
                std::printf(" %5.1f", w.leastDifference[a][b]);
            if (a < b && w.leastDifference[a][b] < w.leastDifference[leastA][leastB]) {
                leastA = a;
                leastB = b;
            }
        }
        std::printf("\n");
    }
    std::printf("least of all: %.1f (%s / %s on %s)\n", w.leastDifference[leastA][leastB],
        looks[leastA].displayName.c_str(), looks[leastB].displayName.c_str(), w.leastPhoto[leastA][leastB].c_str());
    writeSheet(args.out / "sheet.png", rows, args.cell);
    std::printf("sheet and crops: %s\n", args.out.string().c_str());
    return 0;
}
