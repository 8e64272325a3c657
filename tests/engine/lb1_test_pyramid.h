// A whole local-contrast pyramid of a log map, reduced level by level on one thread, and the
// detail of one of its levels: the fixture of the remapping tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/local_contrast/lb1_pyramid.h"

struct pyramid {
    int width, height, n;
    std::vector<int> widths, heights;
    std::vector<int64_t> offsets;
    std::vector<int16_t> values;
};

inline pyramid build_pyramid(const std::vector<int16_t>& map, int width, int height)
{
    pyramid p{width, height, static_cast<int>(std::log2(std::min(width, height))), {}, {}, {}, {}};
    p.values.assign(lb1_pyramid_values(width, height), 0);
    std::copy(map.begin(), map.end(), p.values.begin());
    int64_t offset = 0;
    for (int k = 0; k <= p.n + 1; ++k) {
        p.widths.push_back(width), p.heights.push_back(height), p.offsets.push_back(offset);
        offset += static_cast<int64_t>(width) * height;
        width = width / 2 + width % 2, height = height / 2 + height % 2;
    }
    for (int k = 0; k <= p.n; ++k)
        lb1_reduce(p.widths[k], p.heights[k], p.widths[k + 1], p.heights[k + 1], 0, static_cast<int32_t>(p.offsets[k]),
            static_cast<int32_t>(p.offsets[k + 1]), 1, p.values.data());
    return p;
}

inline std::vector<int16_t> detail_of(const pyramid& p, int k)
{
    std::vector<int16_t> detail(static_cast<size_t>(p.widths[k]) * p.heights[k]);
    lb1_detail(p.widths[k], p.heights[k], p.widths[k + 1], p.heights[k + 1], 0, 0, 0,
        p.values.data() + p.offsets[k + 1], p.values.data() + p.offsets[k], detail.data());
    return detail;
}
