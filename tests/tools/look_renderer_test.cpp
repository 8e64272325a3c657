// The look renderer's command line and its reasons for a photo it cannot read.
#include <gtest/gtest.h>

#include <fstream>

#include "options.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"
#include "support/testdata.h"

namespace {

// Runs the parser with a recognisable default output name, so a test can tell a default that was
// kept from one replaced by a flag.
std::optional<RenderOptions> parse(std::vector<std::string> arguments, std::string& error)
{
    RenderOptions defaults;
    defaults.out = "default.jpg";
    return parseOptions(arguments, defaults, error);
}

std::shared_ptr<gfx::Image> grey(int width, int height)
{
    const size_t stride = size_t(4) * width;
    // All four channels are 128, alpha included; the tests below use these images for their size
    // and file format, not their colour.
    return gfx::Image::create({width, height, stride}, std::vector<uint8_t>(stride * height, 128));
}

}  // namespace

TEST(LookRendererOptions, TakesFlagsAndPhotosInAnyOrderTheLaterFlagWinning)
{
    std::string error;
    // The first --size is a valid 0, so the final 640 shows that a repeated flag replaces the
    // earlier value. Photos stand between the flags and must keep their order.
    const auto options =
        parse({"a.jpg", "--size", "0", "--cell", "32", "b.jpg", "--out", "x.jpg", "--size", "640", "--resources", "/r"},
            error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->size, 640);
    // 32 is the smallest cell accepted; the next test has 31 refused.
    EXPECT_EQ(options->cell, kSmallestCell);
    EXPECT_EQ(options->out, "x.jpg");
    EXPECT_EQ(options->resources, "/r");
    EXPECT_EQ(options->photos, (std::vector<std::string>{"a.jpg", "b.jpg"}));

    const auto untouched = parse({}, error);
    // An empty command line is no error: the photo list is simply left empty for the caller to
    // fill.
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->size, 1024);
    EXPECT_EQ(untouched->cell, 300);
    EXPECT_EQ(untouched->out, "default.jpg");
    EXPECT_TRUE(untouched->photos.empty());
}

TEST(LookRendererOptions, RefusesMissingMalformedAndOutOfRangeValues)
{
    // Each row pairs arguments with a piece of the message they must produce, so the rest of the
    // wording can change. An empty value counts as missing for --resources, but for --size it gets
    // as far as the number check. The long row of nines tests a number too large for a 32-bit int.
    const struct {
        std::vector<std::string> arguments;
        const char* mentioned;
    } cases[] = {
        {{"--size"}, "--size needs a value"},
        {{"--out"}, "--out needs a value"},
        {{"--resources", ""}, "--resources needs a value"},
        {{"--size", "abc"}, "'abc'"},
        {{"--size", "-5"}, "'-5'"},
        {{"--size", "12x"}, "'12x'"},
        {{"--size", ""}, "--size takes"},
        {{"--size", "99999999999"}, "'99999999999'"},
        {{"--cell", "31"}, "32 or more"},
        {{"--cell", "2.5"}, "'2.5'"},
        {{"a.jpg", "--quality", "9"}, "unknown option --quality"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.arguments, error)) << c.arguments[0];
        EXPECT_NE(error.find(c.mentioned), std::string::npos) << error;
    }
}

TEST(LookRendererPhotos, ReadsAJpegAndNamesTheReasonForAnythingElse)
{
    const std::string folder = make_temp_folder();
    ASSERT_TRUE(gfx::JpegCodec::encodeFile(*grey(6, 4), 0.9, folder + "/small.jpg"));
    ASSERT_TRUE(gfx::PngCodec::encodeFile(*grey(6, 4), folder + "/small.png"));
    // Encoded in memory so that just the first half can be written. That half still begins like a
    // JPEG, so the failure has to come from decoding and not from the check of the file type.
    const auto jpeg = gfx::JpegCodec::encode(*grey(64, 64), 0.9);
    std::ofstream(folder + "/cut.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size() / 2));

    std::string reason;
    const auto photo = readPhoto(folder + "/small.jpg", reason);
    // Stops here with the reason if nothing was read, as the size checks dereference the photo.
    ASSERT_TRUE(photo) << reason;
    EXPECT_EQ(photo->width(), 6);
    EXPECT_EQ(photo->height(), 4);

    // Four different causes, each with its own message: no such file, a folder, a valid image of
    // another format, and a JPEG cut short.
    const struct {
        std::string path;
        const char* reason;
    } refused[] = {
        {folder + "/missing.jpg", "not found"},
        {folder, "is a folder"},
        {folder + "/small.png", "reads JPEG only"},
        {folder + "/cut.jpg", "JPEG decode failed"},
    };
    for (const auto& c : refused) {
        // A fresh string for each path, so a message left by the previous one cannot satisfy the
        // check.
        std::string why;
        EXPECT_FALSE(readPhoto(c.path, why)) << c.path;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.path << ": " << why;
    }
    remove_temp_folder(folder);
}
