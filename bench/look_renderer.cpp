// Renders the editor's seven looks of one or more photos through ToneMapper, prints how long each
// look took, and writes a labelled contact sheet (one row per photo, one column per look).
//
//   look_renderer [--size PIXELS] [--cell PIXELS] [--out SHEET.jpg] [--resources FOLDER] [PHOTO.jpg ...]
//
// Without photos it renders the samples in resources/samples. Photos are fitted into PIXELS x PIXELS
// (default 1024; 0 keeps the full size) before the looks run, as the editor fits its preview.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/api/effect_preset.h"
#include "engine/api/looks.h"
#include "engine/api/tone_mapper.h"
#include "look_bench.h"
#include "support/photo_io.h"

namespace fs = std::filesystem;

namespace {

// ---- a 5 x 7 bitmap font for the labels (capitals, digits and a little punctuation) ----------

struct glyph {
    char c;
    // Rows run from top to bottom. 'L' is six times 16 (left column only), then 31 (all five
    // columns) for its foot.
    uint8_t rows[7];  // bit 4 is the leftmost column
};

// Searched from front to back, so the order carries no meaning. The space has an entry with no
// bits set and is found like any other character, but paints nothing.
constexpr glyph kFont[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
    {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
    {'J', {7, 2, 2, 2, 2, 18, 12}},      {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},       {'U', {17, 17, 17, 17, 17, 17, 14}},
    {'V', {17, 17, 17, 17, 17, 10, 4}},  {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},     {'0', {14, 17, 19, 21, 25, 17, 14}},
    {'1', {4, 12, 4, 4, 4, 4, 14}},      {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {31, 2, 4, 2, 1, 17, 14}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},   {'6', {6, 8, 16, 30, 17, 17, 14}},
    {'7', {31, 1, 2, 4, 8, 8, 8}},       {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {'-', {0, 0, 0, 31, 0, 0, 0}},       {'.', {0, 0, 0, 0, 0, 12, 12}},      {':', {0, 12, 12, 0, 12, 12, 0}},
    {'/', {0, 1, 2, 4, 8, 16, 0}},       {'_', {0, 0, 0, 0, 0, 0, 31}},       {'(', {2, 4, 8, 8, 8, 4, 2}},
    {')', {8, 4, 2, 2, 2, 4, 8}},        {' ', {0, 0, 0, 0, 0, 0, 0}},
};

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kTextScale = 2;
// One blank column is added to each character: (5 + 1) * 2 = 12 pixels from one character to the
// next.
constexpr int kAdvance = (kGlyphWidth + 1) * kTextScale;
// 7 * 2 + 10 = 24 pixels: 14 of text and 10 of air, which main splits as 4 above and 6 below for
// titles, 5 and 5 for look labels.
constexpr int kLabelHeight = kGlyphHeight * kTextScale + 10;
constexpr int kMargin = 8;

// Returns a pointer into kFont, or nullptr for a character without a glyph, which draw_text leaves
// as a gap.
const glyph* find_glyph(char c)
{
    // The font has capitals only, so file names in lower case are looked up by their capitals.
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    for (const glyph& g : kFont)
        if (g.c == c)
            return &g;
    return nullptr;
}

// x and y give the top left corner of the first character. Only lit dots are written, so whatever
// is already on the sheet shows between them.
void draw_text(rgb_image& sheet, int x, int y, const std::string& text, uint8_t shade)
{
    for (char c : text) {
        if (const glyph* g = find_glyph(c)) {
            for (int row = 0; row < kGlyphHeight; ++row)
                for (int col = 0; col < kGlyphWidth; ++col) {
                    // Column 0 tests bit 16 and column 4 tests bit 1, matching the leftmost-first
                    // layout of the rows.
                    if (!(g->rows[row] & (16 >> col)))
                        continue;
                    for (int dy = 0; dy < kTextScale; ++dy)
                        for (int dx = 0; dx < kTextScale; ++dx) {
                            int px = x + col * kTextScale + dx;
                            int py = y + row * kTextScale + dy;
                            // A long title or label is cut off at the sheet's edge instead of
                            // writing outside the pixel array. Nothing stops it at its own cell,
                            // so it can run on over the next column.
                            if (px >= 0 && py >= 0 && px < sheet.width && py < sheet.height)
                                std::memset(&sheet.pixels[3 * (size_t(py) * sheet.width + px)], shade, 3);
                        }
                }
        }
        // Moves on even when no glyph was found, so the characters after it keep their places. A
        // multi-byte character leaves one gap per byte.
        x += kAdvance;
    }
}

// Copies the tile row by row, cutting it at the right and bottom edges of the sheet. x and y must
// not be negative and x must lie inside the sheet, since only the far edges are checked.
void paste(rgb_image& sheet, const rgb_image& tile, int x, int y)
{
    for (int r = 0; r < tile.height && y + r < sheet.height; ++r)
        std::memcpy(&sheet.pixels[3 * (size_t(y + r) * sheet.width + x)], &tile.pixels[3 * size_t(r) * tile.width],
            3 * size_t(std::min(tile.width, sheet.width - x)));
}

// ---- looks ---------------------------------------------------------------------------------

// The editor's seven looks, named by their keys, with a word for each preset whose method no
// renderer takes.
std::vector<EffectPreset> all_looks(const fs::path& resources)
{
    const auto name = [](const char* key) { return std::string(key); };
    const auto path = [&](const char* key) { return (resources / "presets" / (std::string(key) + "." + kPresetFileType)).string(); };
    std::vector<EffectPreset> looks = look_list(name, path);
    // The same index reads looks and kLookKeys, so both must be in the same order. A preset
    // reported here stays in the list and still gets its column, showing the photo unchanged.
    for (int i = kFirstPresetLook; i < kLookCount; ++i)
        if (looks[i].methodNumber != kGradientMethod && looks[i].methodNumber != kLocalContrastMethod)
            std::fprintf(stderr, "%s: method %lld has no renderer\n", path(kLookKeys[i]).c_str(),
                static_cast<long long>(looks[i].methodNumber));
    return looks;
}

// Shrinks the image to lie within box x box with its proportions kept. It never enlarges: a
// smaller photo, or a box of 0 or less, comes back as a plain copy.
rgb_image fit(const rgb_image& image, int box)
{
    if (box <= 0 || (image.width <= box && image.height <= box))
        return image;
    // The tighter side decides: 4000 x 2500 in a box of 1024 gives min(0.256, 0.4096) = 0.256, so
    // 1024 x 640.
    double scale = std::min(double(box) / image.width, double(box) / image.height);
    // Adding 0.5 rounds to the nearest pixel. The floor of 1 keeps a very thin photo from losing a
    // side: 3000 x 1 would otherwise become 1024 x 0.
    return resample(image, std::max(1, int(image.width * scale + 0.5)), std::max(1, int(image.height * scale + 0.5)));
}

// Drops the fourth byte of each pixel. The source rows must follow each other without padding,
// which holds because main asks to_rgba for a stride of 4 * w.
rgb_image from_rgba(const std::vector<uint8_t>& rgba, int width, int height)
{
    rgb_image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(3) * width * height);
    for (size_t i = 0; i < size_t(width) * height; ++i)
        std::memcpy(&image.pixels[3 * i], &rgba[4 * i], 3);
    return image;
}

struct arguments {
    int size = 1024;
    // Width of a tile in pixels; its height follows from the photo's proportions.
    int cell = 300;
    std::string out = "looks.jpg";
    fs::path resources;
    std::vector<std::string> photos;
};

// Returns false for an unknown option and for an option that lacks its value; main then prints the
// usage and exits with 2.
bool parse(int argc, char** argv, arguments& a)
{
    // Set before the loop so that --resources can replace it, and the search for samples below
    // then uses the replacement.
    a.resources = resources_folder();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option standing last fails its own test for this reason and falls through to the '-'
        // branch, which rejects it.
        bool hasValue = i + 1 < argc;
        if (arg == "--size" && hasValue)
            a.size = std::atoi(argv[++i]);
        else if (arg == "--cell" && hasValue)
            a.cell = std::max(32, std::atoi(argv[++i]));
        else if (arg == "--out" && hasValue)
            a.out = argv[++i];
        else if (arg == "--resources" && hasValue)
            a.resources = argv[++i];
        else if (!arg.empty() && arg[0] == '-')
            return false;
        else
            a.photos.push_back(arg);
    }
    if (a.photos.empty()) {
        std::error_code ignored;
        // With the error code, a missing folder gives an empty listing and no exception, so main
        // can report that there are no photos.
        for (const auto& entry : fs::directory_iterator(a.resources / "samples", ignored))
            if (entry.path().extension() == ".jpg")
                a.photos.push_back(entry.path().string());
        // Directory order is unspecified; sorting keeps the sheet's rows in the same order from
        // run to run.
        std::sort(a.photos.begin(), a.photos.end());
    }
    return true;
}

}  // namespace

// Exits with 2 for bad arguments and 1 when there is nothing to render or the sheet cannot be
// written. One unreadable photo among readable ones is skipped and does not change the status.
int main(int argc, char** argv)
{
    arguments args;
    if (!parse(argc, argv, args)) {
        std::fprintf(stderr,
            "usage: %s [--size PIXELS] [--cell PIXELS] [--out SHEET.jpg] [--resources FOLDER] [PHOTO.jpg ...]\n",
            argv[0]);
        return 2;
    }
    if (args.photos.empty()) {
        std::fprintf(stderr, "no photos given and none in %s\n", (args.resources / "samples").string().c_str());
        return 1;
    }
    std::vector<EffectPreset> looks = all_looks(args.resources);

    // tiles[c] and labels[c] belong to looks[c]; the drawing loop relies on that shared order.
    struct row {
        std::string title;
        std::vector<rgb_image> tiles;
        std::vector<std::string> labels;
    };
    std::vector<row> rows;
    // The tallest tile over all photos, so that every row of the sheet gets the same height.
    int tileHeight = 0;
    std::printf("%-24s %-11s %-10s %6s %7s %9s\n", "photo", "size", "look", "method", "result", "ms");
    for (const std::string& path : args.photos) {
        rgb_image photo = read_jpeg(path);
        if (photo.empty()) {
            std::fprintf(stderr, "%s: cannot read\n", path.c_str());
            continue;
        }
        photo = fit(photo, args.size);
        const int w = photo.width;
        const int h = photo.height;
        std::string name = fs::path(path).filename().string();
        row r;
        r.title = name + "  " + std::to_string(w) + "X" + std::to_string(h);
        for (const EffectPreset& look : looks) {
            // Each look starts from a new copy of the photo, because the tone mapper writes its
            // result into this buffer.
            std::vector<uint8_t> buffer = to_rgba(photo, 4 * w);
            double ms = 0;
            int32_t result = 0;
            // As in the editor: only the two rendered methods go to the tone mapper.
            if (look.methodNumber == 1 || look.methodNumber == 3) {
                // The time covers building the ToneMapper and processing, but not the copy into
                // RGBA or the shrinking to a tile.
                auto start = std::chrono::steady_clock::now();
                result = ToneMapper().processPhoto(look, w, h, 4 * w, buffer.data());
                ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            }
            std::printf("%-24s %5dx%-5d %-10s %6lld %7d %9.1f\n", name.c_str(), w, h, look.displayName.c_str(),
                static_cast<long long>(look.methodNumber), result, ms);
            // Shows each line as soon as its look is done, even when the output goes to a pipe.
            std::fflush(stdout);
            int tw = args.cell;
            // A 1024 x 640 photo in a 300 pixel cell gives 187.5, rounded to 188.
            int th = std::max(1, int(double(h) * tw / w + 0.5));
            r.tiles.push_back(resample(from_rgba(buffer, w, h), tw, th));
            // ms stays 0 when no renderer ran, so such a look is labelled with its name alone.
            r.labels.push_back(ms > 0 ? look.displayName + " " + std::to_string(int(ms + 0.5)) + "MS" : look.displayName);
            tileHeight = std::max(tileHeight, th);
        }
        rows.push_back(std::move(r));
    }
    if (rows.empty())
        return 1;

    const int columns = static_cast<int>(looks.size());
    // Title strip, tile, label strip: with tiles 188 high, 24 + 188 + 24 = 236.
    const int rowHeight = kLabelHeight + tileHeight + kLabelHeight;
    rgb_image sheet;
    // A margin stands before the first column and after each one: seven cells of 300 need 8 + 7 *
    // 308 = 2164 pixels.
    sheet.width = kMargin + columns * (args.cell + kMargin);
    sheet.height = kMargin + static_cast<int>(rows.size()) * (rowHeight + kMargin);
    // Starting from size_t keeps the product from overflowing int on a large sheet. 38 in every
    // channel makes the background dark grey.
    sheet.pixels.assign(size_t(3) * sheet.width * sheet.height, 38);
    for (size_t i = 0; i < rows.size(); ++i) {
        int y = kMargin + static_cast<int>(i) * (rowHeight + kMargin);
        draw_text(sheet, kMargin, y + 4, rows[i].title, 170);
        for (int c = 0; c < columns; ++c) {
            int x = kMargin + c * (args.cell + kMargin);
            paste(sheet, rows[i].tiles[c], x, y + kLabelHeight);
            // Placed below the tallest tile and not below this one, so the labels of a row line up
            // and a shorter tile leaves background above its label.
            draw_text(sheet, x, y + kLabelHeight + tileHeight + 5, rows[i].labels[c], 235);
        }
    }
    if (!write_jpeg(args.out, sheet, 90)) {
        std::fprintf(stderr, "%s: cannot write\n", args.out.c_str());
        return 1;
    }
    std::printf("contact sheet: %s (%dx%d)\n", args.out.c_str(), sheet.width, sheet.height);
    return 0;
}
