#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"

namespace ui {

enum class ButtonType { Custom, System };

// A control with a title, an image and a background image for each state. A state without its own
// value shows the normal state's. A system button tints its title and dims it while highlighted.
class Button : public Control {
    UI_CREATABLE(Button)
public:
    static std::shared_ptr<Button> buttonWithType(ButtonType type) { return Button::create(Rect{}, type); }

    ButtonType buttonType() const { return type_; }

    void setTitle(std::optional<std::string> title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state);
    std::optional<Color> titleColorForState(unsigned state) const;
    void setImage(std::shared_ptr<const Image> image, unsigned state);
    std::shared_ptr<const Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<const Image> image, unsigned state);
    std::shared_ptr<const Image> backgroundImageForState(unsigned state) const;

    // What the button shows in its current state.
    std::string currentTitle() const { return titleForState(state()).value_or(""); }
    Color currentTitleColor() const;
    std::shared_ptr<const Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<const Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // How the image sits in the button: at its own size in the centre (the default), or, with
    // ScaleToFill, stretched over the whole button.
    ContentMode imageContentMode() const { return imageMode_; }
    void setImageContentMode(ContentMode mode);

    const Font& titleFont() const { return font_; }
    void setTitleFont(Font font);
    Color tintColor() const { return tint_; }
    void setTintColor(Color color);

    void draw(cairo_t* cr) const override;

protected:
    explicit Button(Rect frame = {}, ButtonType type = ButtonType::Custom);

private:
    template <class T>
    static std::optional<T> lookup(const std::map<unsigned, T>& values, unsigned state);

    ButtonType type_;
    ContentMode imageMode_ = ContentMode::Center;
    Font font_ = Font::systemFontOfSize(15);
    Color tint_ = Color::rgb(0, 122 / 255.0, 1);
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, std::shared_ptr<const Image>> images_;
    std::map<unsigned, std::shared_ptr<const Image>> backgroundImages_;
};

}  // namespace ui
