// Where the look thumbnails sit in their row, in points, for each form of the screen.
#pragma once

struct ThumbnailGeometry {
    double firstX;
    double buttonSize;
    double gap;
    double labelY;
    double labelHeight;
    double labelFontSize;
    double chosenBorder;

    double step() const { return buttonSize + gap; }
    // The right edge of the last of `count` thumbnails.
    double rowWidth(int count) const { return firstX + (count - 1) * step() + buttonSize; }
};

inline ThumbnailGeometry thumbnailGeometry(bool tablet)
{
    if (tablet)
        return {0, 85, 22, 89, 19, 13, 3};
    return {10, 69, 16, 70, 19, 10, 1};
}
