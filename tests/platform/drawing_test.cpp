/*
 * Draws small images with known pixels into bitmap and image contexts and compares the results,
 * almost always exactly. The helpers build seeded noise, read colours back through an image's own
 * channel layout, and repeat the editor's turn and flip, so the tests exercise the same order of
 * transforms that the editor uses. A typical test creates a context, sets its coordinate system,
 * draws, and takes the result with makeImage(). Pixels are read with (0, 0) at the top left, even
 * where the drawing itself is done with y pointing up. Comparisons cover the three colour channels
 * and leave alpha out.
 */
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/ImageContext.h"

#include <gtest/gtest.h>

#include <array>
#include <numbers>
#include <random>

using namespace gfx;

namespace {

using Rgb = std::array<int, 3>;

// The channel offsets come from the image's layout, so R G B A and B G R A images can be compared
// with each other. Rows are found through bytesPerRow(), which steps over any padding. There is no
// bounds check: x and y must lie inside the image.
Rgb pixel_at(const Image& image, int x, int y)
{
    auto layout = image.pixelLayout();
    const uint8_t* p = image.pixels() + y * image.bytesPerRow() + 4 * x;
    return {p[layout.red], p[layout.green], p[layout.blue]};
}

// The same seed gives the same picture on each run, so a failure can be repeated. Noise makes
// neighbouring pixels differ, which shows up a shift or a mirroring that a flat colour would hide.
// A stride of 0 means rows without padding.
std::shared_ptr<Image> noise_image(int width, int height, uint32_t seed, size_t stride = 0)
{
    if (!stride)
        stride = 4 * width;
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(stride * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With a width of 3 and a stride of 12, pixel (2, 1) starts at byte 12 + 8 = 20.
            uint8_t* p = &bytes[y * stride + 4 * x];
            p[0] = random() & 255;
            p[1] = random() & 255;
            p[2] = random() & 255;
            p[3] = 255;
        }
    return Image::create({width, height, stride, PhotoBitmapInfo}, std::move(bytes));
}

// Lists the pixels row by row from the top. The width is not part of the result, so a test that
// cares about the shape checks it separately.
std::vector<Rgb> all_pixels(const Image& image)
{
    std::vector<Rgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.push_back(pixel_at(image, x, y));
    return out;
}

// The editor's turn: a context with swapped sides, flipped to a top-left origin, turned about its
// centre, the image drawn centred as shown.
std::shared_ptr<Image> turn(const Image& image, double degrees)
{
    int w = image.width(), h = image.height();
    auto context = BitmapContext::create(h, w, 0, image.bitmapInfo());
    context->flipToTopLeftOrigin();
    // Puts the origin at the centre of the new canvas, so the rotation keeps the picture on it. A
    // 5 x 3 image gets a 3 x 5 canvas with its centre at (1.5, 2.5); the image's corner (-2.5,
    // -1.5) turns by 90 degrees to (1.5, -2.5) and lands at (3, 0), the top right.
    context->translate(h / 2.0, w / 2.0);
    context->rotate(degrees * std::numbers::pi / 180);
    context->drawImageOriented(image, Rect(-w / 2.0, -h / 2.0, w, h));
    return context->makeImage();
}

// The editor's flip: direction 0 mirrors left to right, 1 top to bottom.
std::shared_ptr<Image> flip(const Image& image, int direction)
{
    int w = image.width(), h = image.height();
    auto context = BitmapContext::create(w, h, image.bytesPerRow(), image.bitmapInfo());
    context->flipToTopLeftOrigin();
    context->translate(w / 2.0, h / 2.0);
    // Scaling by -1 about the centre mirrors in place. In an image 3 wide, column 0 spans -1.5 to
    // -0.5 and moves to 0.5 to 1.5, which is column 2.
    context->scale(direction == 0 ? -1 : 1, direction == 0 ? 1 : -1);
    context->drawImageOriented(image, Rect(-w / 2.0, -h / 2.0, w, h));
    return context->makeImage();
}

}

TEST(BitmapContext, FourRightTurnsAndTwoFlipsGiveBackTheSamePixels)
{
    // Odd, even and mixed sides put the centre of the turn on half and on whole pixels; an error
    // of half a pixel would blur or shift one of them.
    for (auto [w, h] : {std::pair{5, 3}, std::pair{4, 4}, std::pair{7, 2}}) {
        auto original = noise_image(w, h, 7 + w);
        auto turned = original;
        for (int i = 0; i < 4; ++i) {
            turned = turn(*turned, 90);
            // The sides are swapped after the first and third turn and back in place after the
            // second and fourth.
            EXPECT_EQ(turned->width(), i % 2 == 0 ? h : w);
        }
        EXPECT_EQ(all_pixels(*turned), all_pixels(*original)) << w << "x" << h;

        auto back = turn(*turn(*original, 90), -90);
        EXPECT_EQ(all_pixels(*back), all_pixels(*original));

        for (int direction : {0, 1}) {
            auto once = flip(*original, direction);
            // A flip that did nothing would pass the double flip below, so a single one has to
            // change the picture.
            EXPECT_NE(all_pixels(*once), all_pixels(*original));
            EXPECT_EQ(all_pixels(*flip(*once, direction)), all_pixels(*original));
        }
    }
}

TEST(BitmapContext, ARightTurnIsClockwiseOnScreenAndAFlipMirrors)
{
    auto original = noise_image(3, 2, 1);
    auto right = turn(*original, 90);
    // Clockwise: the top-left pixel goes to the top-right, the top row becomes the right column.
    EXPECT_EQ(pixel_at(*right, 1, 0), pixel_at(*original, 0, 0));
    // For an image of height h the turn takes (x, y) to (h - 1 - y, x). Here h is 2, so (2, 0)
    // goes to (1, 2) and (0, 1) to (0, 0).
    EXPECT_EQ(pixel_at(*right, 1, 2), pixel_at(*original, 2, 0));
    EXPECT_EQ(pixel_at(*right, 0, 0), pixel_at(*original, 0, 1));

    auto mirrored = flip(*original, 0);
    EXPECT_EQ(pixel_at(*mirrored, 2, 0), pixel_at(*original, 0, 0));
    auto upside_down = flip(*original, 1);
    EXPECT_EQ(pixel_at(*upside_down, 0, 1), pixel_at(*original, 0, 0));
}

TEST(BitmapContext, EveryOrientationPutsTheMarkedCornerWhereItBelongs)
{
    // Stored 4 x 3 with red at (0, 0) and green at (1, 0); where they land when shown upright
    // follows the EXIF definitions of the eight orientations.
    const int W = 4, H = 3;
    // Everything starts as dark grey, so a mark found in the wrong place cannot be mistaken for
    // background.
    std::vector<uint8_t> bytes(4 * W * H, 40);
    bytes[0] = 255, bytes[1] = 0, bytes[2] = 0;
    bytes[4] = 0, bytes[5] = 255, bytes[6] = 0;
    auto stored = Image::create({W, H, 4 * W, PhotoBitmapInfo}, bytes);
    const Rgb red = {255, 0, 0}, green = {0, 255, 0};

    // Two neighbouring marks are needed to tell the orientations apart: Up and LeftMirrored both
    // leave red at (0, 0), but green is to its right in one and below it in the other.
    struct Case {
        ImageOrientation orientation;
        int red_x, red_y, green_x, green_y;
    } cases[] = {
        {ImageOrientation::Up, 0, 0, 1, 0},
        {ImageOrientation::UpMirrored, W - 1, 0, W - 2, 0},
        {ImageOrientation::Down, W - 1, H - 1, W - 2, H - 1},
        {ImageOrientation::DownMirrored, 0, H - 1, 1, H - 1},
        {ImageOrientation::Left, 0, W - 1, 0, W - 2},
        {ImageOrientation::Right, H - 1, 0, H - 1, 1},
        {ImageOrientation::LeftMirrored, 0, 0, 0, 1},
        {ImageOrientation::RightMirrored, H - 1, W - 1, H - 1, W - 2},
    };
    for (auto& c : cases) {
        auto image = stored->withOrientation(c.orientation);
        bool swapped = orientationSwapsSides(c.orientation);

        auto upright = ImageContext::redrawUpright(image);
        ASSERT_TRUE(upright);
        EXPECT_EQ(upright->orientation(), ImageOrientation::Up);
        EXPECT_EQ(upright->width(), swapped ? H : W);
        EXPECT_EQ(pixel_at(*upright, c.red_x, c.red_y), red) << int(c.orientation);
        EXPECT_EQ(pixel_at(*upright, c.green_x, c.green_y), green) << int(c.orientation);

        // The editor's own upright redraw: y-up drawing of the stored pixels under a transform.
        double width = image->size().width, height = image->size().height;
        // Each operation added to t acts on the drawn coordinates before those added earlier, so
        // the rotation comes first and the translation then brings the picture back onto the
        // canvas.
        auto t = AffineTransform::identity();
        using O = ImageOrientation;
        constexpr double pi = std::numbers::pi;
        // Example for Right, shown 3 x 4: red has its centre at (0.5, 2.5) with y up, turns by -90
        // degrees to (2.5, -0.5) and moves up by 4 to (2.5, 3.5), which is column 2 of the top
        // row.
        switch (c.orientation) {
        case O::Down:
        case O::DownMirrored: t = t.translated(width, height).rotated(pi); break;
        case O::Left:
        case O::LeftMirrored: t = t.translated(width, 0).rotated(pi / 2); break;
        case O::Right:
        case O::RightMirrored: t = t.translated(0, height).rotated(-pi / 2); break;
        default: break;
        }
        // The mirroring is added last and so happens first, in stored coordinates. That is why the
        // side-swapping cases move by height: it equals the stored width, 4 here.
        switch (c.orientation) {
        case O::UpMirrored:
        case O::DownMirrored: t = t.translated(width, 0).scaled(-1, 1); break;
        case O::LeftMirrored:
        case O::RightMirrored: t = t.translated(height, 0).scaled(-1, 1); break;
        default: break;
        }
        auto context =
            BitmapContext::create(static_cast<int>(width), static_cast<int>(height), 0, stored->bitmapInfo());
        context->concat(t);
        // drawImage ignores the orientation, so the rectangle needs the stored proportions: 4 x 3
        // even when the picture is shown as 3 x 4.
        context->drawImage(*image, swapped ? Rect(0, 0, height, width) : Rect(0, 0, width, height));
        auto redrawn = context->makeImage();
        EXPECT_EQ(all_pixels(*redrawn), all_pixels(*upright)) << int(c.orientation);
    }
    EXPECT_EQ(ImageContext::redrawUpright(stored), stored);  // already up: the very image
}

TEST(BitmapContext, IntegerCropsAreExact)
{
    auto image = noise_image(6, 5, 3);
    // The editor's crop: a context the crop's size, clipped, flipped, the image drawn offset.
    Rect crop(2, 1, 3, 2);
    // The stride of 12 is exactly three pixels of four bytes.
    auto context = BitmapContext::create(3, 2, 12, image->bitmapInfo());
    context->clipToRect(Rect(0, 0, crop.width(), crop.height()));
    context->flipToTopLeftOrigin();
    // The whole image is drawn at its own size, moved by (-2, -1), so source pixel (2, 1) lands at
    // (0, 0) and no resampling is involved.
    context->drawImageOriented(*image, Rect(-crop.x(), -crop.y(), 6, 5));
    auto cut = context->makeImage();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixel_at(*cut, x, y), pixel_at(*image, x + 2, y + 1));
}

TEST(BitmapContext, ScaledImagesAreBilinear)
{
    std::vector<uint8_t> bytes = {0, 0, 0, 255, 255, 255, 255, 255};
    auto image = Image::create({2, 1, 8, PhotoBitmapInfo}, bytes);
    auto context = BitmapContext::create(4, 1);
    context->drawImage(*image, Rect(0, 0, 4, 1));
    auto out = context->makeImage();
    // Centres at 0.25, 0.75, 1.25, 1.75 of the source: 0, a quarter, three quarters, 255.
    EXPECT_EQ(pixel_at(*out, 0, 0)[0], 0);
    // 255 x 0.25 = 63.75 rounds to 64, and 255 x 0.75 = 191.25 to 191. The outer two samples lie
    // beyond the centres of the source pixels at 0.5 and 1.5, so they take the edge colour.
    EXPECT_EQ(pixel_at(*out, 1, 0)[0], 64);
    EXPECT_EQ(pixel_at(*out, 2, 0)[0], 191);
    EXPECT_EQ(pixel_at(*out, 3, 0)[0], 255);
}

TEST(BitmapContext, DrawImageIsUprightInYUpSpace)
{
    auto image = noise_image(3, 2, 9);
    auto context = BitmapContext::create(3, 2);
    // The context is not flipped here, yet the image's top row must still come out at the top.
    context->drawImage(*image, Rect(0, 0, 3, 2));
    EXPECT_EQ(all_pixels(*context->makeImage()), all_pixels(*image));
    // The orientation is ignored by drawImage.
    context->drawImage(*image->withOrientation(ImageOrientation::Down), Rect(0, 0, 3, 2));
    EXPECT_EQ(all_pixels(*context->makeImage()), all_pixels(*image));
}

TEST(BitmapContext, EvenOddFillDarkensOutsideTheCropRectangle)
{
    auto context = BitmapContext::create(8, 6);
    context->flipToTopLeftOrigin();
    context->setFillColor(Color::white());
    context->fillRect(Rect(0, 0, 8, 6));
    Path path;
    path.addRect(Rect(0, 0, 8, 6));
    // The inner rectangle lies within both shapes, an even count, so the even-odd rule leaves it
    // unfilled.
    path.addRect(Rect(2, 1, 4, 3));
    context->setFillColor(Color::black().withAlpha(0.7));
    context->fillPath(path, BitmapContext::FillRule::EvenOdd);
    auto out = context->makeImage();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // The hole starts at (2, 1) and is 4 x 3, so it takes in columns 2 to 5 and rows 1 to
            // 3.
            bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
            int expected = inside ? 255 : 77;  // 255 x 0.3 = 76.5
            EXPECT_NEAR(pixel_at(*out, x, y)[1], expected, 1) << x << "," << y;
        }

    // The same path filled non-zero covers the hole too.
    context->setFillColor(Color::black());
    context->fillPath(path);
    EXPECT_EQ(pixel_at(*context->makeImage(), 3, 2), (Rgb{0, 0, 0}));
}

TEST(BitmapContext, PartialPixelsGetPartialCoverage)
{
    auto context = BitmapContext::create(4, 1);
    context->setFillColor(Color::white());
    // Spans x from 0.5 to 2.5: half of column 0, the whole of column 1 and half of column 2. Half
    // of 255 is 127.5, expected as 128.
    context->fillRect(Rect(0.5, 0, 2, 1));
    auto out = context->makeImage();
    EXPECT_EQ(pixel_at(*out, 0, 0)[0], 128);
    EXPECT_EQ(pixel_at(*out, 1, 0)[0], 255);
    EXPECT_EQ(pixel_at(*out, 2, 0)[0], 128);
    EXPECT_EQ(pixel_at(*out, 3, 0)[0], 0);
}

TEST(BitmapContext, SquareCappedLinesCoverTheirEndPixels)
{
    auto context = BitmapContext::create(10, 6);
    context->flipToTopLeftOrigin();
    context->setLineCap(BitmapContext::LineCap::Square);
    context->setLineWidth(1);
    context->setStrokeColor(Color::grey(0.7f));
    // The half-pixel offsets centre a line of width 1 on a row of pixels. The square caps add half
    // a pixel at each end, so 2.5 to 7.5 becomes 2 to 8 and fills columns 2 to 7 completely; 0.7 x
    // 255 = 178.5 is expected as 179.
    context->strokeLine({2 + 0.5, 1 + 0.5}, {7 + 0.5, 1 + 0.5});  // (2, 1) to (7, 1)
    context->strokeLine({2 + 0.5, 1 + 0.5}, {2 + 0.5, 4 + 0.5});  // (2, 1) to (2, 4)
    auto out = context->makeImage();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
            bool on = (y == 1 && x >= 2 && x <= 7) || (x == 2 && y >= 1 && y <= 4);
            EXPECT_EQ(pixel_at(*out, x, y)[0], on ? 179 : 0) << x << "," << y;
        }
}

TEST(BitmapContext, ClipSaveAndRestore)
{
    auto context = BitmapContext::create(4, 2);
    context->save();
    context->clipToRect(Rect(0, 0, 2, 2));
    context->setFillColor(Color::rgb(1, 0, 0));
    // The fill is wider than the clip, so only columns 0 and 1 may turn red.
    context->fillRect(Rect(0, 0, 4, 2));
    context->restore();
    auto out = context->makeImage();
    EXPECT_EQ(pixel_at(*out, 1, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel_at(*out, 2, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(context->transform(), AffineTransform::identity());
    context->fillRect(Rect(0, 0, 4, 2));  // the clip is gone; the fill colour is back to black
    // This pixel was red before, so black here shows that restore() brought back the earlier fill
    // colour.
    EXPECT_EQ(pixel_at(*context->makeImage(), 1, 0), (Rgb{0, 0, 0}));
}

TEST(BitmapContext, DrawsIntoTheCallersBufferAndLeavesRowPaddingAlone)
{
    // Two rows of 16 bytes, of which the two pixels take 8; the other 8 are padding that must keep
    // 0xAB. The context draws straight into this buffer, so it has to outlive the context.
    std::vector<uint8_t> buffer(2 * 16, 0xAB);
    auto context = BitmapContext::createOver(buffer.data(), 2, 2, 16, PhotoBitmapInfo);
    ASSERT_TRUE(context);
    context->setFillColor(Color::rgb(0, 0, 1));
    context->fillRect(Rect(0, 0, 2, 2));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[2], 255);
    EXPECT_EQ(buffer[3], 255);  // the padding byte reads as opaque
    EXPECT_EQ(buffer[8], 0xAB);
    // Byte 6 of the second row is the blue channel of its second pixel.
    EXPECT_EQ(buffer[16 + 6], 255);
    EXPECT_EQ(buffer[16 + 15], 0xAB);
}

TEST(BitmapContext, BlendsTranslucentImagesAndConvertsLayouts)
{
    // One premultiplied half-transparent red pixel in B G R A order over a white photo pixel.
    std::vector<uint8_t> bgra = {0, 0, 128, 128};
    auto image = Image::create({1, 1, 4, makeBitmapInfo(AlphaInfo::PremultipliedFirst, ByteOrder32Little)}, bgra);
    auto context = BitmapContext::create(1, 1);
    context->setFillColor(Color::white());
    context->fillRect(Rect(0, 0, 1, 1));
    context->drawImage(*image, Rect(0, 0, 1, 1));
    // Source-over with an alpha of 128 keeps 127/255 of the white: red is 128 + 127 = 255, green
    // and blue are 0 + 127.
    EXPECT_EQ(pixel_at(*context->makeImage(), 0, 0), (Rgb{255, 127, 127}));
}

// A refusal is an empty pointer, which callers have to test before drawing. A stride of 8, for
// instance, cannot hold four pixels of four bytes.
TEST(BitmapContext, RefusesUnsupportedLayouts)
{
    EXPECT_FALSE(BitmapContext::create(0, 4));
    EXPECT_FALSE(BitmapContext::create(4, 4, 8));
    EXPECT_FALSE(BitmapContext::create(4, 4, 0, makeBitmapInfo(AlphaInfo::Only, ByteOrderDefault)));
    EXPECT_FALSE(BitmapContext::create(4, 4, 0, makeBitmapInfo(AlphaInfo::None, ByteOrder32Big)));
    EXPECT_FALSE(BitmapContext::createOver(nullptr, 4, 4, 16));
    EXPECT_FALSE(ImageContext::create(Size{0, 10}));
}

TEST(ImageContext, DrawsWithATopLeftOriginAtItsScale)
{
    // Two by one points at a scale of 2 make 4 x 2 pixels. Drawing coordinates are in points,
    // while pixel_at counts pixels.
    auto context = ImageContext::create(Size{2, 1}, 2.0);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->context().width(), 4);
    auto image = noise_image(2, 1, 5);
    context->drawImage(*image, Rect(0, 0, 1, 0.5));  // the top-left quarter of the pixels
    auto out = context->makeImage();
    EXPECT_EQ(out->scale(), 2.0);
    EXPECT_EQ(out->size(), (Size{2, 1}));
    EXPECT_EQ(pixel_at(*out, 0, 0), pixel_at(*image, 0, 0));
    EXPECT_EQ(pixel_at(*out, 1, 0), pixel_at(*image, 1, 0));
    // The drawn rectangle is 2 x 1 pixels, so the second row keeps its initial black.
    EXPECT_EQ(pixel_at(*out, 0, 1), (Rgb{0, 0, 0}));
}
