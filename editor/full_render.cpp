/*
 * Replays a snapshot of the edits on a full-size photo. renderFullResolution passes one PixelRows
 * buffer through turns and flips, crop, resize, look and adjustments, in that order, replacing the
 * buffer at each geometric step. The order matters: the crop fractions are mapped into the turned
 * photo, and the target size is worked out from the cropped one. The snapshot is read but not
 * changed, so switchLayoutFlags has to run on it beforehand.
 */
#include "editor/full_render.h"

#include <cstring>

#include "editor/adjustment_table.h"
#include "editor/pixel_pipeline.h"
#include "editor/preview_geometry.h"
#include "engine/api/pixel_utils.h"

namespace {

const uint8_t* pixelAt(const PixelRows& rows, int32_t x, int32_t y)
{
    // Steps by rowBytes rather than width * 4, so rows with padding are read correctly. The
    // coordinates must lie inside the photo.
    return rows.bytes.data() + size_t(y) * size_t(rows.rowBytes) + size_t(x) * 4;
}

}  // namespace

PixelRows quarterTurn(const PixelRows& rows, bool right)
{
    PixelRows turned{std::vector<uint8_t>(size_t(rows.width) * size_t(rows.height) * 4, 0), rows.height, rows.width,
        rows.height * 4};
    for (int32_t y = 0; y < turned.height; ++y) {
        uint8_t* out = turned.bytes.data() + size_t(y) * size_t(turned.rowBytes);
        for (int32_t x = 0; x < turned.width; ++x, out += 4) {
            // Looks up the source of each output pixel. For a photo 3 wide and 2 high, output (0,
            // 0) comes from (0, 1), the bottom-left, on a right turn, and from (2, 0), the
            // top-right, on a left turn.
            const uint8_t* in = right ? pixelAt(rows, y, rows.height - 1 - x) : pixelAt(rows, rows.width - 1 - y, x);
            std::memcpy(out, in, 4);
        }
    }
    return turned;
}

PixelRows flip(const PixelRows& rows, bool horizontal)
{
    PixelRows flipped{std::vector<uint8_t>(rows.bytes.size(), 0), rows.width, rows.height, rows.rowBytes};
    for (int32_t y = 0; y < rows.height; ++y) {
        uint8_t* out = flipped.bytes.data() + size_t(y) * size_t(rows.rowBytes);
        for (int32_t x = 0; x < rows.width; ++x, out += 4) {
            const uint8_t* in =
                horizontal ? pixelAt(rows, rows.width - 1 - x, y) : pixelAt(rows, x, rows.height - 1 - y);
            std::memcpy(out, in, 4);
        }
    }
    return flipped;
}

void switchLayoutFlags(RenderSnapshot& snapshot, const gfx::Image& fetched)
{
    // The old offset flag has to be read before the next line replaces it. A second call on the
    // same snapshot would take the already switched flag for the preview's.
    snapshot.flipTemperature = snapshot.shouldOffsetData;
    snapshot.shouldOffsetData = needsOneByteOffset(snapshot.tablet, fetched.bitmapInfo(), snapshot.takenWithCamera);
}

gfx::Size renderedSize(gfx::Size source, int32_t width, int32_t height, RenderBox box)
{
    if (box == RenderBox::Exact)
        return {double(width), double(height)};
    const gfx::Size fitted = proportionalSize(source, {double(roundUpToMultipleOf4(width)), double(height)});
    const double w = double(int32_t(fitted.width)), h = double(int32_t(fitted.height));
    // A fit larger than the source in either direction yields the source size: if an 800 by 600
    // photo would fit as 1600 by 1200, it stays 800 by 600.
    if (w > source.width || h > source.height)
        return source;
    return {w, h};
}

std::shared_ptr<gfx::Image> renderFullResolution(const RenderSnapshot& snapshot, const gfx::Image& photo, int32_t width,
    int32_t height, RenderBox box)
{
    if (photo.width() <= 0 || photo.height() <= 0 || width <= 0 || height <= 0)
        return nullptr;
    PixelRows rows{photo.copyPixels(), photo.width(), photo.height(), int32_t(photo.bytesPerRow())};

    // Turns and flips that cancel out are not replayed at all.
    if (!snapshot.turnsCancel) {
        for (int64_t code : snapshot.rotationCodes) {
            if (code == kTurnLeft || code == kTurnRight)
                rows = quarterTurn(rows, code == kTurnRight);
            else if (code == kFlipHorizontal || code == kFlipVertical)
                rows = flip(rows, code == kFlipHorizontal);
        }
    }

    if (snapshot.crop.isCropped) {
        const gfx::Rect turned =
            turnCropRectangle(snapshot.crop.finalCropRectangle, netQuarterTurns(snapshot.rotationCodes));
        // Measured on the rows as they are now, with sides already exchanged by the turns. The cut
        // gets packed rows, whatever padding the photo had.
        const PixelRect cut = cropPixels(turned, rows.width, rows.height);
        PixelRows part{std::vector<uint8_t>(size_t(cut.width) * size_t(cut.height) * 4, 0), cut.width, cut.height,
            cut.width * 4};
        image_crop_copy(8, rows.rowBytes, cut.width, cut.height, part.rowBytes, 4, cut.x, cut.y, rows.bytes.data(),
            part.bytes.data());
        rows = std::move(part);
    }

    const gfx::Size target = renderedSize({double(rows.width), double(rows.height)}, width, height, box);
    const int32_t targetWidth = int32_t(target.width), targetHeight = int32_t(target.height);
    // Rows already at the target size skip the resampling and keep their row length, padding
    // included.
    if (targetWidth != rows.width || targetHeight != rows.height) {
        PixelRows resized{std::vector<uint8_t>(size_t(targetWidth) * size_t(targetHeight) * 4, 0), targetWidth,
            targetHeight, targetWidth * 4};
        image_resize_bilinear(rows.width, rows.height, rows.rowBytes, targetWidth, targetHeight, resized.rowBytes, 4, 8,
            rows.bytes.data(), resized.bytes.data());
        rows = std::move(resized);
    }

    // The Strength blend needs the photo as it was before the look.
    const float strength = snapshot.adjustments.count("Strength") ? snapshot.adjustments.at("Strength") : 100.0f;
    // Stays empty at a strength of 100, which is also assumed when the entry is absent, and so
    // saves a full copy of the photo. It is taken after crop and resize so that its pixels line up
    // with the treated ones.
    std::vector<uint8_t> untreated;
    if (strength != 100)
        untreated = rows.bytes;
    std::vector<uint8_t> pixels = toneMappedCopy(snapshot.look ? &*snapshot.look : nullptr, snapshot.shouldOffsetData,
        rows.bytes, rows.width, rows.height, rows.rowBytes);
    // At full strength the treated pixels stand in for the untreated ones, since the copy above
    // was not made.
    if (adjustmentsDifferFromNeutral(snapshot.adjustments))
        pixels = adjustedCopy(snapshot.adjustments, snapshot.shouldOffsetData, snapshot.flipTemperature, pixels,
            strength != 100 ? untreated : pixels, rows.height, rows.rowBytes);

    // The release callback shares ownership of the buffer, so the bytes outlive this function and
    // are freed when the image releases them.
    auto owned = std::make_shared<std::vector<uint8_t>>(std::move(pixels));
    return gfx::Image::create(
        {rows.width, rows.height, size_t(rows.rowBytes), photo.bitmapInfo()}, owned->data(),
        [owned](uint8_t*) mutable { owned.reset(); }, gfx::ImageOrientation::Up, 1.0, photo.colorSpace());
}
