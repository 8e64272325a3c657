/*
 * Draws styled text in a view and measures it for layout. The setters write text_ or one field of
 * style_ and request a redraw; intrinsicContentSize and draw later pass that same pair to the text
 * functions, so both work from the same state. The property table at the end goes through the
 * public setters, so a value set by name also triggers the redraw.
 */
#include "platform/ui/Label.h"

#include "platform/ui/InterfaceRegistry.h"

namespace ui {

Label::Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::string text)
{
    // Equal text skips the redraw. The comparison has to come before the move below, which empties
    // the argument.
    if (text == text_)
        return;
    text_ = std::move(text);
    setNeedsDisplay();
}

void Label::setTextColor(Color color)
{
    style_.color = color;
    setNeedsDisplay();
}
void Label::setFont(Font font)
{
    style_.font = font;
    setNeedsDisplay();
}
void Label::setTextAlignment(TextAlignment a)
{
    style_.alignment = a;
    setNeedsDisplay();
}
void Label::setNumberOfLines(int lines)
{
    style_.numberOfLines = lines;
    setNeedsDisplay();
}
void Label::setShadowColor(std::optional<Color> c)
{
    style_.shadowColor = c;
    setNeedsDisplay();
}
void Label::setShadowOffset(Size o)
{
    style_.shadowOffset = o;
    setNeedsDisplay();
}

Size Label::intrinsicContentSize() const { return text::measure(text_, style_, 0); }

void Label::draw(cairo_t* cr) const { text::draw(cr, text_, style_, bounds()); }

UI_REGISTER_VIEW(Label, View)
{
    type.property("text", [](Label& l, const InterfaceValue& value) { l.setText(value.text()); });
    type.property("textColor", [](Label& l, const InterfaceValue& value) { l.setTextColor(value.color()); });
    type.property("font", [](Label& l, const InterfaceValue& value) { l.setFont(value.font()); });
    type.property("numberOfLines",
        [](Label& l, const InterfaceValue& value) { l.setNumberOfLines(int(value.integer())); });
    // A colour set by name always turns the shadow on; clearing it takes
    // setShadowColor(std::nullopt) from code.
    type.property("shadowColor", [](Label& l, const InterfaceValue& value) { l.setShadowColor(value.color()); });
    type.property("shadowOffset", [](Label& l, const InterfaceValue& value) { l.setShadowOffset(value.size()); });
    type.property("textAlignment", [](Label& l, const InterfaceValue& value) {
        l.setTextAlignment(value.named<TextAlignment>("text alignment",
            {{"left", TextAlignment::Left}, {"center", TextAlignment::Center}, {"right", TextAlignment::Right}}));
    });
}

}  // namespace ui
