/*
 * Decodes and encodes JPEG through libjpeg, with its C error handling kept inside this code. The
 * public methods own a state object on the heap and pass it to runDecode or runEncode, which set
 * the jump target and make the library calls in the order libjpeg demands. A fatal error jumps
 * back there, the library object is destroyed and false is returned, with the text left in the
 * state. The file variants only add reading or writing around the in-memory ones.
 */
#include "platform/graphics/JpegCodec.h"

#include "platform/foundation/AtomicFile.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>

namespace gfx {

namespace {

// Larger pictures are refused rather than allocated (about a gigabyte of pixels).
constexpr uint64_t maxPixels = 1ull << 28;
// libjpeg's own buffers are capped too: a progressive file's whole-image coefficients take 2 to 6
// bytes a pixel, so a file whose header claims a huge picture must not get them for its asking.
constexpr long maxDecoderMemory = 1l << 30;

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to the
// codec's entry point, which then cleans up and reports the message.
struct ErrorManager {
    // Must stay the first member: libjpeg hands the callbacks a pointer to base, which they cast
    // back to the whole ErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    bool truncated = false;
};

void onErrorExit(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    // libjpeg raises this when the memory cap is reached and it has no temporary file to turn to.
    // Its own text would not mention the limit, so one is made here: 2^30 >> 20 is 1024 MB.
    if (info->err->msg_code == JERR_NO_BACKING_STORE)
        std::snprintf(manager->message, sizeof manager->message, "JPEG needs more than %ld MB to decode",
            maxDecoderMemory >> 20);
    else
        info->err->format_message(info, manager->message);
    // The jump runs no destructors, so the functions that call libjpeg must keep vectors and other
    // owning objects in the state, not in locals.
    std::longjmp(manager->jump, 1);
}

// Warnings stay quiet, but a file that ends early is an error rather than a grey-filled picture.
void onMessage(j_common_ptr info, int level)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        manager->truncated = true;
        info->err->format_message(info, manager->message);
    }
}

void report(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Lives in the caller of runDecode, so the pixels and the message outlast a jump and are released
// in the normal way.
struct DecodeState {
    jpeg_decompress_struct info{};
    ErrorManager errors;
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    // When set, the box that the caller will fit the picture into.
    int boxWidth = 0;
    int boxHeight = 0;
};

// The smallest DCT scaling (n/8) whose output still covers the stored size fitted into the box, so
// that the caller's own fit only ever shrinks, and by less than half.
void chooseScaling(jpeg_decompress_struct& info, int boxWidth, int boxHeight)
{
    // Starting at 1.0 rules out enlarging. A 4000 x 3000 picture in a 1000 x 1000 box gives 0.25
    // and a target of 1000 x 750; n = 1 yields 500 x 375, too small, and n = 2 yields exactly the
    // target. n = 8 is full size and therefore covers any target.
    double fit = std::min({1.0, double(boxWidth) / info.image_width, double(boxHeight) / info.image_height});
    // At least one pixel, as a very thin picture could truncate to zero.
    auto targetWidth = std::max<JDIMENSION>(1, static_cast<JDIMENSION>(info.image_width * fit));
    auto targetHeight = std::max<JDIMENSION>(1, static_cast<JDIMENSION>(info.image_height * fit));
    info.scale_denom = 8;
    for (unsigned num = 1; num <= 8; ++num) {
        info.scale_num = num;
        jpeg_calc_output_dimensions(&info);
        if (info.output_width >= targetWidth && info.output_height >= targetHeight)
            return;
    }
}

bool runDecode(DecodeState& state, std::span<const uint8_t> bytes)
{
    auto& info = state.info;
    info.err = jpeg_std_error(&state.errors.base);
    state.errors.base.error_exit = onErrorExit;
    state.errors.base.emit_message = onMessage;
    // Set before the first call that can fail, since onErrorExit needs a valid target. After an
    // error control arrives here a second time, with a non-zero value.
    if (setjmp(state.errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // Possible only after jpeg_create_decompress, which makes the memory manager.
    info.mem->max_memory_to_use = maxDecoderMemory;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Checked before jpeg_start_decompress, which builds a progressive file's whole-image buffers.
    if (static_cast<uint64_t>(info.image_width) * info.image_height > maxPixels) {
        std::snprintf(state.errors.message, sizeof state.errors.message, "JPEG too large: %u x %u", info.image_width,
            info.image_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    // libjpeg does not convert these two to RGB, so they are refused with a clear message first.
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        std::snprintf(state.errors.message, sizeof state.errors.message, "CMYK JPEG files are not supported");
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Four bytes a pixel, matching the stride below. This and the scaling must come after
    // jpeg_read_header, which sets the defaults, and before jpeg_start_decompress, which fixes the
    // output size.
    info.out_color_space = JCS_EXT_RGBX;
    if (state.boxWidth > 0 && state.boxHeight > 0)
        chooseScaling(info, state.boxWidth, state.boxHeight);
    jpeg_start_decompress(&info);
    state.width = static_cast<int>(info.output_width);
    state.height = static_cast<int>(info.output_height);
    size_t stride = 4 * static_cast<size_t>(state.width);
    state.pixels.resize(stride * static_cast<size_t>(state.height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = state.pixels.data() + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
        // On a file that ends early libjpeg would go on to fill the remaining rows, so the loop
        // stops at the first sign of it.
        if (state.errors.truncated)
            break;
    }
    // Finishing before the last row has been read is itself a fatal error in libjpeg, so a
    // truncated picture goes straight to destroy, which is allowed in any state. Finishing can
    // also discover a truncation, hence the flag is tested again for the result.
    if (!state.errors.truncated)
        jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return !state.errors.truncated;
}

struct EncodeState {
    jpeg_compress_struct info{};
    ErrorManager errors;
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    std::vector<uint8_t> row;
};

// Needs state.row to hold three bytes per pixel of one image row; encode sizes it beforehand.
bool runEncode(EncodeState& state, const Image& image, double quality)
{
    auto& info = state.info;
    info.err = jpeg_std_error(&state.errors.base);
    state.errors.base.error_exit = onErrorExit;
    state.errors.base.emit_message = onMessage;
    if (setjmp(state.errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &state.output, &state.outputSize);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // 0.85 becomes 85. Quality 0 is raised to 1, the lowest that libjpeg's scale has.
    int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    jpeg_set_quality(&info, std::clamp(q, 1, 100), TRUE);
    // Full quality also stores colour at full resolution, where the defaults would halve it. It
    // must follow jpeg_set_defaults, which fills in comp_info.
    if (quality >= 1.0) {
        for (int i = 0; i < info.num_components; ++i)
            info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);

    const PixelLayout layout = image.pixelLayout();
    const int width = image.width();
    while (info.next_scanline < info.image_height) {
        // Steps by bytesPerRow and not by 4 x width, since rows may be padded. next_scanline is
        // advanced by jpeg_write_scanlines.
        const uint8_t* in = image.pixels() + info.next_scanline * image.bytesPerRow();
        uint8_t* out = state.row.data();
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            // Premultiplied colour is the picture over black; straight colour is taken as it is.
            out[0] = in[layout.red];
            out[1] = in[layout.green];
            out[2] = in[layout.blue];
        }
        JSAMPROW row = state.row.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}

std::shared_ptr<Image> JpegCodec::decode(std::span<const uint8_t> bytes, std::string* error)
{
    // A box of 0 x 0 switches scaling off, so the picture comes out at its stored size.
    return decodeScaledToFit(bytes, 0, 0, error);
}

std::shared_ptr<Image> JpegCodec::decodeScaledToFit(std::span<const uint8_t> bytes, int boxWidth, int boxHeight,
    std::string* error)
{
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        report(error, "not a JPEG file");
        return nullptr;
    }
    // On the heap because locals changed after setjmp have no defined value after a jump, whereas
    // this object keeps what was written to it.
    auto state = std::make_unique<DecodeState>();
    state->boxWidth = boxWidth;
    state->boxHeight = boxHeight;
    if (!runDecode(*state, bytes)) {
        report(error, std::string("JPEG decode failed: ") + state->errors.message);
        return nullptr;
    }
    size_t stride = 4 * static_cast<size_t>(state->width);
    return Image::create({state->width, state->height, stride, PhotoBitmapInfo}, std::move(state->pixels));
}

std::shared_ptr<Image> JpegCodec::decodeFile(const std::string& path, std::string* error)
{
    auto contents = foundation::AtomicFile::read(path);
    if (!contents) {
        report(error, "cannot read " + path);
        return nullptr;
    }
    return decode({reinterpret_cast<const uint8_t*>(contents->data()), contents->size()}, error);
}

std::shared_ptr<Image> JpegCodec::decodeFileScaledToFit(const std::string& path, int boxWidth, int boxHeight,
    std::string* error)
{
    auto contents = foundation::AtomicFile::read(path);
    if (!contents) {
        report(error, "cannot read " + path);
        return nullptr;
    }
    return decodeScaledToFit({reinterpret_cast<const uint8_t*>(contents->data()), contents->size()}, boxWidth,
        boxHeight, error);
}

std::vector<uint8_t> JpegCodec::encode(const Image& image, double quality, std::string* error)
{
    auto state = std::make_unique<EncodeState>();
    state->row.resize(3 * static_cast<size_t>(image.width()));
    bool ok = runEncode(*state, image, quality);
    std::vector<uint8_t> bytes;
    if (ok && state->output)
        bytes.assign(state->output, state->output + state->outputSize);
    // jpeg_mem_dest gets its buffer from malloc and leaves it to the caller, so it goes back
    // through free; the bytes have been copied by now.
    std::free(state->output);
    if (!ok)
        report(error, std::string("JPEG encode failed: ") + state->errors.message);
    return bytes;
}

bool JpegCodec::encodeFile(const Image& image, double quality, const std::string& path, std::string* error)
{
    auto bytes = encode(image, quality, error);
    // encode returns no bytes on failure and has already reported why, so nothing is written and
    // error is kept.
    if (bytes.empty())
        return false;
    if (!foundation::AtomicFile::write(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
        report(error, "cannot write " + path);
        return false;
    }
    return true;
}

}
