/*
 * Works out crop rectangles in image pixels while touches arrive in points of the displayed image,
 * so the display scale ties the two together. firstCropRectangle starts the rectangle, cropDisplay
 * gives the scale, cropHandleAt turns a touch into a handle, and dragCropRectangle takes that
 * handle and scale and returns the reshaped rectangle. cropFractions then makes the result
 * independent of the preview's size and turns. The functions keep no state, so the caller carries
 * the rectangle, handle, scale and grab offset from call to call.
 */
#include "editor/crop_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Measured in displayed points, whereas kMinimumSide is in image pixels: at a scale of 0.5 this
// reach covers 60 pixels.
constexpr float kHandleReach = 30;
constexpr double kMinimumSide = 40;

}  // namespace

float cropHeightPerWidth(int64_t cropType)
{
    switch (cropType) {
    case 1: return 0.75f;
    case 2: return 0.6666667f;
    case 3: return 0.5625f;
    default: return 1.0f;
    }
}

float cropWidthPerHeight(int64_t cropType)
{
    switch (cropType) {
    case 1: return 4.0f / 3.0f;
    case 2: return 1.5f;
    case 3: return 16.0f / 9.0f;
    default: return 1.0f;
    }
}

gfx::Rect firstCropRectangle(gfx::Size image, int64_t cropType)
{
    const double W = image.width;
    const double H = image.height;
    double across = std::trunc(W);
    double down = std::trunc(H);
    if (cropType != kCropFree) {
        const double u = cropHeightPerWidth(cropType);
        // The full width is tried first and gives way to the full height when the image is too
        // flat. With shape 1, a 4000 by 2000 image would need a height of 3000, so the height
        // stays 2000 and the width becomes trunc(2000 / 0.75) = 2666.
        if (H < u * across) {
            down = std::trunc(H);
            across = std::trunc(down / u);
        } else {
            down = std::trunc(u * across);
        }
    }
    across = std::min(across, W);
    down = std::min(down, H);
    return {(W - across) / 2, (H - down) / 2, across, down};
}

CropDisplay cropDisplay(gfx::Size view, gfx::Size image)
{
    const float sx = float(view.width) / float(image.width);
    const float sy = float(view.height) / float(image.height);
    CropDisplay display;
    display.scale = std::min(sx, sy);
    // The direction with the larger scale has room left over, and half of it is the margin. An 800
    // by 400 image in a 400 by 400 view has sx 0.5 and sy 1, so originY is (400 - 200) / 2 = 100.
    if (sx > sy)
        display.originX = std::trunc((view.width - double(display.scale) * image.width) / 2);
    if (sy > sx)
        display.originY = std::trunc((view.height - double(display.scale) * image.height) / 2);
    return display;
}

int64_t cropHandleAt(const gfx::Rect& crop, float scale, gfx::Point touch)
{
    const double s = scale;
    const double left = s * crop.x(), top = s * crop.y();
    const double right = s * (crop.x() + crop.size.width), bottom = s * (crop.y() + crop.size.height);
    const gfx::Point corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    int64_t handle = kNoHandle;
    for (int64_t i = 0; i < 4; ++i) {
        const float dx = float(touch.x - corners[i].x);
        const float dy = float(touch.y - corners[i].y);
        // The loop goes on after a hit, which is what lets the later corner win when a small
        // rectangle puts two within reach.
        if (std::sqrt(dx * dx + dy * dy) <= kHandleReach)
            handle = i;
    }
    if (handle == kNoHandle && touch.x > left && touch.x < right && touch.y > top && touch.y < bottom)
        handle = kWholeRectangle;
    return handle;
}

namespace {

gfx::Rect moveWholeRectangle(gfx::Rect crop, gfx::Point touch, double s, gfx::Point grab, gfx::Size image)
{
    // Taking off the grab offset keeps the grabbed spot under the finger. With scale 0.5, touch
    // 400 and grab 50, x is 700; a crop 400 wide in an image 1000 wide is then pulled back to 600.
    double x = std::max((touch.x - grab.x) / s, 0.0);
    if (x + crop.size.width > image.width)
        x = image.width - crop.size.width;
    double y = std::max((touch.y - grab.y) / s, 0.0);
    if (y + crop.size.height > image.height)
        y = image.height - crop.size.height;
    crop.origin = {x, y};
    return crop;
}

}  // namespace

gfx::Rect dragCropRectangle(const gfx::Rect& crop, int64_t handle, int64_t cropType, gfx::Point touch, float scale,
    gfx::Point grabOffset, gfx::Size image)
{
    const double s = scale;
    if (handle == kWholeRectangle)
        return moveWholeRectangle(crop, touch, s, grabOffset, image);
    if (handle < 0 || handle > 3)
        return crop;

    double left = crop.x(), top = crop.y();
    double right = left + crop.size.width, bottom = top + crop.size.height;
    // Handles 0 and 3 share the left edge, 0 and 1 the top. The two edges not moved meet at the
    // opposite corner, which anchors the drag.
    const bool movesLeft = handle == 0 || handle == 3;
    const bool movesTop = handle == 0 || handle == 1;

    // The corner's target in image pixels; the table is irregular and kept as it is.
    double nx = 0, ny = 0;
    // Where the grab offset is used, it is taken off along the edge that lies on the displayed top
    // or left, so that edge starts the drag near where it already was. Rounding up before the
    // division works in displayed points: 10.2 at scale 0.5 becomes 11 / 0.5 = 22.
    switch (handle) {
    case 0: nx = std::ceil(touch.x / s), ny = std::ceil(touch.y / s); break;
    case 1: nx = touch.x / s, ny = std::ceil(touch.y - grabOffset.y) / s; break;
    case 2: nx = touch.x / s, ny = touch.y / s; break;
    default: nx = std::ceil(touch.x - grabOffset.x) / s, ny = touch.y / s; break;
    }

    const bool free = cropType == kCropFree;
    const double r = free ? 1.0 : double(cropWidthPerHeight(cropType));
    if (free) {
        nx = std::clamp(nx, 0.0, image.width);
        ny = std::clamp(ny, 0.0, image.height);
        (movesLeft ? left : right) = nx;
        (movesTop ? top : bottom) = ny;
    } else {
        // Both distances count inward, so a positive value shrinks the rectangle and a negative
        // one enlarges it.
        const double dx = movesLeft ? nx - left : right - nx;
        const double dy = movesTop ? ny - top : bottom - ny;
        // w is the change of width and the height follows as w / r. With r = 4/3, a 400 by 300
        // rectangle at the origin whose corner 2 is dragged to (360, 290) has dx 40 and dy 10, so
        // w is 10 and the result is 390 by 292.5.
        double w = std::trunc(std::min(dx, dy));
        // Each moved edge in turn keeps inside the image.
        if (movesLeft && left + w < 0)
            w = std::trunc(-left);
        // Vertical limits are turned back into a width by r, so that one w still drives both sides
        // and the proportions hold. This test sees a w that the left edge may already have
        // limited.
        if (movesTop && top + double(float(w / r)) < 0)
            w = std::trunc(-r * top);
        if (!movesLeft && right - w > image.width)
            w = std::trunc(right - image.width);
        if (!movesTop && bottom - double(float(w / r)) > image.height)
            w = std::trunc(r * (bottom - image.height));
        const double down = double(float(w / r));
        (movesLeft ? left : right) += movesLeft ? w : -w;
        (movesTop ? top : bottom) += movesTop ? down : -down;
    }

    // The fixed edges never move; a moved edge stops at the minimum size.
    const double minimumWidth = double(float(kMinimumSide * r));
    // For a locked shape the minimum width is scaled by r, about 53.3 for 4 to 3, so a rectangle
    // stopped at the minimum keeps its shape.
    if (right - left < minimumWidth)
        (movesLeft ? left : right) = movesLeft ? right - minimumWidth : left + minimumWidth;
    if (bottom - top < kMinimumSide)
        (movesTop ? top : bottom) = movesTop ? bottom - kMinimumSide : top + kMinimumSide;
    return {left, top, right - left, bottom - top};
}

gfx::Rect clampCropToImage(const gfx::Rect& crop, gfx::Size image)
{
    const double left = std::clamp(crop.minX(), 0.0, image.width);
    const double top = std::clamp(crop.minY(), 0.0, image.height);
    // Using left as the lower bound keeps the width from going negative: a crop from 120 to 150 on
    // an image 100 wide becomes an empty one at 100.
    const double right = std::clamp(crop.maxX(), left, image.width);
    const double bottom = std::clamp(crop.maxY(), top, image.height);
    return {left, top, right - left, bottom - top};
}

gfx::Rect cropFractions(const gfx::Rect& crop, gfx::Size uncut, int quarterTurns)
{
    const double fx = double(float(crop.origin.x)) / uncut.width;
    const double fy = double(float(crop.origin.y)) / uncut.height;
    const double fw = double(float(crop.size.width)) / uncut.width;
    const double fh = double(float(crop.size.height)) / uncut.height;
    // Undoes the right turns and is the inverse of turnCropRectangle. After one right turn the
    // preview's top-left corner is the photo's bottom-left, so (0, 0, 0.5, 0.25) maps to (0, 0.5,
    // 0.25, 0.5). The double remainder brings negative counts into 0 to 3, since % keeps the sign:
    // -1 becomes 3.
    switch (((quarterTurns % 4) + 4) % 4) {
    case 1: return {fy, 1 - fx - fw, fh, fw};
    case 2: return {1 - fx - fw, 1 - fy - fh, fw, fh};
    case 3: return {1 - fy - fh, fx, fh, fw};
    default: return {fx, fy, fw, fh};
    }
}

int64_t inverseTurnCode(int64_t code)
{
    switch (code) {
    case kTurnLeft: return kTurnRight;
    case kFlipHorizontal: return kFlipHorizontal;
    case kFlipVertical: return kFlipVertical;
    // A right turn ends up here together with unknown codes.
    default: return kTurnLeft;
    }
}

int netQuarterTurns(const std::vector<int64_t>& codes)
{
    int turns = 0;
    for (int64_t code : codes)
        turns += code == kTurnRight ? 1 : code == kTurnLeft ? -1 : 0;
    // Flips add nothing to the sum. Two left turns and a right one sum to -1, which is returned as
    // 3.
    return ((turns % 4) + 4) % 4;
}
