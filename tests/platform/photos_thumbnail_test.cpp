/*
 * Checks the thumbnail cache through the files it leaves on disk as well as the images it returns.
 * A test puts a photo under the fixture's pictures path, asks for a thumbnail, then finds the
 * entry beneath the cache path and reads it back with small helpers that do not go through the
 * cache. The helpers work out the expected entry name, the text stored in the PNG and file times
 * on their own, so a mistake in the cache is not repeated in the expectation. Later tests change
 * file times, orientation or the cache folder itself before asking again.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "photo_library_folder.h"
#include "platform/graphics/ImageProperties.h"
#include "platform/graphics/PngCodec.h"
#include "platform/photos/Asset.h"
#include "platform/photos/ThumbnailCache.h"

using namespace photos;
namespace fs = std::filesystem;

namespace {

// Hashes with the md5sum tool rather than project code, which keeps the expected name independent.
// A failed command gives an empty string.
std::string md5Of(const std::string& text)
{
    // The text is an argument of printf, not its format, so the %20 in a URI is hashed literally,
    // and no newline is added to change the digest.
    std::string command = "printf '%s' '" + text + "' | md5sum";
    FILE* pipe = popen(command.c_str(), "r");
    // 32 hex digits and the terminating null.
    char digest[33] = {};
    if (!pipe || fscanf(pipe, "%32s", digest) != 1)
        digest[0] = 0;
    if (pipe)
        pclose(pipe);
    return digest;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The PNG's tEXt chunks, read by walking its chunks.
std::map<std::string, std::string> pngText(const std::string& png)
{
    std::map<std::string, std::string> text;
    // Chunks start after the 8-byte signature. Each needs at least 12 bytes: length, type and
    // checksum, 4 bytes apiece, around the data.
    for (size_t at = 8; at + 12 <= png.size();) {
        auto byte = [&](size_t i) { return uint32_t(uint8_t(png[at + i])); };
        // The length is big-endian and counts only the data. Going through uint8_t keeps bytes
        // above 127 from being sign-extended.
        uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        if (png.compare(at + 4, 4, "tEXt") == 0) {
            // A tEXt chunk holds a keyword, a null byte and then the value.
            std::string data = png.substr(at + 8, length);
            text[data.substr(0, data.find('\0'))] = data.substr(data.find('\0') + 1);
        }
        // A chunk with 20 bytes of data moves on by 32.
        at += 12 + length;
    }
    return text;
}

// Gives -1 when the file cannot be examined.
long long modificationTime(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (long long)info.st_mtime : -1;
}

using ThumbnailTest = PhotoLibraryFolder;

}  // namespace

TEST_F(ThumbnailTest, AMissingEntryIsMadeUnderTheMd5OfTheFileUriWithItsUriAndTime)
{
    REQUIRE_TESTDATA("photos/colorful-cups.jpg");
    std::string photo = addPhoto("colorful-cups.jpg", "Trip", "day one.jpg");
    std::string uri = "file://" + pictures + "/Trip/day%20one.jpg";
    std::string entry = cache + "/thumbnails/large/" + md5Of(uri) + ".png";
    EXPECT_EQ(ThumbnailCache::entryPath(photo, ThumbnailCache::Size::Large), entry);
    // Without this, an entry left from before would make the later existence check meaningless.
    ASSERT_FALSE(fs::exists(entry));

    auto thumbnail = ThumbnailCache::thumbnailForFile(photo, ThumbnailCache::Size::Large);
    ASSERT_TRUE(thumbnail);
    // 2560 x 1600 fitted into 256 x 256.
    EXPECT_EQ(thumbnail->width(), 256);
    EXPECT_EQ(thumbnail->height(), 160);
    ASSERT_TRUE(fs::exists(entry));
    auto text = pngText(readFile(entry));
    EXPECT_EQ(text["Thumb::URI"], uri);
    EXPECT_EQ(text["Thumb::MTime"], std::to_string(modificationTime(photo)));
    auto stored = gfx::PngCodec::decodeFile(entry);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width(), 256);
    EXPECT_EQ(stored->height(), 160);
    // The folder must be open to its owner only (0700); the mask drops the special bits from the
    // comparison.
    EXPECT_EQ(fs::status(cache + "/thumbnails/large").permissions() & fs::perms::all, fs::perms::owner_all);

    // The other size has its own folder but the same file name, as the name depends on the URI
    // alone. Here 2560 x 1600 is scaled by 0.05.
    auto normal = ThumbnailCache::thumbnailForFile(photo, ThumbnailCache::Size::Normal);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->width(), 128);
    EXPECT_EQ(normal->height(), 80);
    EXPECT_TRUE(fs::exists(cache + "/thumbnails/normal/" + md5Of(uri) + ".png"));
}

TEST_F(ThumbnailTest, AFreshEntryIsReadAndAStaleOneMadeAgain)
{
    REQUIRE_TESTDATA("photos/colorful-cups.jpg");
    std::string photo = addPhoto("colorful-cups.jpg", "", "cups.jpg");
    std::string entry = ThumbnailCache::entryPath(photo, ThumbnailCache::Size::Normal);
    ASSERT_TRUE(ThumbnailCache::thumbnailForFile(photo, ThumbnailCache::Size::Normal));
    // Back-date the entry, so that a rewrite would show in its time.
    struct utimbuf old = {1000000000, 1000000000};
    ASSERT_EQ(utime(entry.c_str(), &old), 0);
    // The entry is now older than the photo but still accepted, so freshness cannot rest on the
    // entry's own file time being the later one.
    ASSERT_TRUE(ThumbnailCache::thumbnailForFile(photo, ThumbnailCache::Size::Normal));
    EXPECT_EQ(modificationTime(entry), 1000000000) << "a fresh entry is not made again";

    struct utimbuf changed = {1600000000, 1600000000};
    // The photo's time no longer equals the Thumb::MTime stored in the entry, which is what makes
    // the entry stale.
    ASSERT_EQ(utime(photo.c_str(), &changed), 0);
    ASSERT_TRUE(ThumbnailCache::thumbnailForFile(photo, ThumbnailCache::Size::Normal));
    EXPECT_EQ(pngText(readFile(entry))["Thumb::MTime"], "1600000000");
}

TEST_F(ThumbnailTest, ThumbnailsAreUprightAndTheAssetsOneIsTheSquareMiddle)
{
    const uint32_t colours[4] = {0xff0000, 0x0000ff, 0x00ff00, 0xffffff};
    auto stored = quadrantImage(800, 400, colours);
    ASSERT_TRUE(gfx::ImageProperties::writeJpegFile(*stored->withOrientation(gfx::ImageOrientation::Right),
        foundation::Json::object(), 0.9, pictures + "/turned.jpg"));
    PhotoFile file{pictures, "turned.jpg", PhotoType::Jpeg, {}};
    auto thumbnail = Asset(file).thumbnail();
    ASSERT_TRUE(thumbnail);
    // Shown 400 x 800, fitted into 256 x 256: 128 x 256, whose square middle is 128 x 128.
    EXPECT_EQ(thumbnail->width(), 128);
    EXPECT_EQ(thumbnail->height(), 128);
    // Four bytes a pixel, with red, green and blue at 0, 1 and 2. The samples stay clear of the
    // colour borders at 64 and use loose limits, because JPEG is lossy.
    auto pixel = [&](int x, int y) {
        return thumbnail->pixels() + size_t(y) * thumbnail->bytesPerRow() + size_t(x) * 4;
    };
    // Turned clockwise: the stored top half (red, blue) is the right half, red on top.
    EXPECT_GT(pixel(120, 10)[0], 200);
    EXPECT_LT(pixel(120, 10)[2], 60);
    EXPECT_GT(pixel(120, 120)[2], 200);
    EXPECT_GT(pixel(5, 10)[1], 200) << "the stored bottom-left (green) is shown top left";
}

TEST_F(ThumbnailTest, ACacheThatCannotBeWrittenStillGivesTheThumbnail)
{
    REQUIRE_TESTDATA("photos/colorful-cups.jpg");
    std::string photo = addPhoto("colorful-cups.jpg", "", "cups.jpg");
    // A plain file at this path keeps the folders below it from being created, so the image has to
    // come back without being stored.
    writeText(cache, "a file where the cache folder should be");
    auto thumbnail = ThumbnailCache::thumbnailForFile(photo, ThumbnailCache::Size::Large);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width(), 256);
    // With no photo to read, the result is null.
    EXPECT_FALSE(ThumbnailCache::thumbnailForFile(pictures + "/missing.jpg", ThumbnailCache::Size::Large));
}
