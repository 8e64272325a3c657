// Which slot of tone_settings holds which setting of the gradient-domain method (method 1). The
// preset reader fills the slots by these names and every stage reads them by these names.
#pragma once

namespace tm_slot {
enum : int {
    Luminosity = 0,             // attenuation exponent of the gradient magnitudes
    Strength = 1,               // weight of the adaptive logarithmic mapping
    ColorSaturation = 2,        // saturation exponent, exponent of the logarithmic mapping, HSL change
    WhiteClip = 3,              // percent of pixels clipped to white
    BlackClip = 4,              // percent of pixels clipped to black
    Smoothing = 5,              // word form, 0 (Very High) to 4 (Very Low): shifts the multigrid level count
    Microcontrast = 6,          // scale of the attenuation threshold
    Microsmoothing = 7,         // offset added to gradient magnitudes before attenuation
    Gamma = 8,                  // stored as 50 * (1 - log2 gamma)
    HighlightsSmoothing = 9,    // smoothing where the tone map darkened
    ShadowsSmoothing = 10,      // smoothing where the tone map brightened
    ShadowsClipping = 11,       // shadow ramp
    ColorTemperature = 12,      // white point along the daylight locus; 0 for none
    SaturationHighlights = 13,  // extra saturation above the key
    SaturationShadows = 14,     // extra saturation below the key
    IsPano360 = 15,             // integer part non-zero: left and right edges wrap
    SmoothingMode = 16,         // 0: fixed-depth stage and multigrid; 1: variable depth and conjugate gradients
    SmoothingSlider = 17,       // slider form of Smoothing: the conjugate-gradient iteration cap
    SolverTolerance = 18,       // no preset key: tolerance index; above 0 it also narrows the coarse-level window
};
}  // namespace tm_slot
