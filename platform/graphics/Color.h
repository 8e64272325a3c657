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

    Model model() const { return m_model; }
    double red() const { return m_red; }
    double green() const { return m_green; }
    double blue() const { return m_blue; }
    double alpha() const { return m_alpha; }
    Color with_alpha(double alpha) const { return {m_model, m_red, m_green, m_blue, alpha}; }

    // A component as a byte, rounded and clamped.
    static uint8_t to_byte(double component);

    bool operator==(const Color&) const = default;

private:
    constexpr Color(Model model, double r, double g, double b, double a)
        : m_model(model), m_red(r), m_green(g), m_blue(b), m_alpha(a)
    {
    }

    Model m_model = Model::Grey;
    double m_red = 0;
    double m_green = 0;
    double m_blue = 0;
    double m_alpha = 1;
};

}
