/*
 * Maps orientations to EXIF numbers and back with two switches that must stay each other's
 * inverse. A cast would not do, as the enum has its own order: Down is 1 in the enum but 3 in
 * EXIF.
 */
#include "platform/graphics/ImageOrientation.h"

namespace gfx {

int exifOrientation(ImageOrientation o)
{
    switch (o) {
    case ImageOrientation::Up: return 1;
    case ImageOrientation::UpMirrored: return 2;
    case ImageOrientation::Down: return 3;
    case ImageOrientation::DownMirrored: return 4;
    case ImageOrientation::LeftMirrored: return 5;
    case ImageOrientation::Right: return 6;
    case ImageOrientation::RightMirrored: return 7;
    case ImageOrientation::Left: return 8;
    }
    return 1;
}

ImageOrientation orientationFromExif(int value)
{
    switch (value) {
    case 2: return ImageOrientation::UpMirrored;
    case 3: return ImageOrientation::Down;
    case 4: return ImageOrientation::DownMirrored;
    case 5: return ImageOrientation::LeftMirrored;
    case 6: return ImageOrientation::Right;
    case 7: return ImageOrientation::RightMirrored;
    case 8: return ImageOrientation::Left;
    default: return ImageOrientation::Up;
    }
}

// These are EXIF values 5 to 8, the ones with a quarter turn. Half turns and plain mirroring keep
// width and height.
bool orientationSwapsSides(ImageOrientation o)
{
    return o == ImageOrientation::Left || o == ImageOrientation::Right || o == ImageOrientation::LeftMirrored ||
        o == ImageOrientation::RightMirrored;
}

}
