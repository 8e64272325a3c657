/*
 * Rebuilds the detail of one pyramid level, coefficient by coefficient, from the full-resolution
 * pixels around each. Factor and threshold are worked out once, so the two level-weight slots must
 * already hold this level's weights. The detail plane must arrive filled, because a coefficient
 * whose window lies wholly inside the band keeps its value.
 */
#include "lb1_remap_reference.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/local_contrast/lb1_pyramid.h"
#include "engine/local_contrast/lb1_settings.h"

void reference_remap_level(int32_t fullWidth, int32_t fullHeight, int32_t levelWidth, int32_t levelHeight,
    int32_t level, const tone_settings& s, float logScale, int32_t threadCount, const int16_t* fullMap,
    const int16_t* gaussian, int16_t* detail)
{
    // Compression factor and fixed-point weights.
    const double strength = s[lb1_slot::Strength];
    // The two slopes meet at Strength 50, where both give 0.55; the second reaches 0 at 100.
    const float f0 = static_cast<float>(strength < 50 ? 0.9 - 0.007 * strength : 1.1 - 0.011 * strength);
    float f = static_cast<float>(f0 / (static_cast<double>(s[lb1_slot::LevelFactorWeight]) + 1.0));
    f = std::min(std::max(f, 0.0f), 1.0f);
    // Both weights truncate, so they can sum to 32767: f = 0.55 gives 18022 and 14745.
    const int32_t a = static_cast<int32_t>(f * 32768);
    const int32_t b = static_cast<int32_t>((1.0f - f) * 32768);
    // Threshold.
    const float toneCompression = s[lb1_slot::ToneCompression];
    // Negative settings widen the band twice as fast as positive ones narrow it: -5 gives a span
    // of 1.42, 5 gives 0.67.
    const double tc = toneCompression <= 0 ? toneCompression / 10.0 : toneCompression / 20.0;
    const float span = static_cast<float>(0.92 - tc);
    const int32_t T =
        static_cast<int32_t>(logScale * static_cast<double>(span) / (s[lb1_slot::LevelThresholdWeight] + 1.0));

    // Full-map pixels per side of one coefficient at level + 1. At level 0, r = 5 spans rows 2 to
    // 7.
    const int32_t B = 2 << level;
    std::vector<int16_t> window(static_cast<size_t>(fullWidth) * fullHeight * 2 + 16);
    for (int32_t r = 0; r < levelHeight; ++r) {
        for (int32_t c = 0; c < levelWidth; ++c) {
            const int32_t g = gaussian[r * levelWidth + c];
            const int32_t top = std::max(B * (r / 2 - 1), 0);
            const int32_t bottom = std::min(B * (r / 2 + r % 2 + 1), fullHeight) - 1;
            const int32_t left = std::max(B * (c / 2 - 1), 0);
            const int32_t right = std::min(B * (c / 2 + c % 2 + 1), fullWidth) - 1;
            if (bottom < top || right < left)
                continue;
            const int32_t ww = right - left + 1, wh = bottom - top + 1;
            int remapped = 0;
            int16_t* out = window.data();
            for (int32_t y = top; y <= bottom; ++y)
                for (int32_t x = left; x <= right; ++x) {
                    int32_t v = fullMap[y * fullWidth + x];
                    if (v > g + T || v < g - T) {
                        // Blends with the nearer band edge: g = 0, T = 5439, v = 10000 and f =
                        // 0.55 give 7947.
                        const int32_t bound = v > g + T ? g + T : g - T;
                        // 64-bit products: with a band far outside the map they exceed 32 bits.
                        const int64_t m = (int64_t{a} * v + int64_t{b} * bound) >> 15;
                        v = static_cast<int32_t>(std::clamp<int64_t>(m, -32767, 32767));
                        ++remapped;
                    }
                    *out++ = static_cast<int16_t>(v);
                }
            if (remapped == 0)
                continue;
            // The window as an image of its own: reduce it level + 1 times.
            std::vector<int32_t> widths{ww}, heights{wh}, offsets{0};
            // One reduction beyond the coefficient's own level, since the detail needs the next
            // coarser image too.
            for (int32_t j = 0; j <= level; ++j) {
                const int32_t w = widths.back(), h = heights.back();
                const int32_t cw = w / 2 + w % 2, ch = h / 2 + h % 2;
                lb1_reduce(w, h, cw, ch, 0, offsets.back(), offsets.back() + w * h, threadCount, window.data());
                offsets.push_back(offsets.back() + w * h);
                widths.push_back(cw);
                heights.push_back(ch);
            }
            // The division is exact because top is a multiple of B: level 1, r = 5 has top 4,
            // hence row 3.
            const int32_t row = (r * (1 << level) - top) >> level;
            const int32_t col = (c * (1 << level) - left) >> level;
            int16_t value = 0;
            lb1_detail(widths[level], heights[level], widths[level + 1], heights[level + 1], 0, 1,
                static_cast<int64_t>(row) * widths[level] + col, window.data() + offsets[level + 1],
                window.data() + offsets[level], &value);
            detail[r * levelWidth + c] = value;
        }
    }
}
