#pragma once
#include <optional>
#include <string>

#include "platform/ui/TextDrawing.h"
#include "platform/ui/View.h"

namespace ui {

// One or more lines of text, vertically centred in the label's bounds.
class Label : public View {
    UI_CREATABLE(Label)
public:
    const std::string& text() const { return text_; }
    void setText(std::string text);
    Color textColor() const { return style_.color; }
    void setTextColor(Color color);
    const Font& font() const { return style_.font; }
    void setFont(Font font);
    TextAlignment textAlignment() const { return style_.alignment; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return style_.numberOfLines; }
    void setNumberOfLines(int lines);
    // The text's own shadow (the layer's shadow is separate).
    std::optional<Color> shadowColor() const { return style_.shadowColor; }
    void setShadowColor(std::optional<Color> color);
    Size shadowOffset() const { return style_.shadowOffset; }
    void setShadowOffset(Size offset);

    Size intrinsicContentSize() const override;
    void draw(cairo_t* cr) const override;

protected:
    explicit Label(Rect frame = {});

private:
    std::string text_;
    TextStyle style_;
};

}  // namespace ui
