/*
 * Holds a colour as four doubles and a tag for its model. Grey is stored as three equal
 * components, so code reading red, green and blue need not branch on the model. The factories and
 * withAlpha keep values as given, even outside 0..1; clamping waits until toByte.
 */
#pragma once

#include <cstdint>

namespace gfx {

// A colour in the one sRGB space: grey or red-green-blue, each component and alpha in 0..1.
class Color {
public:
    enum class Model { Grey, Rgb };

    constexpr Color() = default;
    static constexpr Color grey(double white, double alpha = 1) { return {Model::Grey, white, white, white, alpha}; }
    static constexpr Color rgb(double red, double green, double blue, double alpha = 1)
    {
        return {Model::Rgb, red, green, blue, alpha};
    }
    static constexpr Color black() { return grey(0); }
    static constexpr Color white() { return grey(1); }
    static constexpr Color clear() { return grey(0, 0); }

    Model model() const { return model_; }
    double red() const { return red_; }
    double green() const { return green_; }
    double blue() const { return blue_; }
    double alpha() const { return alpha_; }
    Color withAlpha(double alpha) const { return {model_, red_, green_, blue_, alpha}; }

    // A component as a byte, rounded and clamped.
    static uint8_t toByte(double component);

    // The model is compared too, so grey(0) and rgb(0, 0, 0) are unequal although their components
    // match.
    bool operator==(const Color&) const = default;

private:
    constexpr Color(Model model, double r, double g, double b, double a)
        : model_(model), red_(r), green_(g), blue_(b), alpha_(a)
    {
    }

    Model model_ = Model::Grey;
    double red_ = 0;
    double green_ = 0;
    double blue_ = 0;
    double alpha_ = 1;
};

}
