#include "editor/look_thumbnails.h"

#include <algorithm>
#include <functional>
#include <system_error>
#include <thread>

#include "engine/api/pixel_utils.h"
#include "engine/api/tone_mapper.h"

ThumbnailSquare thumbnailSquare(const uint8_t* preview, int32_t width, int32_t height, int32_t rowBytes,
    int32_t fittedWidth, int32_t fittedHeight)
{
    std::vector<uint8_t> fitted(size_t(fittedWidth) * size_t(fittedHeight) * 4, 0);
    image_resize_bilinear(width, height, rowBytes, fittedWidth, fittedHeight, 4 * fittedWidth, 4, 8, preview,
        fitted.data());
    const int32_t side = std::min(fittedWidth, fittedHeight);
    if (fittedWidth == fittedHeight)
        return {std::move(fitted), side};
    std::vector<uint8_t> cut(size_t(side) * size_t(side) * 4, 0);
    image_crop_copy(8, 4 * fittedWidth, side, side, 4 * side, 4, 0, 0, fitted.data(), cut.data());
    return {std::move(cut), side};
}

bool rendersWithToneMapper(int64_t method) { return method == kGradientMethod || method == kLocalContrastMethod; }

namespace {

// One render's cost on one thread at thumbnail size, relative: a gradient-domain look takes 1.3 to
// 2 times as long as a local-contrast one (281 x 281: 15-41 ms against 16-25 ms, by look and load).
int64_t renderCost(int64_t method) { return method == kGradientMethod ? 2 : 1; }

}  // namespace

std::vector<ThumbnailRender> thumbnailRenders(const std::vector<EffectPreset>& looks, int32_t processors)
{
    std::vector<ThumbnailRender> renders;
    std::vector<int64_t> costs;
    ThumbnailRender chain;
    int64_t chainCost = 0;
    for (size_t i = 0; i < looks.size(); ++i) {
        const int64_t method = looks[i].methodNumber;
        if (!rendersWithToneMapper(method))
            continue;
        if (method == kLocalContrastMethod) {
            chain.looks.push_back(i);
            chainCost += renderCost(method);
        } else {
            renders.push_back({{i}, 1});
            costs.push_back(renderCost(method));
        }
    }
    if (!chain.looks.empty()) {
        renders.push_back(std::move(chain));
        costs.push_back(chainCost);
    }
    // Costliest first (a stable order among equals), so that it also starts first.
    std::vector<size_t> order(renders.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return costs[a] > costs[b]; });
    int64_t total = 0;
    for (int64_t c : costs)
        total += c;
    // Each its share rounded down (at least one); what rounding leaves goes one by one from the
    // costliest on.
    std::vector<ThumbnailRender> shared;
    int64_t given = 0;
    for (size_t k : order) {
        ThumbnailRender r = std::move(renders[k]);
        r.threads = int32_t(std::max<int64_t>(1, int64_t(processors) * costs[k] / total));
        given += r.threads;
        shared.push_back(std::move(r));
    }
    for (size_t k = 0; given < processors && !shared.empty(); k = (k + 1) % shared.size(), ++given)
        ++shared[k].threads;
    return shared;
}

std::vector<std::vector<uint8_t>> lookThumbnailPixels(const std::vector<EffectPreset>& looks,
    const ThumbnailSquare& square, bool offset, int32_t processors)
{
    std::vector<std::vector<uint8_t>> thumbnails(looks.size(), square.pixels);
    const int32_t side = square.side;
    const std::vector<ThumbnailRender> renders =
        thumbnailRenders(looks, processors > 0 ? processors : engine_processor_count());
    auto render = [&](const ThumbnailRender& share) {
        ToneMapper mapper(share.threads);
        for (size_t i : share.looks) {
            // Through the offset the engine writes one byte past the pixels.
            const size_t shift = offset ? 1 : 0;
            std::vector<uint8_t>& pixels = thumbnails[i];
            pixels.resize(pixels.size() + shift, 0);
            mapper.processPhoto(looks[i], side, side, 4 * side, pixels.data() + shift);
        }
    };
    // At thumbnail size much of each render is serial, so the renders overlap, each on its share
    // of the processors rather than all of them, which would keep the workers waiting on each other.
    std::vector<std::thread> threads;
    for (size_t k = 0; k < renders.size(); ++k) {
        if (k + 1 == renders.size()) {
            render(renders[k]);  // the last on the calling thread, which would only wait otherwise
            break;
        }
        try {
            threads.emplace_back(render, std::cref(renders[k]));
        } catch (const std::system_error&) {
            render(renders[k]);  // no thread to be had: this one on the calling thread
        }
    }
    for (std::thread& t : threads)
        t.join();
    return thumbnails;
}
