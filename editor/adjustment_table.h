// The five adjustments as numbers: their ranges, neutral values, preset values, the slider's
// mapping and the swipe's, with no screen in it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

// Index codes of the tools; 0 to 4 are the adjustments in this order.
enum AdjustmentTool : int64_t {
    kNoTool = -1,
    kBrightness = 0,
    kContrast = 1,
    kSaturation = 2,
    kTemperature = 3,
    kStrength = 4,
    kCropTool = 10,
    kRotateTool = 11,
};

struct AdjustmentRange {
    const char* key;
    float minimum;  // the maximum is 100 for every adjustment
    float neutral;
    std::array<float, 5> presets;
    int defaultPosition;
    // Whether the slider's position is the value itself (0 to 100) rather than (v + 100) / 2.
    bool direct;
};

// The range of an adjustment index; any other index is Brightness's.
const AdjustmentRange& adjustmentRange(int64_t index);
bool isAdjustmentTool(int64_t index);

double sliderPositionForValue(int64_t index, double value);
float valueForSliderPosition(int64_t index, double position);
// The preset position whose value equals v truncated toward zero, if any.
std::optional<int> presetPositionOf(int64_t index, float value);

// The value a swipe sets from the finger's place across the slider's width (0 to 1, or beyond).
float swipeValue(int64_t index, double fraction);
// How far a swipe must move sideways, in points, before a step counts.
double swipeThreshold(bool tablet, int64_t index);

// The five values, all neutral.
std::map<std::string, float> neutralAdjustments();
// Whether any value differs from its neutral one.
bool adjustmentsDifferFromNeutral(const std::map<std::string, float>& values);
