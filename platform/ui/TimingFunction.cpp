/*
 * Evaluates an easing curve, a cubic Bézier from (0, 0) to (1, 1): finds the parameter where x
 * equals the time, then returns y there.
 */
#include "platform/ui/TimingFunction.h"

#include <algorithm>
#include <cmath>

namespace ui {

static double bezier(double a, double b, double s)
{
    double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

double TimingFunction::valueAt(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0 || t == 1)
        return t;
    // x(s) is monotonic on [0, 1]: bisection finds s with x(s) = t.
    double lo = 0, hi = 1, s = t;
    // Sixty halvings narrow the interval to about the precision of a double.
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) / 2;
        if (bezier(x1_, x2_, s) < t)
            lo = s;
        else
            hi = s;
    }
    return bezier(y1_, y2_, (lo + hi) / 2);
}

}  // namespace ui
