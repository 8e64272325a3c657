/*
 * Tests the JPEG and PNG codecs and the image loader with pictures made in memory, hand-built
 * bytes and two photos. gradient makes the source pictures and largest_difference measures what a
 * round trip changed: nothing for opaque PNG, a small bound for JPEG. Damaged input must give a
 * null image and a reason. The huge JPEG sizes are decoded in a child process with little memory,
 * so that an early refusal can be told from a failed allocation.
 */
#include "platform/foundation/Bundle.h"
#include "platform/graphics/ImageLoader.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"

#include "support/testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

using namespace gfx;

namespace {

// A smooth picture (JPEG's best case) of the given layout: red across, green down, blue fixed.
std::shared_ptr<Image> gradient(int width, int height, BitmapInfo info = PhotoBitmapInfo)
{
    // The channel offsets come from the layout, so one picture can be made in several byte orders.
    // Width and height must be at least 2, as the ramps divide by width - 1 and height - 1.
    auto layout = *pixelLayout(info);
    std::vector<uint8_t> bytes(4 * width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bytes[4 * (y * width + x)];
            // At width 64 the ramp runs from 0 at x = 0 through 4 at x = 1 to 255 at x = 63.
            p[layout.red] = static_cast<uint8_t>(x * 255 / (width - 1));
            p[layout.green] = static_cast<uint8_t>(y * 255 / (height - 1));
            p[layout.blue] = 96;
            p[layout.padding] = 255;
        }
    return Image::create({width, height, 4 * static_cast<size_t>(width), info}, std::move(bytes));
}

// The worst error over red, green and blue; the fourth byte is not compared. Each image is read by
// its own layout and row length, so the two may differ in both. The loops follow the size of a, so
// b must be at least as large.
int largest_difference(const Image& a, const Image& b)
{
    auto la = a.pixelLayout(), lb = b.pixelLayout();
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const uint8_t* p = a.pixels() + y * a.bytesPerRow() + 4 * x;
            const uint8_t* q = b.pixels() + y * b.bytesPerRow() + 4 * x;
            worst = std::max({worst, std::abs(p[la.red] - q[lb.red]), std::abs(p[la.green] - q[lb.green]),
                std::abs(p[la.blue] - q[lb.blue])});
        }
    return worst;
}

// The first 256 bytes of a progressive JPEG of three components claiming width x height: its
// tables, the frame header, the first scan's header and a run of zero entropy bits.
std::vector<uint8_t> progressive_header(uint16_t width, uint16_t height, uint8_t first_sampling)
{
    // Start marker and quantisation table. The length 0x43 is 67: two length bytes, one table id
    // and the 64 entries of value 1 added next.
    std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    bytes.insert(bytes.end(), 64, 1);
    // The frame header holds height before width, high byte first: 30000 is 0x75, 0x30. A
    // first_sampling of 0x22 against 0x11 for the other two components means 4:2:0, and 0x11 means
    // 4:4:4.
    uint8_t frame[] = {0xFF, 0xC2, 0x00, 0x11, 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8),
        uint8_t(width), 3, 1, first_sampling, 0, 2, 0x11, 0, 3, 0x11, 0};
    bytes.insert(bytes.end(), std::begin(frame), std::end(frame));
    // One DC code of one bit, for the difference category 0.
    uint8_t table[] = {0xFF, 0xC4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.end(), std::begin(table), std::end(table));
    // The scan covers all three components but only coefficient 0, the DC value, so the single DC
    // table above is enough.
    uint8_t scan[] = {0xFF, 0xDA, 0x00, 0x0C, 3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 0, 0};
    bytes.insert(bytes.end(), std::begin(scan), std::end(scan));
    // The parts so far take 71 + 19 + 22 + 14 = 126 bytes, which leaves 130 zero bytes as entropy
    // data.
    bytes.resize(256, 0);
    return bytes;
}

// Decodes in a child process whose address space may grow by only 64 MB.
void expect_refused_within_64_mb(const std::vector<uint8_t>& bytes, const std::string& reason)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space beyond any small limit";
#endif
    // Called inside EXPECT_EXIT, so the limit binds only the child process and the test process
    // keeps its memory.
    auto decode_in_little_memory = [&] {
        long pages = 0;
        // The first number in statm is the size of the address space in pages.
        std::ifstream("/proc/self/statm") >> pages;
        rlimit limit{};
        // The limit is what the process already uses plus 64 MB, so allocating the coefficients of
        // a huge picture would fail, and with another message than the expected one.
        limit.rlim_cur = limit.rlim_max =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64 << 20);
        setrlimit(RLIMIT_AS, &limit);
        std::string error;
        bool refused = !JpegCodec::decode(bytes, &error);
        // EXPECT_EXIT captures stderr, so the decoder's actual reason shows when the exit code is
        // wrong.
        std::fprintf(stderr, "%s\n", error.c_str());
        return refused && error.find(reason) != std::string::npos;
    };
    EXPECT_EXIT(std::exit(decode_in_little_memory() ? 0 : 1), ::testing::ExitedWithCode(0), "") << reason;
}

}

TEST(JpegCodec, AHugeClaimedSizeIsRefusedBeforeTheDecoderAllocatesForIt)
{
    // 4:2:0 at 30000 x 30000 would take 2.6 GB of coefficients, 65500 x 65500 about 13 GB; 16384 x
    // 16384 is within the pixel limit, but its 4:4:4 coefficients would take 1.5 GB.
    auto huge = progressive_header(30000, 30000, 0x22);
    ASSERT_EQ(huge.size(), 256u);
    expect_refused_within_64_mb(huge, "JPEG too large: 30000 x 30000");
    expect_refused_within_64_mb(progressive_header(65500, 65500, 0x22), "JPEG too large: 65500 x 65500");
    // 16384 x 16384 pixels x 3 components x 2 bytes is 1536 MB, over the 1024 MB named in the
    // message.
    expect_refused_within_64_mb(progressive_header(16384, 16384, 0x11), "needs more than 1024 MB");
    // At a modest size the same bytes get past the size checks and are refused only for ending early.
    std::string error;
    EXPECT_FALSE(JpegCodec::decode(progressive_header(64, 48, 0x22), &error));
    EXPECT_NE(error.find("Premature end"), std::string::npos) << error;
}

TEST(JpegCodec, RoundTripKeepsSizeLayoutAndColours)
{
    auto image = gradient(64, 48);
    auto best = JpegCodec::encode(*image, 1.0);
    ASSERT_FALSE(best.empty());
    std::string error;
    auto decoded = JpegCodec::decode(best, &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->width(), 64);
    EXPECT_EQ(decoded->height(), 48);
    EXPECT_EQ(decoded->bytesPerRow(), 256u);
    EXPECT_EQ(decoded->bitmapInfo(), PhotoBitmapInfo);
    EXPECT_NE(decoded->bitmapInfo() & ByteOrderMask, 0u);
    EXPECT_EQ(decoded->pixels()[3], 255);
    // Even at the best quality JPEG rounds in the colour conversion and the DCT, so a few steps of
    // difference are allowed.
    EXPECT_LE(largest_difference(*image, *decoded), 3);

    auto small = JpegCodec::encode(*image, 0.1);
    ASSERT_FALSE(small.empty());
    // Shows that the quality value reaches the encoder; the wider bound below still catches
    // swapped channels or a shifted picture.
    EXPECT_LT(small.size(), best.size());
    auto rough = JpegCodec::decode(small);
    ASSERT_TRUE(rough);
    EXPECT_LE(largest_difference(*image, *rough), 40);
}

TEST(JpegCodec, EncodesEveryLayoutByItsChannels)
{
    // In memory this layout is blue, green, red, alpha. An encoder that took the bytes as RGBA
    // would swap red and blue: at the left edge red is 0 and blue 96, far beyond the bound of 3.
    auto bgra = gradient(16, 16, makeBitmapInfo(AlphaInfo::PremultipliedFirst, ByteOrder32Little));
    auto decoded = JpegCodec::decode(JpegCodec::encode(*bgra, 1.0));
    ASSERT_TRUE(decoded);
    EXPECT_LE(largest_difference(*bgra, *decoded), 3);
}

TEST(JpegCodec, CorruptFilesGiveAnErrorNotAnExit)
{
    auto good = JpegCodec::encode(*gradient(32, 32), 0.9);
    // The scrambling below touches bytes 20 to 199, so the file must be longer than that.
    ASSERT_GT(good.size(), 200u);
    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x42, 0x13, 0x37, 0x00, 0x00};
    std::vector<uint8_t> scrambled = good;
    // The first 20 bytes stay whole, so the data still starts as a JPEG and the damage is met
    // further in. The XOR changes each byte it touches: 0xFF becomes 0xA5.
    for (size_t i = 20; i < 200; ++i)
        scrambled[i] ^= 0x5A;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"not a jpeg", {'G', 'I', 'F', '8', '9', 'a'}},
        {"truncated", truncated},
        {"garbage header", garbage},
        {"scrambled tables", scrambled},
    };
    for (auto& c : cases) {
        std::string error;
        // A decoder that ended the process on an error, as libjpeg's default handler does, would
        // take the whole test program down here.
        EXPECT_FALSE(JpegCodec::decode(c.bytes, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    std::string error;
    EXPECT_FALSE(JpegCodec::decodeFile("/nonexistent/photo.jpg", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

TEST(JpegCodec, DecodesATestPhotoLikeTheReferenceDecoder)
{
    REQUIRE_TESTDATA("photos/dune.jpg");
    auto image = JpegCodec::decodeFile(testdata_path("photos/dune.jpg"));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), 1680);
    ASSERT_EQ(image->height(), 1050);
    // Corners and an inner pixel as a plain libjpeg decode to RGB with the library's defaults gives
    // them (islow DCT, fancy upsampling).
    struct sample {
        int x, y;
        uint8_t rgb[3];
    };
    const sample samples[] = {{0, 0, {122, 154, 205}}, {1679, 0, {137, 155, 191}}, {811, 523, {101, 161, 187}},
        {1679, 1049, {198, 131, 40}}};
    for (const sample& s : samples) {
        const uint8_t* p = image->pixels() + s.y * image->bytesPerRow() + 4 * s.x;
        // Compared exactly: another DCT method or plain upsampling could move a value by a step or
        // more.
        EXPECT_EQ(p[0], s.rgb[0]) << s.x << ", " << s.y;
        EXPECT_EQ(p[1], s.rgb[1]) << s.x << ", " << s.y;
        EXPECT_EQ(p[2], s.rgb[2]) << s.x << ", " << s.y;
    }
}

TEST(JpegCodec, AScaledDecodeTakesTheSmallestDctScalingThatCoversTheFittedSize)
{
    REQUIRE_TESTDATA("photos/colorful-cups.jpg");
    std::string path = testdata_path("photos/colorful-cups.jpg");
    // The photo is 2560 x 1600; n/8 of it is 320n x 200n.
    struct Case {
        // The smaller of the two ratios decides the fit. For 2048 x 1536 they are 0.8 and 0.96, so
        // the fitted width is 0.8 x 2560 = 2048; 2048 / 320 = 6.4 rounds up to n = 7, which gives
        // 2240 x 1400.
        int boxWidth, boxHeight, width, height;
    } cases[] = {
        {256, 256, 320, 200},      // fitted 256 x 160: n = 1
        {128, 128, 320, 200},      // fitted 128 x 80: n = 1 is the smallest there is
        {2048, 1536, 2240, 1400},  // fitted 2048 x 1280: n = 6 gives 1920, too narrow, so n = 7
        {1536, 2048, 1600, 1000},  // fitted 1536 x 960: n = 5
        {640, 10000, 640, 400},    // fitted 640 x 400: n = 2 exactly
        {4000, 4000, 2560, 1600},  // never enlarged: n = 8
        {0, 0, 2560, 1600},        // no box: the full size
    };
    for (const Case& c : cases) {
        auto image = JpegCodec::decodeFileScaledToFit(path, c.boxWidth, c.boxHeight);
        ASSERT_TRUE(image) << c.boxWidth << " x " << c.boxHeight;
        // The result may be larger than the box, as 320 x 200 is for a box of 256 x 256: the
        // decode only comes near the fitted size from above.
        EXPECT_EQ(image->width(), c.width) << c.boxWidth << " x " << c.boxHeight;
        EXPECT_EQ(image->height(), c.height) << c.boxWidth << " x " << c.boxHeight;
    }
    EXPECT_FALSE(JpegCodec::decodeFileScaledToFit(path + ".missing", 256, 256));
}

TEST(PngCodec, OpaqueRoundTripIsExact)
{
    auto image = gradient(33, 17);
    // Both settings must give back the same pixels; PNG is lossless whatever the compression.
    for (auto compression : {PngCodec::Compression::Small, PngCodec::Compression::Fast}) {
        auto bytes = PngCodec::encode(*image, nullptr, compression);
        ASSERT_FALSE(bytes.empty());
        auto decoded = PngCodec::decode(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->bitmapInfo(), PhotoBitmapInfo);
        EXPECT_EQ(largest_difference(*image, *decoded), 0);
    }
}

TEST(PngCodec, TranslucentPixelsComeBackPremultiplied)
{
    // Premultiplied R, G, B, A pixels.
    std::vector<uint8_t> bytes = {200, 100, 0, 200, 10, 20, 30, 40, 0, 0, 0, 0, 255, 255, 255, 255};
    // PNG stores colours not multiplied by alpha, so encoding divides and decoding multiplies
    // again. In the first pixel green 100 at alpha 200 is stored as about 128, and 128 x 200 / 255
    // rounds back to 100. The third pixel has alpha 0, where there is nothing to divide by, and
    // must stay all zero.
    auto image = Image::create({4, 1, 16, PhotoWithAlphaBitmapInfo}, bytes);
    auto decoded = PngCodec::decode(PngCodec::encode(*image));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bitmapInfo(), PhotoWithAlphaBitmapInfo);
    EXPECT_EQ(decoded->copyPixels(), bytes);
}

TEST(PngCodec, CorruptFilesGiveAnError)
{
    auto good = PngCodec::encode(*gradient(20, 20));
    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    // The PNG signature, then 30 bytes of junk where the header chunk belongs.
    std::vector<uint8_t> bad_header(8 + 30, 0x7F);
    // With the real signature in front, the decoder gets past its first check and meets the junk
    // as a chunk.
    std::copy(good.begin(), good.begin() + 8, bad_header.begin());
    for (auto* bytes : {&truncated, &bad_header}) {
        std::string error;
        EXPECT_FALSE(PngCodec::decode(*bytes, &error));
        EXPECT_FALSE(error.empty());
    }
    // Shorter than the 8-byte signature, and decoded without an error string, which is optional.
    EXPECT_FALSE(PngCodec::decode(std::vector<uint8_t>{1, 2, 3}));
}

TEST(ImageLoader, SniffsTheFormatAndLoadsNamedImages)
{
    std::string folder = make_temp_folder();
    std::filesystem::create_directories(folder + "/images");
    auto picture = gradient(8, 8);
    ASSERT_TRUE(PngCodec::encodeFile(*picture, folder + "/images/rotate_left.png"));
    ASSERT_TRUE(JpegCodec::encodeFile(*picture, 1.0, folder + "/images/sample.jpg"));

    auto png = ImageLoader::loadFile(folder + "/images/rotate_left.png");
    ASSERT_TRUE(png);
    auto jpeg = ImageLoader::loadFile(folder + "/images/sample.jpg");
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->orientation(), ImageOrientation::Up);
    std::string error;
    // Bytes alone, with no file name to go by: a start that is neither PNG nor JPEG must be
    // refused with a reason.
    EXPECT_FALSE(ImageLoader::decode(std::vector<uint8_t>{'B', 'M', 0, 0}, &error));
    EXPECT_FALSE(error.empty());

    // The main bundle is shared by the whole process, so its folder is kept here and put back
    // below for the tests that follow.
    std::string before = foundation::Bundle::main().resourceFolder();
    foundation::Bundle::main().setResourceFolder(folder);
    // The bare name stands for images/rotate_left.png in the resource folder.
    auto named = ImageLoader::named("rotate_left");
    ASSERT_TRUE(named);
    EXPECT_EQ(ImageLoader::named("rotate_left"), named);  // loaded once
    EXPECT_EQ(largest_difference(*named, *picture), 0);
    EXPECT_FALSE(ImageLoader::named("missing"));
    foundation::Bundle::main().setResourceFolder(before);
    remove_temp_folder(folder);
}
