#pragma once
#include "platform/ui/ImageView.h"

namespace ui {

// An image view that stretches its image like a frame: the corners (the cap insets, in points)
// keep their size, the edges stretch along their side and the middle both ways.
class StretchableImageView : public ImageView {
    UI_CREATABLE(StretchableImageView)
public:
    EdgeInsets capInsets() const { return capInsets_; }
    void setCapInsets(EdgeInsets insets)
    {
        capInsets_ = insets;
        setNeedsDisplay();
    }

    void draw(cairo_t* cr) const override;

protected:
    explicit StretchableImageView(std::shared_ptr<const Image> image = nullptr, EdgeInsets capInsets = {});

private:
    EdgeInsets capInsets_;
};

}  // namespace ui
