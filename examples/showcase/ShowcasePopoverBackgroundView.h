#pragma once
#include <memory>

#include "platform/ui/PopoverBackgroundView.h"
#include "platform/ui/StretchableImageView.h"

namespace ui::showcase {

// A dark popover frame: a stretched rounded panel image and an arrow on the edge facing the anchor.
class ShowcasePopoverBackgroundView : public PopoverBackgroundView {
    UI_CREATABLE(ShowcasePopoverBackgroundView)
public:
    static double arrowBase() { return 24; }
    static double arrowHeight() { return 12; }
    static EdgeInsets contentViewInsets() { return {6, 6, 6, 6}; }

    void setArrowOffset(double offset) override;
    void setArrowDirection(PopoverArrowDirection direction) override;
    void layoutSubviews() override;
    void draw(cairo_t* cr) const override;

protected:
    explicit ShowcasePopoverBackgroundView(Rect frame);

private:
    std::shared_ptr<StretchableImageView> panel_;
};

}  // namespace ui::showcase
