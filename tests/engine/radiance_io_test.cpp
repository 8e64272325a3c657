/*
 * Checks lx_io_read_rgbe, which decodes a Radiance RGBE picture into a caller's buffer and returns
 * the number of rows or a kRgbe code. Helpers assemble a file in memory from a header and flat or
 * run-length scanlines; the fixture writes it to disk, runs the reader and hands back the result
 * and pixels. Output is row-planar: a row holds w bytes of component 0, then of 1, 2 and 3, so
 * byte (x, y, c) lies at 4 * w * y + w * c + x. The tests cover header parsing, both encodings,
 * failure codes, a real picture and random mutations.
 */
#include "engine/gradient/radiance_io.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "engine/support/test_seams.h"
#include "support/testdata.h"

namespace {

using bytes = std::vector<uint8_t>;

// GoogleTest builds a new fixture for each test, so files written by one test cannot be read by
// another.
class RadianceFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fatal assertion below keeps the test body from running without a folder; an empty
        // folder_ would make write() aim at the root directory.
        folder_ = make_temp_folder();
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { remove_temp_folder(folder_); }

    std::string write(const bytes& content, const std::string& name = "image.hdr")
    {
        std::string path = folder_ + "/" + name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a reader opens it. Writing the same name again replaces the earlier
        // content.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), content.size());
        return path;
    }
    // Reads into a buffer of exactly 4 * w * h bytes, so that ASan sees any write past it.
    int read(const bytes& content, int w, int h, bytes* out = nullptr)
    {
        // With w * h of 0 one byte is added, so that data() still points at real storage. The 0xEE
        // fill gives bytes the reader leaves untouched a known value.
        bytes destination(size_t(4) * w * h + (w * h == 0), 0xEE);
        int result = lx_io_read_rgbe(w, h, write(content).c_str(), destination.data());
        if (out)
            *out = destination;
        return result;
    }

    std::string folder_;
};

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }
bytes operator+(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Height comes before width in the resolution line: header(5, 3) ends in "-Y 3 +X 5".
bytes header(int w, int h)
{
    return text("#?RGBE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n");
}

// Flat scanlines of pixel (x, y) = (x, y, x + y, 130).
bytes flat_pixels(int w, int h)
{
    // Every row begins with x = 0, so it cannot be mistaken for a run-length scanline, which
    // begins with 2, 2.
    bytes out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.insert(out.end(), {uint8_t(x), uint8_t(y), uint8_t(x + y), 130});
    return out;
}

// Run-length scanline: header, then each component as literal blocks of at most 128 bytes.
bytes rle_scanline(const std::vector<bytes>& components)
{
    int w = int(components[0].size());
    // The width is stored high byte first: 300 becomes 1, 44.
    bytes out{2, 2, uint8_t(w >> 8), uint8_t(w & 255)};
    for (const bytes& c : components)
        for (int i = 0; i < w; i += 128) {
            // A width of 300 gives blocks of 128, 128 and 44. Counts above 128 would mean runs, so
            // a literal block must not be longer than 128.
            int n = std::min(128, w - i);
            out.push_back(uint8_t(n));
            out.insert(out.end(), c.begin() + i, c.begin() + i + n);
        }
    return out;
}

}  // namespace

TEST_F(RadianceFile, HeaderEndsAtTheFirstBlankLine)
{
    // No pixel byte here equals a newline, so the body cannot supply the blank line that some
    // headers below lack.
    bytes body = flat_pixels(3, 2);
    struct {
        const char* header;
        int expected;
    } cases[] = {
        {"#?RGBE\n\n-Y 2 +X 3\n", 2},
        {"#?RGBE\n  \t\n-Y 2 +X 3\n", 2},             // spaces and a tab are blank
        {"#?RGBE\r\n\n-Y 2 +X 3\n", 2},               // any line is skipped unexamined
        {"#?RGBE\n\r\n\n-Y 2 +X 3\n", 2},             // a carriage-return line is not blank ...
        {"#?RGBE\n\r\n-Y 2 +X 3\n", kRgbeIoError},    // ... so here no blank line comes
        {"#?RGBE\n \tx\n-Y 2 +X 3\n", kRgbeIoError},  // text after the spaces: not blank
        {"#?RGBE\n\n+Y 2 +X 3\n", kRgbeWrongSize},    // parses as 0 x 0
        {"#?RGBE\n\n-Y 3 +X 2\n", kRgbeWrongSize},
        {"#?RGBE\n\n-Y 2 +X 4\n", kRgbeWrongSize},
    };
    // The "-Y 3 +X 2" case has as many pixels as the 3 x 2 request and still fails, so each
    // dimension has to match, not just their product.
    for (auto c : cases)
        EXPECT_EQ(read(text(c.header) + body, 3, 2), c.expected) << c.header;
    EXPECT_EQ(read(text("#?RGBE\n\n"), 3, 2), kRgbeIoError);  // no resolution line
    EXPECT_EQ(read(text("#?RGBE\n"), 3, 2), kRgbeIoError);    // no blank line
}

TEST_F(RadianceFile, LongHeaderLinesAreReadInPieces)
{
    // The comment line has 302 characters, read as pieces of 127, 127 and 48; none of them is
    // blank, so the header goes on to the real blank line.
    bytes image = text("#?RGBE\n# " + std::string(300, 'x') + "\n\n-Y 2 +X 3\n") + flat_pixels(3, 2);
    EXPECT_EQ(read(image, 3, 2), 2);
    // A 200-character line of spaces: its first 127-character piece is already blank.
    bytes spaces = text("#?RGBE\n" + std::string(200, ' ') + "\n-Y 2 +X 3\n") + flat_pixels(3, 2);
    // The 73 spaces left over hold no dimensions, hence a size mismatch and not an I/O error.
    EXPECT_EQ(read(spaces, 3, 2), kRgbeWrongSize);  // the rest of that line is taken as the resolution
}

TEST_F(RadianceFile, FlatScanlinesBecomeRowPlanar)
{
    bytes out;
    ASSERT_EQ(read(header(5, 3) + flat_pixels(5, 3), 5, 3, &out), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // A row takes 4 * 5 = 20 bytes, with its components starting at 0, 5, 10 and 15.
            const uint8_t* row = &out[20 * y];
            EXPECT_EQ(row[x], x);
            EXPECT_EQ(row[5 + x], y);
            EXPECT_EQ(row[10 + x], x + y);
            EXPECT_EQ(row[15 + x], 130);
        }
}

TEST_F(RadianceFile, RunLengthWidth300DecodesToPlanarRows)
{
    const int w = 300, h = 2;
    bytes file = header(w, h);
    // Keeps the components as they were before encoding, to compare with the decoded rows.
    std::vector<std::vector<bytes>> rows;
    for (int y = 0; y < h; ++y) {
        std::vector<bytes> c(4, bytes(w));
        // Values wrap modulo 256, so x = 256 stores 0 in component 1. The four patterns differ,
        // which exposes swapped planes or rows.
        for (int x = 0; x < w; ++x)
            c[0][x] = uint8_t(x * 7 + y), c[1][x] = uint8_t(x), c[2][x] = uint8_t(255 - x), c[3][x] = uint8_t(120 + y);
        rows.push_back(c);
        file = file + rle_scanline(c);
    }
    bytes out;
    ASSERT_EQ(read(file, w, h, &out), h);
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < 4; ++c)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(out[size_t(1200) * y + 300 * c + x], rows[y][c][x]) << y << " " << c << " " << x;
}

TEST_F(RadianceFile, LiteralOf128AndRunOf129)
{
    // Width 129: each component is a literal block of 128 bytes and a run of one (count 129).
    const int w = 129;
    bytes line{2, 2, 0, w};
    // Count 128 is the longest literal and 129 the shortest run, 129 - 128 = 1 byte, so this pins
    // the boundary between the two. Each component is 131 bytes in the file and 129 once decoded.
    for (int c = 0; c < 4; ++c) {
        line.push_back(128);
        for (int x = 0; x < 128; ++x)
            line.push_back(uint8_t(c * 10 + x));
        line.insert(line.end(), {129, uint8_t(200 + c)});
    }
    bytes out;
    ASSERT_EQ(read(header(w, 1) + line, w, 1, &out), 1);
    for (int c = 0; c < 4; ++c) {
        for (int x = 0; x < 128; ++x)
            EXPECT_EQ(out[w * c + x], uint8_t(c * 10 + x));
        EXPECT_EQ(out[w * c + 128], 200 + c);
    }
}

TEST_F(RadianceFile, MalformedFilesGiveTheirCodes)
{
    const int w = 8;
    // One valid row of 40 bytes: 4 of scanline header, then four times a count of 8 and eight
    // values.
    bytes good = rle_scanline(std::vector<bytes>(4, bytes(w, 9)));
    auto component = [](std::initializer_list<uint8_t> runs) { return bytes(runs); };
    bytes prefix{2, 2, 0, w};
    // Bad scanline headers sit behind a good first row, so they are met on a later row. A run of
    // 128 + 9 overfills a width of 8 by one byte, as do literals of 4 and 5 together. A run of 128
    // + 8 exactly fills the first component, so the file then ends where the second one's count
    // belongs. A row claiming width 9 shares its code with the failed allocations further down.
    struct {
        const char* what;
        bytes body;
        int height;
        int expected;
    } cases[] = {
        {"good", good + good, 2, 2},
        {"short peek", {2, 2}, 1, kRgbeIoError},
        {"short flat row", bytes(4 * w - 1, 1), 1, kRgbeIoError},
        {"short scanline header", good + bytes{2, 2, 0}, 2, kRgbeIoError},
        {"high width byte", good + bytes{2, 2, 128, w}, 2, kRgbeBadScanline},
        {"other width", good + bytes{2, 2, 0, w + 1}, 2, kRgbeNoMemory},
        {"zero count", prefix + component({0}), 1, kRgbeBadRun},
        {"run past the end", prefix + component({128 + 9, 1}), 1, kRgbeBadRun},
        {"literal past the end", prefix + component({4, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5}), 1, kRgbeBadRun},
        {"end at a count byte", prefix + component({128 + 8, 1}), 1, kRgbeIoError},
        {"end at a run's value", prefix + component({128 + 8}), 1, kRgbeIoError},
        {"end inside a literal", prefix + component({8, 1, 2, 3}), 1, kRgbeIoError},
        {"flat file of too few rows", bytes(4 * w, 1), 2, kRgbeIoError},
    };
    for (auto& c : cases)
        EXPECT_EQ(read(header(w, c.height) + c.body, w, c.height), c.expected) << c.what;

    bytes destination(4);
    EXPECT_EQ(lx_io_read_rgbe(1, 1, (folder_ + "/missing.hdr").c_str(), destination.data()), kRgbeIoError);
    EXPECT_EQ(lx_io_read_rgbe(1, 1, nullptr, destination.data()), kRgbeIoError);
    // Written before the loop under its default name; the loop uses flat.hdr, so this file
    // survives for the final read.
    std::string path = write(header(w, 1) + good);
    bytes out(4 * w);
    for (int fail = 0; fail < 2; ++fail) {  // the peek buffer, then the flat row buffer
        AllocationFailure failure(fail);
        std::string flat = write(header(w, 1) + bytes(4 * w, 1), "flat.hdr");
        EXPECT_EQ(lx_io_read_rgbe(w, 1, flat.c_str(), out.data()), kRgbeNoMemory) << fail;
    }
    // Both AllocationFailure objects are out of scope by now, so the same kind of call succeeds
    // again.
    EXPECT_EQ(lx_io_read_rgbe(w, 1, path.c_str(), out.data()), 1);
}

TEST_F(RadianceFile, ReadsTheMemorialRadianceMap)
{
    REQUIRE_TESTDATA("hdr/memorial.hdr");
    const int w = 484, h = 714;
    bytes out(size_t(4) * w * h);
    ASSERT_EQ(lx_io_read_rgbe(w, h, testdata_path("hdr/memorial.hdr").c_str(), out.data()), h);
    // Plane sums and pixels from an independent decoder of the same file.
    uint64_t sums[4] = {};
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < 4; ++c)
            for (int x = 0; x < w; ++x)
                sums[c] += out[size_t(4) * w * y + size_t(w) * c + x];
    // Sums alone would miss bytes that changed places within a plane, so single pixels at the
    // first corner, the centre and the last corner are checked as well.
    EXPECT_EQ(sums[0], 62626498u);
    EXPECT_EQ(sums[1], 34053713u);
    EXPECT_EQ(sums[2], 9633839u);
    EXPECT_EQ(sums[3], 43533612u);
    auto pixel = [&](int x, int y, int c) { return out[size_t(4) * w * y + size_t(w) * c + x]; };
    EXPECT_EQ(pixel(0, 0, 0), 202);
    EXPECT_EQ(pixel(0, 0, 3), 123);
    EXPECT_EQ(pixel(242, 357, 1), 46);
    EXPECT_EQ(pixel(483, 713, 2), 24);
    // The buffer holds only 714 rows, so the reader must reject the 715-row request before storing
    // a last row.
    EXPECT_EQ(lx_io_read_rgbe(w, h + 1, testdata_path("hdr/memorial.hdr").c_str(), out.data()), kRgbeWrongSize);
}

// Bounded random-input loop: mutated headers and scanlines never crash or touch memory outside the
// destination, and only the reader's codes come back.
TEST_F(RadianceFile, MutatedFilesGiveOnlyTheReadersCodes)
{
    std::vector<std::pair<bytes, std::pair<int, int>>> seeds;
    std::string memorial = testdata_path("hdr/memorial.hdr");
    if (!memorial.empty()) {
        std::ifstream in(memorial, std::ios::binary);
        bytes start(6000);
        in.read(reinterpret_cast<char*>(start.data()), start.size());
        // A file shorter than 6000 bytes would otherwise leave zero padding at the end.
        start.resize(size_t(in.gcount()));
        // The real header with its first scanlines, claimed as 484 x 3.
        std::string s(start.begin(), start.end());
        // The match is 6 characters long, so substr(res + 6) resumes at the width, which stays
        // 484. Claiming 3 rows keeps the destination at 5808 bytes.
        size_t res = s.find("-Y 714");
        if (res != std::string::npos)
            seeds.push_back({text(s.substr(0, res) + "-Y 3" + s.substr(res + 6)), {484, 3}});
    }
    seeds.push_back({header(8, 2) + rle_scanline(std::vector<bytes>(4, bytes(8, 3))) +
            rle_scanline(std::vector<bytes>(4, bytes(8, 4))),
        {8, 2}});
    seeds.push_back({header(5, 3) + flat_pixels(5, 3), {5, 3}});
    // Component 0 is a literal of 128 and a run of one; the file ends after one more run of one in
    // component 1.
    seeds.push_back(
        {header(129, 1) + bytes{2, 2, 0, 129, 128} + bytes(128, 7) + bytes{129, 1, 128 + 129 - 128, 5}, {129, 1}});

    // The fixed seed repeats the same random numbers on each run, so the iteration number in a
    // failure message can be replayed.
    std::mt19937 random(12345);
    // Gives 0 to n - 1; n = 0 is treated as 1 to avoid a division by zero.
    auto pick = [&](size_t n) { return size_t(random() % (n ? n : 1)); };
    const int kIterations = 1500;
    for (int iteration = 0; iteration < kIterations; ++iteration) {
        auto& seed = seeds[iteration % seeds.size()];
        bytes file = seed.first;
        int edits = 1 + int(pick(6));
        // Truncating or erasing can empty the file, and the other edits index or erase an existing
        // byte, so emptiness is tested before each edit.
        for (int e = 0; e < edits && !file.empty(); ++e) {
            switch (pick(5)) {
            case 0: file[pick(file.size())] = uint8_t(random()); break;
            case 1:
                // These values matter to the format: 0 is an invalid count, 2 marks a run-length
                // row, 127 to 129 straddle the literal and run boundary, and newline and space
                // shape header lines.
                file[pick(file.size())] = uint8_t(std::vector<int>{0, 1, 2, 127, 128, 129, 255, '\n', ' '}[pick(9)]);
                break;
            case 2: file.resize(pick(file.size())); break;
            case 3: file.insert(file.begin() + long(pick(file.size())), uint8_t(random())); break;
            default: file.erase(file.begin() + long(pick(file.size()))); break;
            }
        }
        // The request keeps the seed's size even if the mutated header claims another, so the
        // destination never grows to fit a corrupt header.
        int w = seed.second.first, h = seed.second.second;
        int result = read(file, w, h);
        // A mutation may leave the picture decodable, so a full row count is as acceptable as an
        // error code; a partial count is not.
        bool known = result == h || result == kRgbeIoError || result == kRgbeNoMemory || result == kRgbeWrongSize ||
            result == kRgbeBadScanline || result == kRgbeBadRun;
        ASSERT_TRUE(known) << "iteration " << iteration << " gave " << result;
    }
}
