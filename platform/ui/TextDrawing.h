#pragma once
#include <cairo.h>
#include <optional>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsTypes.h"

namespace ui {

enum class TextAlignment { Left, Center, Right };

struct TextStyle {
    Font font = Font::systemFontOfSize(17);
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::Left;
    int numberOfLines = 1;  // 0: as many as fit
    std::optional<Color> shadowColor;
    Size shadowOffset{0, -1};
};

// Text with Pango on Cairo, laid out the same way for measuring and drawing. Rendering options are
// fixed (greyscale antialiasing, no hinting) so that pictures do not depend on desktop settings.
namespace text {

Size measure(const std::string& text, const TextStyle& style, double maxWidth);
// Draws the text vertically centred in the rectangle, aligned as the style says.
void draw(cairo_t* cr, const std::string& text, const TextStyle& style, Rect rect);

}  // namespace text
}  // namespace ui
