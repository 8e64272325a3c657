#pragma once

#include <memory>
#include <string>

namespace gfx {

// The one colour space everything here is drawn in: sRGB, three components.
class ColorSpace {
public:
    static const std::shared_ptr<const ColorSpace>& srgb();

    const std::string& name() const { return m_name; }
    int component_count() const { return 3; }

    explicit ColorSpace(std::string name) : m_name(std::move(name)) {}

private:
    std::string m_name;
};

}
