#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "editor/full_render.h"
#include "engine/api/looks.h"
#include "engine/api/tone_mapper.h"
#include "render_reference.h"
#include "sharing/output_sizes.h"

namespace {

// A photo with structure in every channel, so that a pixel out of place shows.
std::shared_ptr<gfx::Image> patternPhoto(int width, int height, gfx::BitmapInfo layout = gfx::PhotoBitmapInfo)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(40 + (x * 160) / width + (x * 7 + y * 3) % 13);
            p[1] = uint8_t(30 + (y * 150) / height + (x * 5 + y * 11) % 17);
            p[2] = uint8_t(20 + ((x + y) * 90) / (width + height) + (x * y) % 7);
            p[3] = 255;
        }
    return gfx::Image::create({width, height, size_t(width) * 4, layout}, std::move(pixels));
}

TEST(FullRender, TheBoxIsFittedWithoutEnlargingOrTakenExactly)
{
    struct Case {
        gfx::Size source;
        int32_t width, height;
        RenderBox box;
        gfx::Size size;
    };
    const Case cases[] = {
        {{1000, 800}, 1616, 1080, RenderBox::Fit, {1000, 800}},
        {{4000, 3000}, 1616, 1080, RenderBox::Fit, {1440, 1080}},
        {{3000, 4000}, 1616, 1080, RenderBox::Fit, {810, 1080}},
        // The box's width is rounded up to a multiple of 4: 1001 is fitted as 1004.
        {{2000, 1000}, 1001, 1000, RenderBox::Fit, {1004, 502}},
        // Fitting the second offered size of a 3264 x 2448 photo loses two columns; the save asks
        // for the offered size exactly.
        {{3264, 2448}, 2448, 1835, RenderBox::Fit, {2446, 1835}},
        {{3264, 2448}, 2448, 1835, RenderBox::Exact, {2448, 1835}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderedSize(c.source, c.width, c.height, c.box), c.size) << c.source.width << " into " << c.width;
}

// A 3 x 2 picture whose first byte names the pixel: 10 x row + column; rows padded to 16 bytes.
PixelRows labelled()
{
    PixelRows rows{std::vector<uint8_t>(32, 0), 3, 2, 16};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            rows.bytes[size_t(y) * 16 + size_t(x) * 4] = uint8_t(10 * y + x);
    return rows;
}

std::vector<int> labels(const PixelRows& rows)
{
    std::vector<int> out;
    for (int y = 0; y < rows.height; ++y)
        for (int x = 0; x < rows.width; ++x)
            out.push_back(rows.bytes[size_t(y) * size_t(rows.rowBytes) + size_t(x) * 4]);
    return out;
}

TEST(FullRender, TurnsAndFlipsMovePixelsAsThePreviewDoes)
{
    // Turned right the left column becomes the top row, read bottom to top.
    const PixelRows right = quarterTurn(labelled(), true);
    EXPECT_EQ(right.width, 2);
    EXPECT_EQ(right.height, 3);
    EXPECT_EQ(right.rowBytes, 8);
    EXPECT_EQ(labels(right), (std::vector<int>{10, 0, 11, 1, 12, 2}));
    EXPECT_EQ(labels(quarterTurn(labelled(), false)), (std::vector<int>{2, 12, 1, 11, 0, 10}));
    const PixelRows mirrored = flip(labelled(), true);
    EXPECT_EQ(mirrored.rowBytes, 16);
    EXPECT_EQ(labels(mirrored), (std::vector<int>{2, 1, 0, 12, 11, 10}));
    EXPECT_EQ(labels(flip(labelled(), false)), (std::vector<int>{10, 11, 12, 0, 1, 2}));
}

TEST(FullRender, EveryOfferedSizeIsSavedAtThatSize)
{
    RenderSnapshot snapshot;
    for (gfx::Size full : {gfx::Size{3264, 2448}, gfx::Size{2448, 3264}}) {
        auto photo = patternPhoto(int(full.width), int(full.height));
        for (gfx::Size entry : outputSizeList(full)) {
            const OutputPixels offered = outputPixels(entry);
            auto rendered = renderFullResolution(snapshot, *photo, offered.width, offered.height, RenderBox::Exact);
            ASSERT_TRUE(rendered);
            EXPECT_EQ(rendered->width(), offered.width) << outputSizeRowText(entry);
            EXPECT_EQ(rendered->height(), offered.height) << outputSizeRowText(entry);
        }
    }
}

TEST(FullRender, TheFullSizeIsNotResizedAndKeepsItsRows)
{
    // Rows of 48 pixels padded to 52: the render of the photo's own size keeps the padding.
    auto packed = patternPhoto(48, 30);
    std::vector<uint8_t> padded(size_t(52) * 4 * 30, 7);
    for (int y = 0; y < 30; ++y)
        std::memcpy(&padded[size_t(y) * 208], packed->pixels() + size_t(y) * 192, 192);
    auto photo = gfx::Image::create({48, 30, 208, gfx::PhotoBitmapInfo}, padded);
    auto rendered = renderFullResolution(RenderSnapshot{}, *photo, 48, 30, RenderBox::Exact);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->bytesPerRow(), 208u);
    EXPECT_EQ(0, std::memcmp(rendered->pixels(), padded.data(), padded.size()));
}

TEST(FullRender, ATurnedFlippedAndCutPhotoIsRenderedAsTheEngineComposesIt)
{
    const gfx::BitmapInfo alphaFirst = gfx::makeBitmapInfo(gfx::AlphaInfo::NoneSkipFirst, gfx::ByteOrderDefault);
    struct Case {
        const char* what;
        bool offset, flipTemperature;
        gfx::BitmapInfo layout;
    };
    for (const Case& c : {Case{"plain", false, false, gfx::PhotoBitmapInfo},
             Case{"through the offset, Warmth flipped", true, true, alphaFirst}}) {
        auto photo = patternPhoto(96, 64, c.layout);
        RenderSnapshot snapshot;
        snapshot.look = balanced_look("Balanced");
        snapshot.adjustments = {{"Brightness", 12}, {"Contrast", 20}, {"Saturation", -30}, {"Temperature", 25},
            {"Strength", 60}};
        snapshot.rotationCodes = {1, 2};
        snapshot.turnsCancel = false;
        // Before the turn: x from 1/4, y from 1/8, half as wide, three quarters as high. Turned right
        // that is x from 1/8 and y from 1/4 of the 64 x 96 photo: 48 x 48 pixels from (8, 24).
        snapshot.crop = {true, {0.25, 0.125, 0.5, 0.75}, false};
        snapshot.shouldOffsetData = c.offset;
        snapshot.flipTemperature = c.flipTemperature;
        auto rendered = renderFullResolution(snapshot, *photo, 24, 24, RenderBox::Fit);
        ASSERT_TRUE(rendered) << c.what;
        ASSERT_EQ(rendered->width(), 24) << c.what;
        ASSERT_EQ(rendered->height(), 24) << c.what;
        EXPECT_EQ(rendered->orientation(), gfx::ImageOrientation::Up);
        EXPECT_EQ(rendered->bitmapInfo(), c.layout);
        const ReferenceRender reference = composeReference(*photo, {1, 2}, 8, 24, 48, 48, 24, 24, *snapshot.look,
            {.brightness = 12, .saturation = -30, .temperature = 25, .contrast = 20, .strength = 60}, c.offset,
            c.flipTemperature);
        ASSERT_EQ(rendered->bytesPerRow(), 96u);
        EXPECT_EQ(0, std::memcmp(rendered->pixels(), reference.bytes.data(), reference.bytes.size())) << c.what;
    }
}

TEST(FullRender, NeutralAdjustmentsLeaveTheLookAsRenderedAndStrengthOneDoesNot)
{
    auto photo = patternPhoto(40, 30);
    RenderSnapshot snapshot;
    snapshot.look = balanced_look("Balanced");
    snapshot.adjustments = {{"Brightness", 0}, {"Contrast", 0}, {"Saturation", 0}, {"Temperature", 0},
        {"Strength", 100}};
    auto neutral = renderFullResolution(snapshot, *photo, 40, 30, RenderBox::Exact);
    std::vector<uint8_t> toned = photo->copyPixels();
    ASSERT_GE(ToneMapper().processPhoto(*snapshot.look, 40, 30, 160, toned.data()), 0);
    ASSERT_TRUE(neutral);
    EXPECT_EQ(0, std::memcmp(neutral->pixels(), toned.data(), toned.size()));

    // Strength 1 runs the blend with the photo as it came (a blend with the look itself would stay
    // as far from the photo as the look is).
    snapshot.adjustments["Strength"] = 1;
    auto faint = renderFullResolution(snapshot, *photo, 40, 30, RenderBox::Exact);
    ASSERT_TRUE(faint);
    long fromLook = 0, fromBlend = 0;
    for (size_t i = 0; i < toned.size(); i += 4)
        for (size_t k = 0; k < 3; ++k) {
            fromLook += std::abs(int(toned[i + k]) - int(photo->pixels()[i + k]));
            fromBlend += std::abs(int(faint->pixels()[i + k]) - int(photo->pixels()[i + k]));
        }
    EXPECT_LT(fromBlend * 3, fromLook * 2) << fromBlend << " against " << fromLook;
}

TEST(FullRender, TurnsThatCancelAreNotReplayed)
{
    auto photo = patternPhoto(30, 20);
    RenderSnapshot snapshot;
    snapshot.rotationCodes = {1, 0};
    snapshot.turnsCancel = true;
    auto rendered = renderFullResolution(snapshot, *photo, 30, 20, RenderBox::Exact);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(0, std::memcmp(rendered->pixels(), photo->pixels(), photo->byteCount()));
    // Two turns right that are in force give the half turn.
    snapshot.rotationCodes = {1, 1};
    snapshot.turnsCancel = false;
    rendered = renderFullResolution(snapshot, *photo, 30, 20, RenderBox::Exact);
    EXPECT_EQ(rendered->pixels()[0], photo->pixels()[photo->byteCount() - 4]);
}

TEST(FullRender, TheLayoutFlagsAreSwitchedForTheFetchedPhotoOnly)
{
    const gfx::BitmapInfo noOrder = gfx::makeBitmapInfo(gfx::AlphaInfo::NoneSkipFirst, gfx::ByteOrderDefault);
    struct Case {
        bool tablet, camera, previewOffset;
        gfx::BitmapInfo layout;
        bool offset, flipTemperature;
    };
    const Case cases[] = {
        {true, false, true, noOrder, true, true},
        {true, false, false, gfx::PhotoBitmapInfo, false, false},
        {true, true, false, noOrder, false, false},
        {false, false, true, noOrder, false, true},
    };
    for (const Case& c : cases) {
        RenderSnapshot snapshot;
        snapshot.tablet = c.tablet;
        snapshot.takenWithCamera = c.camera;
        snapshot.shouldOffsetData = c.previewOffset;
        switchLayoutFlags(snapshot, *patternPhoto(4, 4, c.layout));
        EXPECT_EQ(snapshot.shouldOffsetData, c.offset);
        EXPECT_EQ(snapshot.flipTemperature, c.flipTemperature);
    }
}

TEST(FullRender, LocalContrastRendersOnTwoThreadsAtOnceGiveWhatEachGivesAlone)
{
    // The method keeps the scale and centre of its log-luminance map between runs; two renders at
    // once (a save beside a preview) must each see only their own. A dark and a bright photo give
    // different values.
    auto dark = patternPhoto(160, 120);
    std::vector<uint8_t> bright = dark->copyPixels();
    for (size_t i = 0; i < bright.size(); i += 4)
        for (size_t k = 0; k < 3; ++k)
            bright[i + k] = uint8_t(std::min(255, bright[i + k] + 90));
    auto light = gfx::Image::create({160, 120, 640, gfx::PhotoBitmapInfo}, bright);
    RenderSnapshot snapshot;
    snapshot.look = balanced_look("Balanced");
    auto alone = [&](const gfx::Image& photo) {
        return renderFullResolution(snapshot, photo, 160, 120, RenderBox::Exact)->copyPixels();
    };
    const std::vector<uint8_t> darkAlone = alone(*dark), lightAlone = alone(*light);
    ASSERT_NE(darkAlone, lightAlone);
    bool darkSame = true, lightSame = true;
    std::thread other([&] {
        for (int i = 0; i < 8; ++i)
            lightSame = lightSame && alone(*light) == lightAlone;
    });
    for (int i = 0; i < 8; ++i)
        darkSame = darkSame && alone(*dark) == darkAlone;
    other.join();
    EXPECT_TRUE(darkSame);
    EXPECT_TRUE(lightSame);
}

}  // namespace
