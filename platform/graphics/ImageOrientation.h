#pragma once

namespace gfx {

// How an image's stored pixels are turned for display, in the mobile platform's order.
enum class ImageOrientation {
    Up,             // as stored
    Down,           // half turn
    Left,           // stored pixels turned a quarter turn counter-clockwise for display
    Right,          // stored pixels turned a quarter turn clockwise for display
    UpMirrored,     // mirrored left to right
    DownMirrored,   // mirrored top to bottom
    LeftMirrored,   // mirrored, then turned counter-clockwise
    RightMirrored,  // mirrored, then turned clockwise
};

// The EXIF and TIFF Orientation tag values (1..8); an unknown value reads as Up.
int exifOrientation(ImageOrientation);
ImageOrientation orientationFromExif(int value);
// True for the four orientations whose display swaps width and height.
bool orientationSwapsSides(ImageOrientation);

}
