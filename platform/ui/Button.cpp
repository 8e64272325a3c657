/*
 * Keeps titles, colours and images in maps keyed by control state and draws whichever fit the
 * current state. Every query goes through lookup, which falls back from the exact state to its
 * parts and then to normal, so a button needs only normal values to work. Setters change one entry
 * and ask for a redraw; draw then gathers the current values, centres image and title as one row
 * and adds the pressed look.
 */
#include "platform/ui/Button.h"

#include "platform/ui/ImageDrawing.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/TextDrawing.h"

namespace ui {

Button::Button(Rect frame, ButtonType type) : Control(frame), type_(type) {}

template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& values, unsigned state)
{
    // The exact state first, then each of its parts, then normal.
    unsigned candidates[] = {state, state & ControlStateDisabled, state & ControlStateHighlighted,
        state & ControlStateSelected, ControlStateNormal};
    // For highlighted plus selected with a value only for selected, the exact state misses, the
    // disabled part is skipped, highlighted misses and selected is found.
    for (size_t i = 0; i < 5; ++i) {
        unsigned s = candidates[i];
        // A part the state does not contain comes out as normal; skipping it here keeps normal
        // from winning before the remaining parts are tried.
        if (s == ControlStateNormal && i < 4)
            continue;
        auto it = values.find(s);
        if (it != values.end())
            return it->second;
    }
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, unsigned state)
{
    // No title removes the entry, so the state falls back again. An empty string is stored as a
    // title and stops the fallback.
    if (title)
        titles_[state] = *title;
    else
        titles_.erase(state);
    setNeedsDisplay();
}
std::optional<std::string> Button::titleForState(unsigned state) const { return lookup(titles_, state); }

void Button::setTitleColor(std::optional<Color> color, unsigned state)
{
    if (color)
        titleColors_[state] = *color;
    else
        titleColors_.erase(state);
    setNeedsDisplay();
}
std::optional<Color> Button::titleColorForState(unsigned state) const { return lookup(titleColors_, state); }

void Button::setImage(std::shared_ptr<const Image> image, unsigned state)
{
    // A null image removes the entry, so null pointers are not stored in the map.
    if (image)
        images_[state] = std::move(image);
    else
        images_.erase(state);
    setNeedsDisplay();
}
std::shared_ptr<const Image> Button::imageForState(unsigned state) const
{
    // Null when neither the state, its parts nor normal has an image.
    return lookup(images_, state).value_or(nullptr);
}

void Button::setBackgroundImage(std::shared_ptr<const Image> image, unsigned state)
{
    if (image)
        backgroundImages_[state] = std::move(image);
    else
        backgroundImages_.erase(state);
    setNeedsDisplay();
}
std::shared_ptr<const Image> Button::backgroundImageForState(unsigned state) const
{
    return lookup(backgroundImages_, state).value_or(nullptr);
}

void Button::setTitleFont(Font font)
{
    font_ = font;
    setNeedsDisplay();
}
void Button::setTintColor(Color color)
{
    tint_ = color;
    setNeedsDisplay();
}

Color Button::currentTitleColor() const
{
    unsigned s = state();
    if (auto c = titleColorForState(s)) {
        // A system button dims its own colour while pressed.
        if (type_ == ButtonType::System && isHighlighted() && !titleColors_.count(s))
            return c->withAlpha(c->alpha() * 0.2);
        return *c;
    }
    // Reached only when lookup found no colour at all, not even for normal. Disabled is tested
    // first, so it wins over highlighted.
    if (type_ == ButtonType::System) {
        if (!isEnabled())
            return Color::grey(0.5, 0.6);
        return isHighlighted() ? tint_.withAlpha(0.2) : tint_;
    }
    return Color::white();
}

void Button::setImageContentMode(ContentMode mode)
{
    imageMode_ = mode;
    setNeedsDisplay();
}

void Button::draw(cairo_t* cr) const
{
    Rect b = bounds();
    // Applies to the images only; a disabled title gets its look from currentTitleColor.
    double dim = isEnabled() ? 1.0 : 0.5;
    if (auto bg = currentBackgroundImage())
        imagedrawing::drawImage(cr, bg, b, dim);
    auto image = currentImage();
    std::string title = currentTitle();
    TextStyle style;
    style.font = font_;
    style.color = currentTitleColor();
    style.alignment = TextAlignment::Left;
    Size textSize = title.empty() ? Size{0, 0} : text::measure(title, style, 0);
    const bool fill = image && imageMode_ == ContentMode::ScaleToFill;
    Size imageSize = fill ? b.size : image ? image->size() : Size{0, 0};
    double gap = (image && !title.empty()) ? 4 : 0;
    // Capped at the button's width so that the row never starts left of the bounds. In a button
    // 100 wide, a 20-wide image, the gap of 4 and a 40-wide title give 64, so the image starts at
    // 18 and the title at 42.
    double total = std::min(imageSize.width + gap + textSize.width, b.width());
    double x = b.minX() + (b.width() - total) / 2;
    if (image) {
        Rect r = fill ? b : Rect(x, b.midY() - imageSize.height / 2, imageSize.width, imageSize.height);
        // A custom button's image darkens while pressed unless that state has its own image.
        bool ownHighlight =
            isHighlighted() && imageForState(ControlStateHighlighted) != imageForState(ControlStateNormal);
        imagedrawing::drawImage(cr, image, r, dim);
        // The darkening is for custom buttons only.
        if (isHighlighted() && !ownHighlight && type_ == ButtonType::Custom) {
            // The saved state confines the clip and the transform below to the darkening, so the
            // title is drawn in the button's own coordinates.
            cairo_save(cr);
            cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
            cairo_clip(cr);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
            auto surface = imagedrawing::surfaceForImage(image);
            cairo_translate(cr, r.minX(), r.minY());
            // Fits the mask to the rectangle the image was drawn in: an image width of 40 in a
            // rectangle 20 wide gives a scale of 0.5.
            cairo_scale(cr, r.width() / image->width(), r.height() / image->height());
            // Paints the translucent black through the image's alpha, so transparent parts of the
            // image are not darkened.
            cairo_mask_surface(cr, surface.get(), 0, 0);
            cairo_restore(cr);
        }
        x += imageSize.width + gap;
    }
    if (!title.empty()) {
        double width = std::max(0.0, b.maxX() - x);
        // Allows one unit more than the measured width, but not past the button's right edge.
        text::draw(cr, title, style, Rect(x, b.minY(), std::min(width, textSize.width + 1), b.height()));
    }
}

UI_REGISTER_VIEW(Button, Control)
{
    // The type is read here because the constructor takes it; the frame starts empty.
    type.make([](const InterfaceValue& properties) {
        return Button::create(Rect{},
            properties.member("buttonType", "custom")
                .named<ButtonType>("button type", {{"custom", ButtonType::Custom}, {"system", ButtonType::System}}));
    });
    type.constructionProperty("buttonType");
    // The state that perState passes along is used as the map key, so one description can fill
    // several states.
    type.property("title", [](Button& b, const InterfaceValue& value) {
        value.perState([&](const InterfaceValue& v, unsigned state) { b.setTitle(v.text(), state); });
    });
    type.property("titleColor", [](Button& b, const InterfaceValue& value) {
        value.perState([&](const InterfaceValue& v, unsigned state) { b.setTitleColor(v.color(), state); });
    });
    type.property("image", [](Button& b, const InterfaceValue& value) {
        value.perState([&](const InterfaceValue& v, unsigned state) { b.setImage(v.image(), state); });
    });
    type.property("backgroundImage", [](Button& b, const InterfaceValue& value) {
        value.perState([&](const InterfaceValue& v, unsigned state) { b.setBackgroundImage(v.image(), state); });
    });
    type.property("font", [](Button& b, const InterfaceValue& value) { b.setTitleFont(value.font()); });
    type.property("tintColor", [](Button& b, const InterfaceValue& value) { b.setTintColor(value.color()); });
}

}  // namespace ui
