// Which slot of tone_settings holds which setting of the local-contrast method (method 3). The
// preset reader fills the slots by these names, and every stage reads (and the run writes) them by
// these names.
#pragma once

namespace lb1_slot {
enum : int {
    Strength = 0,              // base compression factor
    ToneCompression = 1,       // sets the compression threshold
    LightingEffect = 2,        // strength of the coarse-level weighting through the two level weights
    WhiteClip = 3,             // percent of pixels clipped to white (stored as 10 * (v / 10)^3.0639...)
    BlackClip = 4,             // percent of pixels clipped to black (stored the same way)
    LevelThresholdWeight = 5,  // written by the run for each level: divides the threshold
    LevelFactorWeight = 7,     // written by the run for each level: divides the compression factor
    Midtone = 8,               // output gamma
    FastPath = 10,             // negative: off; above 50 also a coverage threshold in percent
    ColorTemperature = 12,     // white balance of the output; 0 for none
    Saturation = 13,           // saturation exponent
    IsPano360 = 15,            // integer part non-zero: left and right edges wrap
};
}  // namespace lb1_slot
