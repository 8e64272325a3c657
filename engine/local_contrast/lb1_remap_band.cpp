/*
 * Turns the tone settings into the fixed-point weights and the band threshold of the remapping.
 * The threshold scales with lb1_log_scale, so the log map must be built first.
 */
#include "engine/local_contrast/lb1_remap_band.h"

#include <algorithm>
#include <cmath>

#include "engine/local_contrast/lb1_constants.h"
#include "engine/local_contrast/lb1_log_luminance.h"
#include "engine/local_contrast/lb1_settings.h"

float lb1_compression_factor(const tone_settings& s)
{
    const double strength = s[lb1_slot::Strength];
    // The two lines meet at 0.55 for a strength of 50; the second falls faster and reaches 0 at
    // 100.
    const float f0 = static_cast<float>(strength < 50 ? 0.9 - 0.007 * strength : 1.1 - 0.011 * strength);
    const float f =
        static_cast<float>(static_cast<double>(f0) / (static_cast<double>(s[lb1_slot::LevelFactorWeight]) + 1.0));
    // The comparison also fails for a NaN, which therefore gives 0.
    return f > 0.0f ? std::min(f, 1.0f) : 0.0f;
}

int32_t lb1_band_threshold(const tone_settings& s)
{
    const double tone = s[lb1_slot::ToneCompression];
    const float span = static_cast<float>(0.92 - (tone <= 0 ? tone / 10 : tone / 20));
    const double threshold =
        static_cast<double>(lb1_log_scale) * span / (static_cast<double>(s[lb1_slot::LevelThresholdWeight]) + 1.0);
    // Beyond 2 * kLb1MapMax every value lies in the band anyway; the clamp only keeps the conversion defined.
    if (!(threshold == threshold))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(threshold), -2.0 * kLb1FixedOne, 2.0 * kLb1FixedOne));
}

lb1_remap_weights lb1_level_weights(const tone_settings& s)
{
    const float f = lb1_compression_factor(s);
    // Both products are truncated separately, so their sum can fall just short of kLb1FixedOne.
    return {static_cast<int32_t>(f * kLb1FixedOne), static_cast<int32_t>((1.0f - f) * kLb1FixedOne),
        lb1_band_threshold(s)};
}
