#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, Left };

// Shows an image in its bounds: stretched, fitted whole (centred), filled (centred, cut), or at its
// own size in the centre or against the left edge (vertically centred).
class ImageView : public View {
    UI_CREATABLE(ImageView)
public:
    const std::shared_ptr<const Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const Image> image);
    ContentMode contentMode() const { return mode_; }
    void setContentMode(ContentMode mode);

    // Where the image lands in the bounds.
    Rect imageRect() const;
    Size intrinsicContentSize() const override;
    void draw(cairo_t* cr) const override;

protected:
    explicit ImageView(Rect frame = {});
    explicit ImageView(std::shared_ptr<const Image> image);

private:
    std::shared_ptr<const Image> image_;
    ContentMode mode_ = ContentMode::ScaleToFill;
};

}  // namespace ui
