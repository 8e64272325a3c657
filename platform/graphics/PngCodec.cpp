/*
 * Turns PNG bytes into an Image and back through libpng, all in memory; the file calls add only
 * the reading or writing around that. Each run keeps its libpng handles, buffers and error text in
 * a state object owned by decode or encode, because libpng errors leave runDecode and runEncode by
 * a long jump that runs no destructors. Pixels have four bytes on the Image side: decoding
 * premultiplies colour when the file has transparency, and encoding divides it out again where the
 * layout says so.
 */
#include "platform/graphics/PngCodec.h"

#include "platform/foundation/AtomicFile.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace gfx {

namespace {

// At four bytes a pixel this caps the decoded buffer at 1 GiB, and it keeps width and height
// within int.
constexpr uint64_t maxPixels = 1ull << 28;

struct ErrorState {
    char message[256] = {};
};

// libpng must not print or return from an error: record it and jump back to the entry point.
void onError(png_structp png, png_const_charp text)
{
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", text ? text : "unknown error");
    // Lands in the setjmp branch of runDecode or runEncode, which frees the libpng structs and
    // returns false.
    png_longjmp(png, 1);
}

// Installed because libpng prints warnings itself when given no handler; decoding carries on after
// one.
void onWarning(png_structp, png_const_charp) {}

void report(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

struct Reader {
    std::span<const uint8_t> bytes;
    size_t offset = 0;
};

// The offset never passes the end of the bytes, so the subtraction cannot wrap. png_error does not
// return, so a short file never reaches the copy.
void readBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (reader->bytes.size() - reader->offset < count)
        png_error(png, "file ends early");
    std::memcpy(out, reader->bytes.data() + reader->offset, count);
    reader->offset += count;
}

void writeBytes(png_structp png, png_bytep data, png_size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// A vector has nothing to flush, but passing null would make libpng use its default, which treats
// the io pointer as a FILE.
void flush(png_structp) {}

// The rows point into pixels, so pixels must not be resized once they are set.
struct DecodeState {
    ErrorState errors;
    Reader reader;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
};

bool runDecode(DecodeState& s)
{
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.errors, onError, onWarning);
    if (!s.png)
        return false;
    s.info = png_create_info_struct(s.png);
    // Every later libpng error comes back here with a nonzero value. Objects with destructors
    // belong in the state, not in locals below this line, since the jump would skip their cleanup.
    if (!s.info || setjmp(png_jmpbuf(s.png))) {
        png_destroy_read_struct(&s.png, &s.info, nullptr);
        return false;
    }
    png_set_read_fn(s.png, &s.reader, readBytes);
    png_read_info(s.png, s.info);
    png_uint_32 width = png_get_image_width(s.png, s.info);
    png_uint_32 height = png_get_image_height(s.png, s.info);
    // Checked before any pixel memory is reserved, as the header alone decides the size; the
    // product is taken in 64 bits so that it cannot overflow.
    if (static_cast<uint64_t>(width) * height > maxPixels)
        png_error(s.png, "image too large");
    int colorType = png_get_color_type(s.png, s.info);

    // The tRNS chunk counts as alpha because the expansion below turns it into a real alpha
    // channel. With the filler for opaque files, every kind of input ends up as four bytes a
    // pixel, which the stride relies on.
    s.hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(s.png, s.info, PNG_INFO_tRNS);
    png_set_expand(s.png);  // palette and low-depth grey to 8 bits, transparency to alpha
    png_set_strip_16(s.png);
    if (!(colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(s.png);
    if (!s.hasAlpha)
        png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(s.png);
    // Applies the transformations requested above, so they must all be set before this call.
    png_read_update_info(s.png, s.info);

    s.width = static_cast<int>(width);
    s.height = static_cast<int>(height);
    size_t stride = 4 * static_cast<size_t>(width);
    s.pixels.resize(stride * height);
    s.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        s.rows[y] = s.pixels.data() + y * stride;
    png_read_image(s.png, s.rows.data());
    // Reads on to the end chunk, so a file cut off after its pixels still fails.
    png_read_end(s.png, nullptr);
    png_destroy_read_struct(&s.png, &s.info, nullptr);
    return true;
}

struct EncodeState {
    ErrorState errors;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> output;
    std::vector<uint8_t> row;
};

bool runEncode(EncodeState& s, const Image& image, PngCodec::Compression compression)
{
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.errors, onError, onWarning);
    if (!s.png)
        return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info || setjmp(png_jmpbuf(s.png))) {
        png_destroy_write_struct(&s.png, &s.info);
        return false;
    }
    // A negative alpha index marks a layout without alpha. Input still advances four bytes a pixel
    // then, while output advances three.
    const PixelLayout layout = image.pixelLayout();
    const bool alpha = layout.alpha >= 0;
    const int channels = alpha ? 4 : 3;
    png_set_write_fn(s.png, &s.output, writeBytes, flush);
    png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
        alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    if (compression == PngCodec::Compression::Fast) {
        png_set_compression_level(s.png, 1);
        // One fixed filter spares libpng from weighing several for each row.
        png_set_filter(s.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    }
    png_write_info(s.png, s.info);
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* in = image.pixels() + y * image.bytesPerRow();
        uint8_t* out = s.row.data();
        for (int x = 0; x < image.width(); ++x, in += 4, out += channels) {
            uint8_t a = alpha ? in[layout.alpha] : 255;
            uint8_t rgb[3] = {in[layout.red], in[layout.green], in[layout.blue]};
            // Colour 64 at alpha 128 becomes (64 * 255 + 64) / 128 = 128. Adding half the alpha
            // rounds to nearest, the cap holds colour that exceeds its alpha, and alpha 0 gives
            // black instead of a division by zero.
            for (int c = 0; c < 3; ++c) {
                // PNG stores straight colour: undo premultiplication.
                if (alpha && layout.premultiplied)
                    out[c] = a ? static_cast<uint8_t>(std::min(255, (rgb[c] * 255 + a / 2) / a)) : 0;
                else
                    out[c] = rgb[c];
            }
            if (alpha)
                out[3] = a;
        }
        png_write_row(s.png, s.row.data());
    }
    png_write_end(s.png, s.info);
    png_destroy_write_struct(&s.png, &s.info);
    return true;
}

}

std::shared_ptr<Image> PngCodec::decode(std::span<const uint8_t> bytes, std::string* error)
{
    // The length test comes first because the comparison reads eight bytes. The reader still
    // starts at offset 0, as libpng expects to read the signature itself.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        report(error, "not a PNG file");
        return nullptr;
    }
    auto state = std::make_unique<DecodeState>();
    state->reader.bytes = bytes;
    if (!runDecode(*state)) {
        report(error, std::string("PNG decode failed: ") + state->errors.message);
        return nullptr;
    }
    size_t stride = 4 * static_cast<size_t>(state->width);
    if (state->hasAlpha) {
        // Drawing works on premultiplied colour.
        for (size_t i = 0; i < state->pixels.size(); i += 4) {
            // Adding 127 rounds to nearest: colour 200 at alpha 128 gives 25727 / 255 = 100. Alpha
            // itself stays as it is.
            unsigned a = state->pixels[i + 3];
            for (int c = 0; c < 3; ++c)
                state->pixels[i + c] = static_cast<uint8_t>((state->pixels[i + c] * a + 127) / 255);
        }
    }
    return Image::create(
        {state->width, state->height, stride, state->hasAlpha ? PhotoWithAlphaBitmapInfo : PhotoBitmapInfo},
        std::move(state->pixels));
}

std::shared_ptr<Image> PngCodec::decodeFile(const std::string& path, std::string* error)
{
    auto contents = foundation::AtomicFile::read(path);
    if (!contents) {
        report(error, "cannot read " + path);
        return nullptr;
    }
    return decode({reinterpret_cast<const uint8_t*>(contents->data()), contents->size()}, error);
}

std::vector<uint8_t> PngCodec::encode(const Image& image, std::string* error, Compression compression)
{
    auto state = std::make_unique<EncodeState>();
    // Room for the wider, four-channel case; an opaque image uses three quarters of it.
    state->row.resize(4 * static_cast<size_t>(image.width()));
    if (!runEncode(*state, image, compression)) {
        report(error, std::string("PNG encode failed: ") + state->errors.message);
        return {};
    }
    // The output is a member, not a local, so without the move it would be copied.
    return std::move(state->output);
}

bool PngCodec::encodeFile(const Image& image, const std::string& path, std::string* error)
{
    auto bytes = encode(image, error);
    // An empty result means that encode failed and has already filled in the reason.
    if (bytes.empty())
        return false;
    if (!foundation::AtomicFile::write(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
        report(error, "cannot write " + path);
        return false;
    }
    return true;
}

}
