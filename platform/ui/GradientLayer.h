#pragma once
#include <vector>

#include "platform/ui/Layer.h"

namespace ui {

// Colours at locations (0 to 1) from the top of the layer to its bottom, or between any two
// points given in unit coordinates of the layer.
class GradientLayer : public Layer {
public:
    const std::vector<Color>& colors() const { return colors_; }
    void setColors(std::vector<Color> colors);
    // Empty: evenly spaced.
    const std::vector<double>& locations() const { return locations_; }
    void setLocations(std::vector<double> locations);
    Point startPoint() const { return start_; }
    void setStartPoint(Point p);
    Point endPoint() const { return end_; }
    void setEndPoint(Point p);

    void drawContents(cairo_t* cr) const override;

private:
    std::vector<Color> colors_;
    std::vector<double> locations_;
    Point start_{0.5, 0};
    Point end_{0.5, 1};
};

}  // namespace ui
