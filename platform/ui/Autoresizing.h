#pragma once
#include "platform/ui/GraphicsTypes.h"

namespace ui {

// How a view (or a layer) follows a change of its superview's (superlayer's) size: each flexible
// margin or size takes an equal share of the change on its axis.
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

// The frame that `mask` gives `frame` when its superview goes from `oldSize` to `newSize`.
Rect autoresizedFrame(Rect frame, unsigned mask, Size oldSize, Size newSize);

}  // namespace ui
