/*
 * Converts between an adjustment's value, its slider position, its presets and a swipe, using one
 * constant table. Rows are found by position, so the order of kRanges must follow the tool codes 0
 * to 4. The functions keep no state, and the maps of values belong to the caller.
 */
#include "editor/adjustment_table.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMaximum = 100;
constexpr double kTabletSwipeThreshold = 10;
constexpr double kPhoneSwipeThreshold = 3;

// Each default position points at the preset equal to the neutral value: Brightness has 0 at
// position 2, Strength has 100 at position 4. Change them together.
const AdjustmentRange kRanges[] = {
    {"Brightness", -100, 0, {-66, -33, 0, 33, 66}, 2, false},
    {"Contrast", 0, 0, {0, 25, 50, 75, 100}, 0, true},
    {"Saturation", -100, 0, {-100, -50, 0, 50, 100}, 2, false},
    {"Temperature", -100, 0, {-100, -50, 0, 50, 100}, 2, false},
    {"Strength", 0, 100, {0, 25, 50, 75, 100}, 4, true},
};

}  // namespace

bool isAdjustmentTool(int64_t index) { return index >= kBrightness && index <= kStrength; }

const AdjustmentRange& adjustmentRange(int64_t index)
{
    return kRanges[isAdjustmentTool(index) ? size_t(index) : size_t(kBrightness)];
}

double sliderPositionForValue(int64_t index, double value)
{
    // Values from -100 to 100 are squeezed into 0 to 100: a Brightness of -50 sits at 25, and a
    // Contrast of 25 also sits at 25.
    return adjustmentRange(index).direct ? value : (value + 100) / 2;
}

float valueForSliderPosition(int64_t index, double position)
{
    // The inverse of sliderPositionForValue: position 25 gives 2 * 25 - 100 = -50 for Brightness.
    return adjustmentRange(index).direct ? float(position) : float(2 * position - 100);
}

std::optional<int> presetPositionOf(int64_t index, float value)
{
    // 33.9 still matches the preset 33, and -33.9 matches -33. The presets are whole numbers, so
    // the exact comparison works.
    const float whole = std::trunc(value);
    const auto& presets = adjustmentRange(index).presets;
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i] == whole)
            return int(i);
    return std::nullopt;
}

float swipeValue(int64_t index, double fraction)
{
    const float low = adjustmentRange(index).minimum;
    // For Brightness a fraction of 0.75 gives -100 + 200 * 0.75 = 50, and 1.2 gives 140, which is
    // cut to 100. The next line does the same at the lower end.
    const float v = std::min(float(low + (kMaximum - low) * fraction), kMaximum);
    return std::max(v, low);
}

double swipeThreshold(bool tablet, int64_t index)
{
    const double threshold = tablet ? kTabletSwipeThreshold : kPhoneSwipeThreshold;
    // Contrast reacts at half the distance: 5 on a tablet and 1.5 on a phone.
    return index == kContrast ? threshold / 2 : threshold;
}

std::map<std::string, float> neutralAdjustments()
{
    std::map<std::string, float> values;
    for (const auto& range : kRanges)
        values[range.key] = range.neutral;
    return values;
}

bool adjustmentsDifferFromNeutral(const std::map<std::string, float>& values)
{
    for (const auto& range : kRanges) {
        auto it = values.find(range.key);
        // A missing key counts as neutral, and keys outside the table are not looked at.
        if (it != values.end() && it->second != range.neutral)
            return true;
    }
    return false;
}
