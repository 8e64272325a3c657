#pragma once

namespace ui {

// A cubic Bézier timing curve from (0, 0) to (1, 1) through two control points.
class TimingFunction {
public:
    static TimingFunction linear() { return {0, 0, 1, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }

    // Progress (0 to 1) at the fraction t (0 to 1) of the duration.
    double valueAt(double t) const;

private:
    TimingFunction(double x1, double y1, double x2, double y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}
    double x1_, y1_, x2_, y2_;
};

}  // namespace ui
