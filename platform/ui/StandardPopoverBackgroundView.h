#pragma once
#include "platform/ui/PopoverBackgroundView.h"

namespace ui {

// The popover frame used when the caller gives none: a white rounded panel with its arrow.
class StandardPopoverBackgroundView : public PopoverBackgroundView {
    UI_CREATABLE(StandardPopoverBackgroundView)
public:
    static double arrowBase() { return 26; }
    static double arrowHeight() { return 13; }
    static EdgeInsets contentViewInsets() { return {0, 0, 0, 0}; }
    static constexpr double cornerRadius = 8;

    // The panel and its arrow: the shape the view fills and its layer's shadow follows.
    Path outline() const;

    void layoutSubviews() override;
    void draw(cairo_t* cr) const override;

protected:
    using PopoverBackgroundView::PopoverBackgroundView;
};

}  // namespace ui
