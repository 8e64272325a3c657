#pragma once
#include <string>

namespace ui {

// A typeface at a point size. The system font is DejaVu Sans (or the desktop's sans font when
// DejaVu is missing).
class Font {
public:
    static Font systemFontOfSize(double size) { return Font(size, false); }
    static Font boldSystemFontOfSize(double size) { return Font(size, true); }

    double pointSize() const { return size_; }
    bool isBold() const { return bold_; }
    // "DejaVu Sans Bold 18px" and the like, for Pango.
    std::string pangoDescription() const;

    bool operator==(const Font&) const = default;

private:
    Font(double size, bool bold) : size_(size), bold_(bold) {}
    double size_;
    bool bold_;
};

}  // namespace ui
