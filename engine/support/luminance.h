// The luminance weights and the display gamma that both methods and the pixel utilities use. Each
// site keeps its own order of the three products, since float sums depend on it.
#pragma once

constexpr float kLumaRed = 0.2126f;
constexpr float kLumaGreen = 0.7152f;
constexpr float kLumaBlue = 0.0722f;

// The gamma of the display that 8-bit and 16-bit samples are encoded for.
constexpr double kDisplayGamma = 2.2;
