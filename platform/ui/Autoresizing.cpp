#include "platform/ui/Autoresizing.h"

namespace ui {

namespace {

// Splits `delta` equally among the flexible parts of one axis; returns the origin's and the
// length's shares.
std::pair<double, double> shares(double delta, bool lowMargin, bool length, bool highMargin)
{
    int flexible = int(lowMargin) + int(length) + int(highMargin);
    if (flexible == 0)
        return {0, 0};
    double part = delta / flexible;
    return {lowMargin ? part : 0, length ? part : 0};
}

}  // namespace

Rect autoresizedFrame(Rect frame, unsigned mask, Size oldSize, Size newSize)
{
    auto [dx, dw] = shares(newSize.width - oldSize.width, mask & AutoresizingFlexibleLeftMargin,
        mask & AutoresizingFlexibleWidth, mask & AutoresizingFlexibleRightMargin);
    auto [dy, dh] = shares(newSize.height - oldSize.height, mask & AutoresizingFlexibleTopMargin,
        mask & AutoresizingFlexibleHeight, mask & AutoresizingFlexibleBottomMargin);
    return Rect(frame.origin.x + dx, frame.origin.y + dy, frame.size.width + dw, frame.size.height + dh);
}

}  // namespace ui
