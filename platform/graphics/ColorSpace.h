#pragma once

#include <memory>
#include <string>

namespace gfx {

// The one colour space everything here is drawn in: sRGB, three components.
class ColorSpace {
public:
    static const std::shared_ptr<const ColorSpace>& srgb();

    const std::string& name() const { return name_; }
    int componentCount() const { return 3; }

    explicit ColorSpace(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

}
