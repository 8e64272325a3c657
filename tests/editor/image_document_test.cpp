/*
 * Checks the way from a stored photo to an editable document: first the turning upright, then the
 * document's size, pixel copy and row padding, and last the photos that are refused. Most pictures
 * are generated with each pixel's stored position in its colour, so a test can read from a shown
 * pixel where it came from. The document tests share a fixture that points the data folder at a
 * temporary one. Only the last test needs a real photo.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "editor/ImageDocument.h"
#include "editor/fix_orientation.h"
#include "support/testdata.h"

namespace {

// A stored picture whose every pixel says where it is: red = x, green = y, blue = 7.
std::shared_ptr<gfx::Image> positionImage(int width, int height, gfx::ImageOrientation orientation,
    gfx::BitmapInfo layout = gfx::PhotoBitmapInfo)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            // Red and green hold one byte, so positions wrap at 256: column 1000 is stored as 232.
            // Tests on wide pictures must apply the same cast.
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 7;
            p[3] = 255;
        }
    return gfx::Image::create({width, height, size_t(width) * 4, layout}, std::move(pixels), orientation);
}

// Steps by the image's own row length, so it also reads padded rows. The caller keeps x and y
// inside the image.
const uint8_t* pixelAt(const gfx::Image& image, int x, int y)
{
    return image.pixels() + size_t(y) * image.bytesPerRow() + size_t(x) * 4;
}

// The folder is made with the fixture object, before SetUp names it in the environment. Each test
// gets a fixture of its own, and so its own folder.
struct Documents : ::testing::Test {
    std::string folder = make_temp_folder();
    void SetUp() override { setenv("XDG_DATA_HOME", folder.c_str(), 1); }
    void TearDown() override { remove_temp_folder(folder); }
};

TEST(FixOrientation, AnUprightPhotoIsNotRedrawn)
{
    auto image = positionImage(5, 3, gfx::ImageOrientation::Up);
    // This compares pointers: the very same image must come back, and a copy with equal pixels
    // would fail.
    EXPECT_EQ(fixOrientation(image), image);
}

TEST(FixOrientation, APhotoHeldUprightIsTurnedAndGetsSwappedSides)
{
    // Stored 4 x 3, shown turned a quarter clockwise: 3 wide, 4 high. The stored top-left pixel
    // is shown at the top right, the stored top-right at the bottom right.
    auto upright = fixOrientation(positionImage(4, 3, gfx::ImageOrientation::Right));
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->orientation(), gfx::ImageOrientation::Up);
    ASSERT_EQ(upright->width(), 3);
    ASSERT_EQ(upright->height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) {
            // Shown (x, y) comes from stored (y, 2 - x).
            const uint8_t* p = pixelAt(*upright, x, y);
            // Red is the stored column and green the stored row. At the shown top right, (2, 0),
            // both are 0: the stored top-left pixel.
            EXPECT_EQ(p[0], y) << "at " << x << ", " << y;
            EXPECT_EQ(p[1], 2 - x) << "at " << x << ", " << y;
        }
}

TEST(FixOrientation, EachOrientationShowsTheStoredCornerWhereItBelongs)
{
    // Where the stored top-left pixel (0, 0) of a 4 x 3 picture lands once it is shown.
    struct Case {
        gfx::ImageOrientation orientation;
        int x, y;
    };
    // The quarter turns show the picture 3 wide and 4 high, so there y reaches 3 and x only 2; the
    // others keep 4 x 3.
    const Case cases[] = {
        {gfx::ImageOrientation::Down, 3, 2},
        {gfx::ImageOrientation::Left, 0, 3},
        {gfx::ImageOrientation::Right, 2, 0},
        {gfx::ImageOrientation::UpMirrored, 3, 0},
        {gfx::ImageOrientation::DownMirrored, 0, 2},
        {gfx::ImageOrientation::LeftMirrored, 0, 0},
        {gfx::ImageOrientation::RightMirrored, 2, 3},
    };
    for (const auto& c : cases) {
        auto upright = fixOrientation(positionImage(4, 3, c.orientation));
        ASSERT_TRUE(upright);
        const uint8_t* p = pixelAt(*upright, c.x, c.y);
        // Only the stored corner has both red and green 0, so finding them here identifies it.
        EXPECT_EQ(p[0], 0) << int(c.orientation);
        EXPECT_EQ(p[1], 0) << int(c.orientation);
        // Blue is 7 throughout the source, which tells the corner from a pixel left at zero and
        // never drawn.
        EXPECT_EQ(p[2], 7) << int(c.orientation);
    }
}

TEST(FixOrientation, KeepsTheSourcesPixelLayout)
{
    const gfx::BitmapInfo alphaFirst = gfx::makeBitmapInfo(gfx::AlphaInfo::NoneSkipFirst, gfx::ByteOrderDefault);
    auto upright = fixOrientation(positionImage(4, 3, gfx::ImageOrientation::Down, alphaFirst));
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->bitmapInfo(), alphaFirst);
}

TEST_F(Documents, TakesTheUprightImageItsSizeAndAPixelCopy)
{
    auto image = positionImage(8, 6, gfx::ImageOrientation::Up);
    std::string error;
    auto document = makeImageDocument(image, true, std::nullopt, &error);
    ASSERT_TRUE(document) << error;
    // An upright image whose rows need no widening is taken as the same object, not redrawn; 8 is
    // already a multiple of 4.
    EXPECT_EQ(document->image, image);
    EXPECT_EQ(document->width, 8);
    EXPECT_EQ(document->height, 6);
    EXPECT_TRUE(document->takenWithCamera);
    EXPECT_FALSE(document->imageURL);
    EXPECT_EQ(document->imageData, image->copyPixels());
    EXPECT_NE(document->fileURL().find("/Documentation/"), std::string::npos);
    EXPECT_EQ(document->fileURL().substr(document->fileURL().size() - 4), ".img");
    EXPECT_FALSE(document->contentsForType("img"));
    EXPECT_TRUE(document->loadFromContents({1, 2, 3}, "img"));
}

TEST_F(Documents, RowsShorterThanTheWidthRoundedUpToFourArePadded)
{
    // 1001 pixels are read as 1004 by the preview: the rows are widened, the last pixel repeated.
    auto image = positionImage(1001, 2, gfx::ImageOrientation::Up);
    auto document = makeImageDocument(image, false, std::nullopt, nullptr);
    ASSERT_TRUE(document);
    // The width stays that of the photo; only the rows grow, from 4004 to 4016 bytes.
    EXPECT_EQ(document->width, 1001);
    EXPECT_EQ(document->image->bytesPerRow(), 4u * 1004);
    ASSERT_EQ(document->imageData.size(), 4u * 1004 * 2);
    // The last real pixel, then the first and last of the three that pad the row.
    for (int x : {1000, 1001, 1003}) {
        // The first 4 * 1004 bytes skip row 0, so green must read 1. If the rows were still 1001
        // pixels long, this offset would miss the start of row 1.
        const uint8_t* p = document->imageData.data() + 4 * 1004 + 4 * size_t(x);
        EXPECT_EQ(p[0], uint8_t(1000)) << x;
        EXPECT_EQ(p[1], 1) << x;
    }
}

TEST_F(Documents, BadPhotosOpenNoDocumentAndSayWhy)
{
    std::string error;
    EXPECT_FALSE(makeImageDocument(nullptr, false, std::nullopt, &error));
    EXPECT_EQ(error, "The photo could not be read.");

    // Just over 100 megapixels. The document is refused before a pixel is read, so the image
    // stands over a single byte.
    static uint8_t stand_in[1];
    // 25,000,001 x 4 is 100,000,004 pixels. The release function does nothing because the byte is
    // static and not the image's to free.
    auto tooLarge =
        gfx::Image::create({25'000'001, 4, size_t(25'000'001) * 4, gfx::PhotoBitmapInfo}, stand_in, [](uint8_t*) {});
    // A null image would be refused as well, but with the other message, so the image must exist
    // for this case to test the size limit.
    ASSERT_TRUE(tooLarge);
    EXPECT_FALSE(makeImageDocument(tooLarge, false, std::nullopt, &error));
    EXPECT_EQ(error, "The photo is too large to edit.");

    const std::string garbage = folder + "/not-a-photo.jpg";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // it is opened as a photo.
    std::ofstream(garbage) << "this is not a photo";
    EXPECT_FALSE(openPhotoFile(garbage, &error));
    EXPECT_EQ(error, "The photo could not be read.");
    EXPECT_FALSE(openPhotoFile(folder + "/missing.jpg", &error));
    EXPECT_EQ(error, "The photo could not be read.");
}

TEST_F(Documents, APhotoFileOpensUpright)
{
    REQUIRE_TESTDATA("photos/dune.jpg");
    std::string error;
    auto document = openPhotoFile(testdata_path("photos/dune.jpg"), &error);
    ASSERT_TRUE(document) << error;
    EXPECT_EQ(document->width, 1680);
    EXPECT_EQ(document->height, 1050);
    EXPECT_FALSE(document->takenWithCamera);
    EXPECT_EQ(document->image->orientation(), gfx::ImageOrientation::Up);
}

}  // namespace
