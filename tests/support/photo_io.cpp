/*
 * Converts between JPEG files, packed 3-byte RGB and 4-byte RGBA rows, and resizes RGB images.
 * Reading drops the fourth byte of the decoded pixels; writing goes through to_rgba to put an
 * opaque one back before encoding. Offsets are computed in size_t, so that large pictures do not
 * overflow int.
 */
#include "support/photo_io.h"

#include <algorithm>
#include <cstring>

#include "platform/graphics/Image.h"
#include "platform/graphics/JpegCodec.h"

rgb_image read_jpeg(const std::string& path, std::string* error)
{
    const std::shared_ptr<gfx::Image> decoded = gfx::JpegCodec::decodeFile(path, error);
    if (!decoded)
        return {};
    rgb_image image;
    image.width = decoded->width();
    image.height = decoded->height();
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y) {
        // Source rows are found through bytesPerRow, since they may be longer than their pixels;
        // the target rows are packed.
        const uint8_t* from = decoded->pixels() + static_cast<size_t>(y) * decoded->bytesPerRow();
        uint8_t* to = &image.pixels[static_cast<size_t>(y) * image.width * 3];
        for (int x = 0; x < image.width; ++x, from += 4, to += 3)
            std::memcpy(to, from, 3);
    }
    return image;
}

bool write_jpeg(const std::string& path, const rgb_image& image, int quality)
{
    if (image.empty())
        return false;
    const size_t stride = 4 * static_cast<size_t>(image.width);
    const auto encoded =
        gfx::Image::create({image.width, image.height, stride}, to_rgba(image, static_cast<int>(stride)));
    // The codec takes a quality from 0 to 1, so 92 is passed as 0.92. A failed create ends here as
    // false.
    return encoded && gfx::JpegCodec::encodeFile(*encoded, quality / 100.0, path);
}

rgb_image resample(const rgb_image& image, int width, int height)
{
    rgb_image out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<size_t>(width) * height * 3);
    const double sx = static_cast<double>(image.width) / width;
    const double sy = static_cast<double>(image.height) / height;
    for (int y = 0; y < height; ++y) {
        // Maps pixel centres, not corners: halving 4 rows to 2 puts row 0 at 0.5, midway between
        // source rows 0 and 1. Enlarging 2 to 4 gives -0.25 for row 0, which the clamp lifts to 0.
        // The source needs at least one pixel, or the upper bound would lie below the lower.
        double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, image.height - 1.0);
        int y0 = static_cast<int>(fy);
        // On the last row both neighbours are the same row, so nothing is read past the end.
        int y1 = std::min(y0 + 1, image.height - 1);
        double wy = fy - y0;
        for (int x = 0; x < width; ++x) {
            double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, image.width - 1.0);
            int x0 = static_cast<int>(fx);
            int x1 = std::min(x0 + 1, image.width - 1);
            double wx = fx - x0;
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int xx, int yy) {
                    return image.pixels[(static_cast<size_t>(yy) * image.width + xx) * 3 + c];
                };
                double top = at(x0, y0) * (1 - wx) + at(x1, y0) * wx;
                double bottom = at(x0, y1) * (1 - wx) + at(x1, y1) * wx;
                // Adding 0.5 rounds to nearest; the clamp brings 255.5 back to 255 before the
                // cast.
                out.pixels[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>(std::clamp(top * (1 - wy) + bottom * wy + 0.5, 0.0, 255.0));
            }
        }
    }
    return out;
}

std::vector<uint8_t> to_rgba(const rgb_image& image, int stride)
{
    // The stride must be at least 4 * width. Bytes beyond the pixels of a row stay 0.
    std::vector<uint8_t> out(static_cast<size_t>(stride) * image.height, 0);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* from = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
            uint8_t* to = &out[static_cast<size_t>(y) * stride + 4 * x];
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 255;
        }
    return out;
}
