/*
 * Turns stored photos into upright pictures no larger than a given box. The codec for the file's
 * type supplies pixels, already reduced for JPEG; repeated halving then brings them near the
 * target size, and one draw into a bitmap context does the remaining scaling and the turn. Boxes
 * and targets are measured as the picture is shown, while decoded pixels keep their stored sides,
 * so width and height trade places for orientations that swap sides.
 */
#include "platform/photos/PhotoDecoding.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace photos {

namespace {

// One 2 x 2 box average: the cheap way down for large reductions, which bilinear sampling would
// alias.
std::shared_ptr<gfx::Image> halved(const gfx::Image& image)
{
    // An odd last column or row is dropped: 5 x 3 becomes 2 x 1. Both sides must be at least 2, or
    // the result would be empty.
    int width = image.width() / 2, height = image.height() / 2;
    size_t stride = 4 * size_t(width);
    std::vector<uint8_t> pixels(stride * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* top = image.pixels() + size_t(2 * y) * image.bytesPerRow();
        const uint8_t* bottom = top + image.bytesPerRow();
        uint8_t* out = pixels.data() + size_t(y) * stride;
        // Each output pixel takes two pixels from both rows, hence the steps of 8 and 4 bytes.
        // Adding 2 before dividing rounds to nearest: 1, 2, 2, 2 sum to 7 and give 2, not 1.
        for (int x = 0; x < width; ++x, top += 8, bottom += 8, out += 4)
            for (int c = 0; c < 4; ++c)
                out[c] = uint8_t((top[c] + top[c + 4] + bottom[c] + bottom[c + 4] + 2) / 4);
    }
    return gfx::Image::create({width, height, stride, image.bitmapInfo()}, std::move(pixels));
}

}

PixelSize fittedSize(PixelSize size, PixelSize box)
{
    if (size.width <= 0 || size.height <= 0)
        return {0, 0};
    // The tighter side decides, and the 1.0 prevents enlarging. 1024 x 2 in a 256 x 256 box gives
    // 0.25 and so 256 x 1: the height of 0.5 truncates to 0 and is raised to 1.
    double fit = std::min({1.0, double(box.width) / size.width, double(box.height) / size.height});
    return {std::max(1, int(size.width * fit)), std::max(1, int(size.height * fit))};
}

std::shared_ptr<gfx::Image> drawUprightFitted(const gfx::Image& image, gfx::ImageOrientation orientation, PixelSize box)
{
    bool swaps = gfx::orientationSwapsSides(orientation);
    PixelSize shown = swaps ? PixelSize{image.height(), image.width()} : PixelSize{image.width(), image.height()};
    PixelSize target = fittedSize(shown, box);
    // Nothing to scale or turn, so the pixels are copied without a draw.
    if (target == shown && orientation == gfx::ImageOrientation::Up)
        return gfx::Image::createCopy(image.layout(), image.pixels());

    // The orientation is set aside while halving works on the stored rows, and is put back for the
    // final draw.
    std::shared_ptr<const gfx::Image> source = image.withOrientation(gfx::ImageOrientation::Up);
    // Stops before either side would fall below the target: 1000 x 1000 for a 200 x 200 target
    // goes to 500, then 250, and the draw does the rest. The target's sides are swapped here
    // because the source is still as stored.
    while (source->width() / 2 >= (swaps ? target.height : target.width) &&
        source->height() / 2 >= (swaps ? target.width : target.height))
        source = halved(*source);

    auto context = gfx::BitmapContext::create(target.width, target.height, 0, image.bitmapInfo());
    if (!context)
        return nullptr;
    context->flipToTopLeftOrigin();
    context->drawImageOriented(*source->withOrientation(orientation),
        {{0, 0}, {double(target.width), double(target.height)}});
    return context->makeImage();
}

std::shared_ptr<gfx::Image> decodeUprightFitted(const PhotoFile& file, gfx::ImageOrientation orientation, PixelSize box)
{
    std::shared_ptr<gfx::Image> decoded;
    if (file.type == PhotoType::Jpeg) {
        // The box as stored: the sides swap back for photos that are shown turned.
        bool swaps = gfx::orientationSwapsSides(orientation);
        // A turned photo for a box 100 wide and 200 high is asked for at 200 x 100.
        decoded = gfx::JpegCodec::decodeFileScaledToFit(file.path(), swaps ? box.height : box.width,
            swaps ? box.width : box.height);
    } else {
        decoded = gfx::PngCodec::decodeFile(file.path());
    }
    if (!decoded)
        return nullptr;
    // The decoded picture may still exceed the box, as a PNG decoded in full often does, so the
    // exact fit and the turn happen here.
    return drawUprightFitted(*decoded, orientation, box);
}

std::shared_ptr<gfx::Image> decodeFull(const PhotoFile& file)
{
    if (file.type == PhotoType::Jpeg)
        return gfx::JpegCodec::decodeFile(file.path());
    return gfx::PngCodec::decodeFile(file.path());
}

}
