/*
 * Checks the graphics value types by worked numbers: transforms and rectangles on sample points,
 * colours and bitmap layouts on sample values. The later tests build images from raw memory and
 * follow who owns it. An image made from a pointer takes that memory with a release callback, and
 * a turned image made from it shares the pixels, so the callback waits until both are gone. The
 * tests share no state and can run in any order.
 */
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/BitmapInfo.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Rect.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace gfx;

// In double arithmetic the cosine of pi / 2 is about 6e-17, not 0, so a rotation built straight
// from sin and cos would send (1, 0) slightly off the axis. The table covers negative angles and a
// full turn as well.
TEST(AffineTransform, QuarterTurnsAreExact)
{
    constexpr double pi = std::numbers::pi;
    struct Case {
        double radians;
        Point expected;  // where (1, 0) lands
    } cases[] = {
        {pi / 2, {0, 1}},
        {pi, {-1, 0}},
        {3 * pi / 2, {0, -1}},
        {-pi / 2, {0, -1}},
        {2 * pi, {1, 0}},
        {-pi, {-1, 0}},
    };
    for (auto& c : cases) {
        auto t = AffineTransform::rotation(c.radians);
        Point p = t.map(Point{1, 0});
        // No tolerance is given here; the angle is printed because the loop would otherwise hide
        // which case failed.
        EXPECT_EQ(p, c.expected) << c.radians;
    }
    // Four quarter turns are accumulated step by step, so a rounding error in one would be carried
    // into the next and the result would miss the identity.
    auto four = AffineTransform::identity();
    for (int i = 0; i < 4; ++i)
        four = four.rotated(pi / 2);
    EXPECT_TRUE(four.isIdentity());
    EXPECT_FALSE(AffineTransform::rotation(pi / 2).isIdentity());
}

TEST(AffineTransform, OrderOfSteps)
{
    // translated() acts on the point first: rotate-after-translate differs from translate-after-rotate.
    auto t = AffineTransform::identity().translated(10, 0).rotated(std::numbers::pi / 2);
    // The rotation acts first: (1, 0) -> (0, 1), then + (10, 0).
    EXPECT_EQ(t.map(Point{1, 0}), (Point{10, 1}));

    auto a = AffineTransform::translation(5, 0);
    auto b = AffineTransform::scaling(2, 3);
    // concatenated: a, then b.
    EXPECT_EQ(a.concatenated(b).map(Point{1, 1}), (Point{12, 3}));
    // The offset 5 is scaled when a comes first: (1, 1) -> (6, 1) -> (12, 3). When b comes first
    // it is added unscaled: (1, 1) -> (2, 3) -> (7, 3).
    EXPECT_EQ(b.concatenated(a).map(Point{1, 1}), (Point{7, 3}));
}

TEST(AffineTransform, InverseUndoes)
{
    // Unequal scales, a mirrored y axis and an angle that is no quarter turn fill all six
    // coefficients, so this comparison needs a tolerance.
    auto t = AffineTransform::translation(3, -7).scaled(2, -4).rotated(0.3);
    auto back = t.concatenated(t.inverted());
    EXPECT_NEAR(back.a, 1, 1e-12);
    EXPECT_NEAR(back.b, 0, 1e-12);
    EXPECT_NEAR(back.c, 0, 1e-12);
    EXPECT_NEAR(back.d, 1, 1e-12);
    EXPECT_NEAR(back.tx, 0, 1e-12);
    EXPECT_NEAR(back.ty, 0, 1e-12);

    // A scale of 0 flattens x and cannot be undone. The inverse then hands back the transform
    // itself, so callers have to ask isInvertible() to tell the cases apart.
    auto singular = AffineTransform::scaling(0, 1);
    EXPECT_FALSE(singular.isInvertible());
    EXPECT_EQ(singular.inverted(), singular);
}

TEST(Rect, EdgesIntersectionAndInsets)
{
    Rect r{10, 20, -4, 6};  // negative width standardises to x 6..10
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.standardized(), (Rect{6, 20, 4, 6}));
    EXPECT_EQ((Rect{0, 0, 10, 10}.intersection(Rect{5, 5, 10, 10})), (Rect{5, 5, 5, 5}));
    // The two share the edge x = 10 and no area, which counts as empty.
    EXPECT_TRUE((Rect{0, 0, 10, 10}.intersection(Rect{10, 0, 5, 5})).isEmpty());
    // The insets run top, left, bottom, right: x = 2, y = 1, width 100 - 2 - 4 = 94, height 50 - 1
    // - 3 = 46.
    EXPECT_EQ((Rect{0, 0, 100, 50}.insetBy(EdgeInsets{1, 2, 3, 4})), (Rect{2, 1, 94, 46}));
    EXPECT_TRUE((Rect{0, 0, 2, 2}).contains(Point{1.5, 0}));
    // Rectangles are half open: the minimum edge belongs to them, the maximum edge does not, so
    // adjoining rectangles don't both claim a point.
    EXPECT_FALSE((Rect{0, 0, 2, 2}).contains(Point{2, 0}));
}

TEST(Color, GreyAndBytes)
{
    auto c = Color::grey(0.7, 0.5);
    EXPECT_EQ(c.model(), Color::Model::Grey);
    EXPECT_EQ(c.red(), 0.7);
    EXPECT_EQ(c.blue(), 0.7);
    EXPECT_EQ(Color::toByte(0.7), 179);  // 178.5 rounds up
    // Components outside 0..1 are clamped before they become bytes rather than wrapping round.
    EXPECT_EQ(Color::toByte(-1), 0);
    EXPECT_EQ(Color::toByte(2), 255);
}

TEST(BitmapInfo, LayoutsAndFlags)
{
    EXPECT_EQ(PhotoBitmapInfo, 0x4005u);
    EXPECT_NE(PhotoBitmapInfo & ByteOrderMask, 0u);
    // The numbers are byte offsets inside a four-byte pixel, with -1 for no alpha. Little-endian
    // order reverses the bytes: alpha first is A R G B, stored as B G R A, so red is at 2.
    struct Case {
        BitmapInfo info;
        int r, g, b, a;
    } cases[] = {
        {makeBitmapInfo(AlphaInfo::NoneSkipLast, ByteOrder32Big), 0, 1, 2, -1},
        {makeBitmapInfo(AlphaInfo::PremultipliedLast, ByteOrderDefault), 0, 1, 2, 3},
        {makeBitmapInfo(AlphaInfo::PremultipliedFirst, ByteOrder32Little), 2, 1, 0, 3},  // B G R A
        {makeBitmapInfo(AlphaInfo::NoneSkipFirst, ByteOrder32Little), 2, 1, 0, -1},
        {makeBitmapInfo(AlphaInfo::Last, ByteOrder32Little), 3, 2, 1, 0},  // A B G R
        {makeBitmapInfo(AlphaInfo::First, ByteOrder32Big), 1, 2, 3, 0},
    };
    for (auto& c : cases) {
        auto layout = pixelLayout(c.info);
        // Fatal, because the lines below dereference the layout.
        ASSERT_TRUE(layout) << c.info;
        EXPECT_EQ(layout->red, c.r) << c.info;
        EXPECT_EQ(layout->green, c.g) << c.info;
        EXPECT_EQ(layout->blue, c.b) << c.info;
        EXPECT_EQ(layout->alpha, c.a) << c.info;
    }
    // An alpha-only format has no colour offsets to report, and a 16-bit byte order has no layout
    // here either.
    EXPECT_FALSE(pixelLayout(makeBitmapInfo(AlphaInfo::Only, ByteOrderDefault)));
    EXPECT_FALSE(pixelLayout(makeBitmapInfo(AlphaInfo::NoneSkipLast, ByteOrder16Little)));
}

TEST(Image, OwnsItsPixelsThroughTheReleaseCallback)
{
    // Declared outside the block because the callbacks hold it by reference and run when the last
    // image there is destroyed.
    int releases = 0;
    auto* memory = new uint8_t[3 * 16]();
    {
        auto image = Image::create({3, 3, 16, PhotoBitmapInfo}, memory, [&](uint8_t* p) {
            ++releases;
            delete[] p;
        });
        ASSERT_TRUE(image);
        auto turned = image->withOrientation(ImageOrientation::Right, 2.0);
        image.reset();
        EXPECT_EQ(releases, 0);  // still shared by the turned image
        EXPECT_EQ(turned->size(), (Size{1.5, 1.5}));
        // The copy keeps the row padding: 3 rows of 16 bytes, although 3 pixels fill 12 of them.
        EXPECT_EQ(turned->copyPixels().size(), 48u);
    }
    EXPECT_EQ(releases, 1);

    // A rejected layout still releases what it was given.
    auto* short_rows = new uint8_t[8];
    // Three pixels of four bytes need 12 bytes per row and 8 are offered. The caller must not free
    // the memory after this failure, since the callback has done it.
    auto bad = Image::create({3, 1, 8, PhotoBitmapInfo}, short_rows, [&](uint8_t* p) {
        ++releases;
        delete[] p;
    });
    EXPECT_FALSE(bad);
    EXPECT_EQ(releases, 2);
}

TEST(Image, SizeFollowsOrientation)
{
    auto image = Image::create({4, 2, 16, PhotoBitmapInfo}, std::vector<uint8_t>(32));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{4, 2}));
    // The sideways orientations swap width and height; the upside-down ones keep them.
    EXPECT_EQ(image->withOrientation(ImageOrientation::LeftMirrored)->size(), (Size{2, 4}));
    EXPECT_EQ(image->withOrientation(ImageOrientation::DownMirrored)->size(), (Size{4, 2}));
}
