// Decoding and encoding (quality 1.0) the 2560 x 1600 test photos with the platform's JPEG codec,
// as a save or share of a full-resolution photo does. Input: the photos as they are, read once.
#include "platform/foundation/AtomicFile.h"
#include "platform/graphics/ImageProperties.h"
#include "platform/graphics/JpegCodec.h"

#include "support/testdata.h"

#include <benchmark/benchmark.h>

namespace {

// The benchmark argument is an index into this list, so the ranges registered at the end must
// change with it. Index 3 is also picked on its own for the metadata run.
const char* const photos[] = {"photos/evening-glow.jpg", "photos/forest-path.jpg", "photos/fallen-leaf.jpg",
    "photos/colorful-cups.jpg"};

// Reads the file outside the timed loop. On failure it marks the run as skipped and returns an
// empty string; the caller carries on, but its timed loop then makes no passes.
std::string file_bytes(benchmark::State& state)
{
    std::string path = testdata_path(photos[state.range(0)]);
    auto bytes = path.empty() ? std::nullopt : foundation::AtomicFile::read(path);
    if (!bytes)
        state.SkipWithError("test photo not found");
    state.SetLabel(photos[state.range(0)]);
    return bytes.value_or("");
}

void decode_photo(benchmark::State& state)
{
    std::string bytes = file_bytes(state);
    // Only views the bytes, so the string must outlive every decode.
    std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    for (auto _ : state) {
        auto image = gfx::JpegCodec::decode(span);
        benchmark::DoNotOptimize(image);
    }
}

// The photo is decoded once beforehand, so only encoding is timed.
void encode_photo_best_quality(benchmark::State& state)
{
    std::string bytes = file_bytes(state);
    auto image = gfx::JpegCodec::decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    if (!image) {
        state.SkipWithError("cannot decode");
        return;
    }
    size_t size = 0;
    for (auto _ : state) {
        auto jpeg = gfx::JpegCodec::encode(*image, 1.0);
        size = jpeg.size();
        benchmark::DoNotOptimize(jpeg);
    }
    // The size of the last JPEG made, not a sum over the iterations.
    state.counters["bytes"] = static_cast<double>(size);
}

// Pixels and properties are both read before timing, so each pass covers encoding with the
// metadata but not parsing it.
void encode_photo_with_metadata(benchmark::State& state)
{
    std::string bytes = file_bytes(state);
    std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    auto image = gfx::JpegCodec::decode(span);
    auto properties = gfx::ImageProperties::read(span);
    if (!image || !properties) {
        state.SkipWithError("cannot decode");
        return;
    }
    for (auto _ : state) {
        auto jpeg = gfx::ImageProperties::encodeJpeg(*image, *properties, 1.0);
        benchmark::DoNotOptimize(jpeg);
    }
}

}

// Both ends are included: four runs, one per photo.
BENCHMARK(decode_photo)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(encode_photo_best_quality)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(encode_photo_with_metadata)->Arg(3)->Unit(benchmark::kMillisecond);
