#pragma once
#include <cstdint>

#include "platform/ui/View.h"

namespace ui {

// Which edge of a popover carries the arrow (the arrow points from that edge at the anchor).
using PopoverArrowDirection = uint64_t;
inline constexpr PopoverArrowDirection PopoverArrowDirectionUp = 1;
inline constexpr PopoverArrowDirection PopoverArrowDirectionDown = 2;
inline constexpr PopoverArrowDirection PopoverArrowDirectionLeft = 4;
inline constexpr PopoverArrowDirection PopoverArrowDirectionRight = 8;
inline constexpr PopoverArrowDirection PopoverArrowDirectionAny = 15;
inline constexpr PopoverArrowDirection PopoverArrowDirectionUnknown = UINT64_MAX;

// The frame a popover draws around its content. The popover makes one with the frame of the whole
// popover (arrow included), tells it where the arrow goes, and lays the content out inside it.
// A subclass given to PopoverController::setPopoverBackgroundViewClass also answers, as static
// members, arrowBase() and arrowHeight() (points) and contentViewInsets() (the content's distance
// from the frame's edges, not counting the arrow).
class PopoverBackgroundView : public View {
    UI_CREATABLE(PopoverBackgroundView)
public:
    // The arrow's distance from the middle of its edge.
    virtual double arrowOffset() const { return arrowOffset_; }
    virtual void setArrowOffset(double offset)
    {
        arrowOffset_ = offset;
        setNeedsLayout();
    }
    virtual PopoverArrowDirection arrowDirection() const { return arrowDirection_; }
    virtual void setArrowDirection(PopoverArrowDirection direction)
    {
        arrowDirection_ = direction;
        setNeedsLayout();
    }

protected:
    explicit PopoverBackgroundView(Rect frame = {}) : View(frame) { setUserInteractionEnabled(false); }

private:
    double arrowOffset_ = 0;
    PopoverArrowDirection arrowDirection_ = PopoverArrowDirectionUnknown;
};

}  // namespace ui
