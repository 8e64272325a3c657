// Renders the gradient-domain method on the shared test images with both solvers, for judging the
// looks by eye, and compares a reduced-resolution solve of a 4000 x 3000 image with the full solve.
//
//   gradient_looks [output folder]      (default /tmp/lumarex-gradient)
//
// Writes <photo>-light.jpg (multigrid), <photo>-slider.jpg (conjugate gradients), memorial-*.jpg
// from the Radiance file, PNG sheets that put them side by side (original, light, slider), and
// prints timings and the reduced-solve difference.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

#include "engine/api/records.h"
#include "engine/gradient/tm_tone_map.h"
#include "support/looks.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

// Every render goes through tone_map(), which builds a fresh set of these tables, lets
// tm_work_size() size a zeroed buffer, runs the engine and copies the picture from the front of
// that buffer. main() does this for each photo with both solvers, saves the results as JPEG, and
// has sheet() tile them for save_png(), which encodes the PNG by hand. The Radiance image takes
// the same path but is passed by file name instead of as pixels. The last step renders one
// enlarged photo twice, changing only the resize mode, and measures how far the results differ.
// Result codes are printed and do not stop the program.
struct tables {
    float lin[256];
    float exponent[256];
    tables()
    {
        lin_table_build(0, 256, lin);
        exponent_table_build(exponent, -8);
    }
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs method 1 on packed 8-bit RGB (or, with input null, on options.sourceFile in mode 0).
rgb_image tone_map(int32_t mode, int w, int h, const uint8_t* input, const char* sourceFile, const tone_settings& s,
    int threads, int32_t resizeMode, int32_t* code, double* elapsed)
{
    image_desc d{w, h, 3, mode == 0 ? 32 : 8, 8, 3 * w, 3 * w, 0, 0, 0};
    tables t;
    uint64_t total = 0;
    tm_work_size(mode, &d, &s, nullptr, &total);
    // The size is in bytes and must be known before the run. The vector starts out filled with
    // zeros.
    std::vector<uint8_t> work(total);
    optimParam options{};
    options.threadCount = threads;
    options.resizeMode = resizeMode;
    options.sourceFile = sourceFile;
    tm_stats stats{};
    // The clock starts after sizing and allocation, so the elapsed time covers the tone-mapping
    // call alone.
    auto start = std::chrono::steady_clock::now();
    *code = tm_tone_map(mode, &d, &options, &s, &stats, t.exponent, t.lin, nullptr, input, work.data());
    *elapsed = seconds_since(start);
    rgb_image out;
    out.width = w;
    out.height = h;
    // The finished 8-bit picture lies at the front of the work buffer. For 484 x 714 that is the
    // first 1,036,728 bytes; the rest is dropped.
    out.pixels.assign(work.begin(), work.begin() + 3 * static_cast<size_t>(w) * h);
    return out;
}

void save(const std::string& folder, const std::string& name, const rgb_image& image)
{
    std::string path = folder + "/" + name + ".jpg";
    if (!write_jpeg(path, image, 90))
        std::printf("could not write %s\n", path.c_str());
}

// Panels side by side, each scaled to `width` pixels wide, for looking at several results at once.
rgb_image sheet(const std::vector<const rgb_image*>& panels, int width)
{
    // The list must not be empty. The first panel's shape sets the height for all, so a panel of
    // another shape is stretched to fit. A 4000 x 3000 image at width 600 gives a height of 450.
    const rgb_image& first = *panels[0];
    const int height = static_cast<int>(static_cast<long>(first.height) * width / first.width);
    rgb_image out;
    out.width = width * static_cast<int>(panels.size());
    out.height = height;
    out.pixels.assign(3 * static_cast<size_t>(out.width) * height, 0);
    for (size_t k = 0; k < panels.size(); ++k) {
        rgb_image small = resample(*panels[k], width, height);
        // Copies row by row, because the sheet's rows are longer than a panel's. With three panels
        // of width 400, row 2 of panel 1 starts at byte 3 * (2 * 1200 + 400) = 8400.
        for (int y = 0; y < height; ++y)
            std::copy_n(&small.pixels[3 * static_cast<size_t>(y) * width], 3 * width,
                &out.pixels[3 * (static_cast<size_t>(y) * out.width + k * width)]);
    }
    return out;
}

// A PNG with uncompressed deflate blocks: enough for viewing sheets, and needs no library.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    // Highest byte first, the order PNG needs for its lengths, sizes and checksums: 400 becomes 00
    // 00 01 90.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// The CRC that PNG prescribes, worked out bit by bit without a table. The subtraction in the inner
// loop gives all ones when the low bit is set and zero otherwise, so the polynomial is applied
// without a branch.
uint32_t crc32(const uint8_t* data, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts the body only, while the CRC covers the type and the body, which is why the
// two are joined first. The type must have four characters. An empty body still gives a 12-byte
// chunk.
void chunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& body)
{
    put32(file, static_cast<uint32_t>(body.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    file.insert(file.end(), typed.begin(), typed.end());
    put32(file, crc32(typed.data(), typed.size()));
}

void save_png(const std::string& folder, const std::string& name, const rgb_image& image)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < image.height; ++y) {
        // Every PNG row starts with a filter byte; 0 means the samples are stored unchanged.
        raw.push_back(0);
        raw.insert(raw.end(), image.pixels.begin() + 3 * static_cast<size_t>(y) * image.width,
            image.pixels.begin() + 3 * static_cast<size_t>(y + 1) * image.width);
    }
    // The zlib header for deflate data. Read as one 16-bit number it must be a multiple of 31, and
    // 0x7801 is 31 * 991.
    std::vector<uint8_t> z = {0x78, 0x01};
    // A stored block keeps its length in 16 bits, hence the limit of 65535. A 1200 x 250 sheet has
    // 250 * 3601 = 900,250 raw bytes, which makes 13 full blocks and a last one of 48,295.
    for (size_t at = 0; at < raw.size(); at += 65535) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        // Only the last block carries the final flag; a decoder stops there.
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        // The length is followed by its complement, both low byte first. For 48,295 the four bytes
        // are A7 BC 58 43.
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    }
    // Adler-32 over the uncompressed bytes, filter bytes included, which closes the zlib stream.
    // Reducing at every step keeps both sums below 65521, so they cannot overflow.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(image.width));
    put32(header, static_cast<uint32_t>(image.height));
    // Eight bits per sample, colour type 2 (RGB), then the standard compression and filter methods
    // and no interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", z);
    chunk(file, "IEND", {});
    std::string path = folder + "/" + name + ".png";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size())
        std::printf("could not write %s\n", path.c_str());
    if (f)
        std::fclose(f);
}

// Both images must have the same size and at least one pixel, because the loop follows the first
// one's samples and the sum is divided by their count.
double mean_abs_difference(const rgb_image& a, const rgb_image& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / a.pixels.size();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "/tmp/lumarex-gradient";
    // The result is ignored, so a folder that already exists is fine. Only the last part of the
    // path is created.
    mkdir(folder.c_str(), 0755);
    const int threads = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    const char* photos[] = {"colorful-cups", "dune", "evening-glow", "fallen-leaf", "forest-path", "storm"};
    // The loops' mode indexes this list and also selects the look's smoothing mode. It is separate
    // from the engine's input mode, the first argument of tone_map().
    const char* solvers[] = {"light", "slider"};

    for (const char* name : photos) {
        rgb_image photo = read_jpeg(testdata_path(std::string("photos/") + name + ".jpg"));
        if (photo.empty()) {
            std::printf("%s: not found\n", name);
            continue;
        }
        rgb_image results[2];
        for (int mode = 0; mode < 2; ++mode) {
            int32_t code;
            double elapsed;
            results[mode] = tone_map(2, photo.width, photo.height, photo.pixels.data(), nullptr,
                gradient_test_look(mode), threads, 0, &code, &elapsed);
            std::printf("%-14s %-6s %dx%d  result %d  %.2f s\n", name, solvers[mode], photo.width, photo.height, code,
                elapsed);
            save(folder, std::string(name) + "-" + solvers[mode], results[mode]);
        }
        save_png(folder, std::string(name) + "-sheet", sheet({&photo, &results[0], &results[1]}, 400));
    }

    const std::string hdr = testdata_path("hdr/memorial.hdr");
    rgb_image memorial[2];
    for (int mode = 0; mode < 2 && !hdr.empty(); ++mode) {
        int32_t code;
        double elapsed;
        tone_settings s = gradient_test_look(mode);
        // The input pointer is null because the engine gets the file's path, so the size has to be
        // spelled out here.
        memorial[mode] = tone_map(0, 484, 714, nullptr, hdr.c_str(), s, threads, 0, &code, &elapsed);
        std::printf("%-14s %-6s 484x714  result %d  %.2f s\n", "memorial", solvers[mode], code, elapsed);
        save(folder, std::string("memorial-") + solvers[mode], memorial[mode]);
    }
    if (!hdr.empty())
        save_png(folder, "memorial-sheet", sheet({&memorial[0], &memorial[1]}, 400));

    // Reduced against full resolution on a 4000 x 3000 enlargement of a photo.
    rgb_image glow = read_jpeg(testdata_path("photos/evening-glow.jpg"));
    if (!glow.empty()) {
        // The enlargement also changes the photo's proportions. This does not affect the
        // comparison, since both runs get the same pixels.
        rgb_image big = resample(glow, 4000, 3000);
        int32_t fullCode, reducedCode;
        double fullTime, reducedTime;
        rgb_image full = tone_map(2, 4000, 3000, big.pixels.data(), nullptr, gradient_test_look(0), threads,
            kResizeFull, &fullCode, &fullTime);
        rgb_image reduced = tone_map(2, 4000, 3000, big.pixels.data(), nullptr, gradient_test_look(0), threads,
            kResizeReduced, &reducedCode, &reducedTime);
        std::printf("4000x3000 evening-glow: full %.2f s (result %d), reduced %.2f s (result %d), "
                    "mean |difference| %.3f of 255\n",
            fullTime, fullCode, reducedTime, reducedCode, mean_abs_difference(full, reduced));
        save_png(folder, "evening-glow-4000-sheet", sheet({&full, &reduced}, 600));
    }
    return 0;
}
