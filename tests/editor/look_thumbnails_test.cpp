#include <gtest/gtest.h>

#include <string>

#include "editor/look_thumbnails.h"
#include "editor/preview_geometry.h"
#include "engine/api/looks.h"
#include "engine/api/pixel_utils.h"
#include "engine/api/tone_mapper.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

std::vector<EffectPreset> shippedLooks()
{
    return look_list([](const char* key) { return std::string(key); },
        [](const char* key) {
            return std::string(LUMAREX_SOURCE_DIR) + "/resources/presets/" + key + "." + kPresetFileType;
        });
}

struct Preview {
    std::vector<uint8_t> bytes;
    int32_t width, height, rowBytes;
};

// A test photo resampled to the preview's size, in rows as the editor makes them at open.
Preview previewOf(const char* photo, int32_t width, int32_t height)
{
    const rgb_image read = read_jpeg(testdata_path(std::string("photos/") + photo));
    EXPECT_FALSE(read.empty()) << photo;
    const int32_t rowBytes = previewRowBytes(width);
    return {to_rgba(resample(read, width, height), rowBytes), width, height, rowBytes};
}

// Each look rendered alone, one after another, the way the thumbnails have always been made: the
// preview resized, cut to its top-left square, and the square through the tone mapper.
std::vector<std::vector<uint8_t>> oneAfterAnother(const std::vector<EffectPreset>& looks, const Preview& preview,
    int32_t fittedWidth, int32_t fittedHeight, bool offset)
{
    const int32_t side = std::min(fittedWidth, fittedHeight);
    std::vector<std::vector<uint8_t>> out;
    for (const EffectPreset& look : looks) {
        std::vector<uint8_t> fitted(size_t(fittedWidth) * size_t(fittedHeight) * 4, 0);
        image_resize_bilinear(preview.width, preview.height, preview.rowBytes, fittedWidth, fittedHeight,
            4 * fittedWidth, 4, 8, preview.bytes.data(), fitted.data());
        std::vector<uint8_t> square(size_t(side) * size_t(side) * 4 + (offset ? 1 : 0), 0);
        image_crop_copy(8, 4 * fittedWidth, side, side, 4 * side, 4, 0, 0, fitted.data(), square.data());
        if (look.methodNumber == kGradientMethod || look.methodNumber == kLocalContrastMethod)
            ToneMapper().processPhoto(look, side, side, 4 * side, square.data() + (offset ? 1 : 0));
        else
            square.resize(size_t(side) * size_t(side) * 4);
        out.push_back(std::move(square));
    }
    return out;
}

TEST(LookThumbnails, RenderedTogetherTheyMatchEachLookRenderedAlone)
{
    struct Case {
        int32_t width, height;  // the preview
        int32_t fitted[2];      // into 450 x 450, by hand: 640 x 450/1024 = 281.25, 642 x 450/1024 = 282.1
        bool offset;
        int32_t processors;  // shared between the renders; 0: the machine's
    };
    const Case cases[] = {
        {1024, 640, {450, 281}, false, 0},
        {1024, 640, {450, 281}, true, 0},
        // Portrait, with rows padded past the pixels (4 x 642 = 2568, rounded up to 2576).
        {642, 1024, {282, 450}, true, 0},
        // Every render on one thread; and more threads than most machines have.
        {1024, 640, {450, 281}, false, 1},
        {642, 1024, {282, 450}, false, 40},
    };
    const std::vector<EffectPreset> looks = shippedLooks();
    ASSERT_EQ(looks.size(), size_t(kLookCount));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.offset ? " offset" : "") + ", " +
            std::to_string(c.processors) + " processors");
        const Preview preview = previewOf("evening-glow.jpg", c.width, c.height);
        const ThumbnailSquare square = thumbnailSquare(preview.bytes.data(), preview.width, preview.height,
            preview.rowBytes, c.fitted[0], c.fitted[1]);
        ASSERT_EQ(square.side, std::min(c.fitted[0], c.fitted[1]));
        const auto together = lookThumbnailPixels(looks, square, c.offset, c.processors);
        const auto alone = oneAfterAnother(looks, preview, c.fitted[0], c.fitted[1], c.offset);
        ASSERT_EQ(together.size(), alone.size());
        for (size_t i = 0; i < looks.size(); ++i)
            EXPECT_TRUE(together[i] == alone[i]) << looks[i].displayName;
        // The looks that are not tone-mapped keep the square itself.
        EXPECT_TRUE(together[kOriginalLook] == square.pixels);
    }
}

TEST(LookThumbnails, ProcessorsAreSharedByEachRendersCost)
{
    // Costs: 2 for a gradient-domain look, 1 for a local-contrast one; the local-contrast looks
    // (Balanced 1, Vibrant 3, Grunge 6) share one thread, costing 3 of the 9 in all.
    const std::vector<EffectPreset> looks = shippedLooks();
    ASSERT_EQ(looks.size(), size_t(kLookCount));
    const std::vector<size_t> chain = {1, 3, 6};
    struct Case {
        int32_t processors;
        int32_t chainThreads, gradientThreads;  // by hand: floor(P x 3 / 9) and floor(P x 2 / 9), at least 1
    };
    const Case cases[] = {
        {15, 6, 3},   // 5 + 3 x 3 = 14: the one left over goes to the costliest, the chain
        {32, 11, 7},  // 10 + 3 x 7 = 31, plus one
        {9, 3, 2},    // exact
        {4, 1, 1},    // 1 + 0 + 0 + 0 raised to one each: 4
        {1, 1, 1},    // more renders than processors: one each all the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.processors) + " processors");
        const std::vector<ThumbnailRender> renders = thumbnailRenders(looks, c.processors);
        ASSERT_EQ(renders.size(), size_t(4));
        EXPECT_EQ(renders[0].looks, chain);
        EXPECT_EQ(renders[0].threads, c.chainThreads);
        // Then Enhanced, Painterly and Surreal, each alone, in look order.
        const size_t gradient[] = {2, 4, 5};
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(renders[k + 1].looks, std::vector<size_t>{gradient[k]});
            EXPECT_EQ(renders[k + 1].threads, c.gradientThreads);
        }
    }

    // Without the local-contrast looks the gradient-domain ones split the processors evenly; with
    // no tone-mapped look there is nothing to render.
    const std::vector<EffectPreset> gradientOnly = {looks[2], looks[0], looks[4], looks[5]};
    const std::vector<ThumbnailRender> even = thumbnailRenders(gradientOnly, 15);
    ASSERT_EQ(even.size(), size_t(3));
    for (const ThumbnailRender& r : even)
        EXPECT_EQ(r.threads, 5);
    EXPECT_EQ(even[1].looks, std::vector<size_t>{2});
    EXPECT_TRUE(thumbnailRenders({looks[0]}, 15).empty());
}

}  // namespace
