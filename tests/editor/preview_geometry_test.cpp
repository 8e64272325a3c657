#include <gtest/gtest.h>

#include "editor/preview_geometry.h"
#include "editor/thumbnail_geometry.h"

namespace {

struct FitCase {
    gfx::Size source;
    gfx::Size box;
    gfx::Size expected;
};

TEST(ProportionalSize, FitsInsideTheBoxWithoutEnlarging)
{
    const FitCase cases[] = {
        {{3264, 2448}, {768, 700}, {768, 576}},
        {{2448, 3264}, {320, 300}, {225, 300}},
        // 1080 / (4000 / 3000) is 809.99998 in double precision but 810 in single precision.
        {{3000, 4000}, {1616, 1080}, {810, 1080}},
        // A landscape photo too tall for the box at full width is fitted by height: 2000 x 1000
        // into 1500 x 500 gives 1000 x 500.
        {{2000, 1000}, {1500, 500}, {1000, 500}},
        // A portrait photo too wide for the box at full height is fitted by width.
        {{900, 1000}, {300, 1000}, {300, 333}},
        // Square photos take the portrait branch.
        {{1000, 1000}, {450, 450}, {450, 450}},
        // Smaller than the box: its own size.
        {{640, 480}, {768, 700}, {640, 480}},
        {{300, 500}, {768, 700}, {300, 500}},
        // The preview of a 1001-pixel-wide document is fitted as 1004 wide.
        {{1004, 700}, {768, 700}, {768, 535}},
        // The thumbnail sources of the previews above.
        {{768, 576}, {450, 450}, {450, 337}},
        {{225, 300}, {450, 450}, {225, 300}},
    };
    for (const auto& c : cases) {
        const gfx::Size fitted = proportionalSize(c.source, c.box);
        EXPECT_EQ(fitted, c.expected) << c.source.width << " x " << c.source.height << " into " << c.box.width << " x "
                                      << c.box.height << " gave " << fitted.width << " x " << fitted.height;
    }
}

TEST(PreviewRowBytes, RoundsFourBytesAPixelUpToSixteen)
{
    EXPECT_EQ(previewRowBytes(225), 912);
    EXPECT_EQ(previewRowBytes(768), 3072);
    EXPECT_EQ(previewRowBytes(1), 16);
    EXPECT_EQ(previewRowBytes(4), 16);
    EXPECT_EQ(previewRowBytes(5), 32);
    EXPECT_EQ(roundUpToMultipleOf4(1001), 1004);
    EXPECT_EQ(roundUpToMultipleOf4(1004), 1004);
    EXPECT_EQ(roundUpToMultipleOf4(1), 4);
}

TEST(OneByteOffset, OnlyOnATabletForALibraryPhotoWithoutByteOrderFlag)
{
    const gfx::BitmapInfo alphaFirst = gfx::makeBitmapInfo(gfx::AlphaInfo::PremultipliedFirst, gfx::ByteOrderDefault);
    const gfx::BitmapInfo skipLast = gfx::makeBitmapInfo(gfx::AlphaInfo::NoneSkipLast, gfx::ByteOrderDefault);
    EXPECT_TRUE(needsOneByteOffset(true, alphaFirst, false));
    EXPECT_TRUE(needsOneByteOffset(true, skipLast, false));
    EXPECT_FALSE(needsOneByteOffset(false, alphaFirst, false));
    EXPECT_FALSE(needsOneByteOffset(true, alphaFirst, true));
    EXPECT_FALSE(needsOneByteOffset(true, gfx::PhotoBitmapInfo, false));
    EXPECT_FALSE(
        needsOneByteOffset(true, gfx::makeBitmapInfo(gfx::AlphaInfo::NoneSkipFirst, gfx::ByteOrder32Little), false));
}

TEST(ThumbnailGeometry, SevenThumbnailsReachTheRowsRightEdge)
{
    EXPECT_EQ(thumbnailGeometry(false).rowWidth(7), 589);
    EXPECT_EQ(thumbnailGeometry(true).rowWidth(7), 727);
    EXPECT_EQ(thumbnailGeometry(false).step(), 85);
    EXPECT_EQ(thumbnailGeometry(true).step(), 107);
}

}  // namespace
