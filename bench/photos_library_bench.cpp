// The photo library over a 2,000-photo Pictures folder: listing it (the Camera Roll's enumeration
// with every file's content test) and making the first screen of the picker's grid, the newest 28
// thumbnails (a phone held upright: 4 x 7 cells) or 108 (a tablet held sideways: 12 x 9), with a
// cold thumbnail cache (emptied before each run) and a warm one. Input: eight 640 x 400 JPEGs
// (quality 0.9, with EXIF) made from the test photo colorful-cups.jpg by the codec's DCT scaling and
// a bilinear fit, copied round-robin into a temporary folder; the cache is a temporary folder too.
// Also one cold thumbnail of the full 2560 x 1600 test photo, which is what a camera's photos cost.
#include "platform/graphics/ImageProperties.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/photos/AssetsLibrary.h"
#include "platform/photos/PhotoDecoding.h"
#include "platform/photos/PicturesFolder.h"
#include "platform/photos/ThumbnailCache.h"

#include "support/testdata.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

constexpr int photoCount = 2000;

struct Library {
    std::string scratch = make_temp_folder();
    std::string pictures = scratch + "/Pictures";
    std::string cache = scratch + "/cache";
    bool ready = false;

    Library()
    {
        setenv(photos::PicturesFolder::overrideVariable, pictures.c_str(), 1);
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        std::filesystem::create_directories(pictures);
        auto source = gfx::JpegCodec::decodeFileScaledToFit(testdata_path("photos/colorful-cups.jpg"), 1280, 800);
        if (!source)
            return;
        std::vector<std::string> samples;
        for (int i = 0; i < 8; ++i) {
            // Eight different crops, so the files differ as a camera's do.
            auto fitted = photos::drawUprightFitted(*source, gfx::ImageOrientation::Up, {640 + 40 * i, 400 + 25 * i});
            std::string path = scratch + "/sample" + std::to_string(i) + ".jpg";
            foundation::Json exif = {{gfx::imageProperty::TiffDictionary, {{"Make", "Lumarex"}, {"Model", "Bench"}}}};
            if (!fitted || !gfx::ImageProperties::writeJpegFile(*fitted, exif, 0.9, path))
                return;
            samples.push_back(path);
        }
        for (int i = 0; i < photoCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%04d.jpg", i + 1);
            std::filesystem::copy_file(samples[size_t(i) % samples.size()], pictures + "/" + name);
        }
        ready = true;
    }
    ~Library() { remove_temp_folder(scratch); }
};

Library& library()
{
    static Library instance;
    return instance;
}

// The Camera Roll as the picker gets it: the group's report, then its photos.
std::vector<std::shared_ptr<photos::Asset>> listCameraRoll()
{
    std::mutex lock;
    std::condition_variable done;
    std::shared_ptr<photos::AssetsGroup> roll;
    bool finished = false;
    std::make_shared<photos::AssetsLibrary>()->enumerateGroupsWithTypes(
        photos::AssetsGroupSavedPhotos,
        [&](std::shared_ptr<photos::AssetsGroup> group, bool&) {
            std::lock_guard guard(lock);
            if (group)
                roll = group;
            else
                finished = true;
            done.notify_all();
        },
        [&](const photos::Error&) {
            std::lock_guard guard(lock);
            finished = true;
            done.notify_all();
        });
    std::unique_lock guard(lock);
    done.wait(guard, [&] { return finished; });
    std::vector<std::shared_ptr<photos::Asset>> assets;
    if (roll)
        roll->enumerateAssetsUsingBlock([&](std::shared_ptr<photos::Asset> asset, long, bool&) {
            if (asset)
                assets.push_back(asset);
        });
    return assets;
}

bool requireLibrary(benchmark::State& state)
{
    if (!library().ready)
        state.SkipWithError("test photo colorful-cups.jpg not found");
    return library().ready;
}

void listTwoThousandPhotos(benchmark::State& state)
{
    if (!requireLibrary(state))
        return;
    size_t count = 0;
    for (auto _ : state)
        count = listCameraRoll().size();
    state.counters["photos"] = double(count);
}

// The newest cells first, as the grid loads them.
void firstScreen(const std::vector<std::shared_ptr<photos::Asset>>& assets, long cells)
{
    for (long i = 0; i < cells && i < long(assets.size()); ++i)
        benchmark::DoNotOptimize(assets[assets.size() - 1 - size_t(i)]->thumbnail());
}

void firstScreenColdCache(benchmark::State& state)
{
    if (!requireLibrary(state))
        return;
    auto assets = listCameraRoll();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(library().cache);
        state.ResumeTiming();
        firstScreen(assets, state.range(0));
    }
    state.counters["thumbnails"] = double(state.range(0));
}

void firstScreenWarmCache(benchmark::State& state)
{
    if (!requireLibrary(state))
        return;
    auto assets = listCameraRoll();
    firstScreen(assets, state.range(0));
    for (auto _ : state)
        firstScreen(assets, state.range(0));
    state.counters["thumbnails"] = double(state.range(0));
}

void coldThumbnailOfAFullSizePhoto(benchmark::State& state)
{
    std::string photo = testdata_path("photos/colorful-cups.jpg");
    if (photo.empty() || !requireLibrary(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(library().cache);
        state.ResumeTiming();
        benchmark::DoNotOptimize(photos::ThumbnailCache::thumbnailForFile(photo, photos::ThumbnailCache::Size::Large));
    }
}

}  // namespace

BENCHMARK(listTwoThousandPhotos)->Unit(benchmark::kMillisecond);
BENCHMARK(firstScreenColdCache)->Arg(28)->Arg(108)->Unit(benchmark::kMillisecond);
BENCHMARK(firstScreenWarmCache)->Arg(28)->Arg(108)->Unit(benchmark::kMillisecond);
BENCHMARK(coldThumbnailOfAFullSizePhoto)->Unit(benchmark::kMillisecond);
