// The arithmetic of the crop tool and of quarter turns, free of any screen: the first rectangle of a
// shape, where a touch lands on the displayed rectangle, how a drag reshapes it, the committed crop
// as fractions of the unturned photo, and the turn and flip codes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"
#include "platform/graphics/Size.h"

// The crop shapes (the crop thumbnails' tags) and the grabbed handles.
inline constexpr int64_t kCropFree = 4;
inline constexpr int64_t kNoHandle = -1;
inline constexpr int64_t kWholeRectangle = 10;

// Height / width of a shape's first rectangle; width / height kept while dragging (free drags like
// the square as far as the minimum size goes, and so does an unknown shape).
float cropHeightPerWidth(int64_t cropType);
float cropWidthPerHeight(int64_t cropType);

// The shape's largest rectangle that fits the image, centred, not rounded.
gfx::Rect firstCropRectangle(gfx::Size image, int64_t cropType);

// How an image is shown aspect-fitted and centred in a view: its scale and its top-left corner.
struct CropDisplay {
    float scale = 1;
    double originX = 0;
    double originY = 0;
};
CropDisplay cropDisplay(gfx::Size view, gfx::Size image);

// The handle under a touch (in displayed-image points): a corner within 30 points, the later corner
// winning (0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left), else the whole rectangle when
// strictly inside it, else none.
int64_t cropHandleAt(const gfx::Rect& crop, float scale, gfx::Point touch);

// The rectangle after a drag of the handle to the touch (displayed-image points). `grabOffset` is
// where the drag began relative to the rectangle's displayed top-left corner.
gfx::Rect dragCropRectangle(const gfx::Rect& crop, int64_t handle, int64_t cropType, gfx::Point touch, float scale,
    gfx::Point grabOffset, gfx::Size image);

// The part of the rectangle that lies on an image of the size: a crop never reaches past the photo.
gfx::Rect clampCropToImage(const gfx::Rect& crop, gfx::Size image);

// The crop as fractions of the uncut, turned preview (its values rounded to single precision
// first), mapped back into the frame of the photo before its net quarter turns.
gfx::Rect cropFractions(const gfx::Rect& crop, gfx::Size uncut, int quarterTurns);

// Turn and flip codes: 0 left quarter turn, 1 right quarter turn, 2 horizontal flip, 3 vertical flip.
inline constexpr int64_t kTurnLeft = 0;
inline constexpr int64_t kTurnRight = 1;
inline constexpr int64_t kFlipHorizontal = 2;
inline constexpr int64_t kFlipVertical = 3;

// The code that undoes a code; anything unknown is undone as a left turn.
int64_t inverseTurnCode(int64_t code);
// The net quarter turns to the right of the codes, 0 to 3.
int netQuarterTurns(const std::vector<int64_t>& codes);
