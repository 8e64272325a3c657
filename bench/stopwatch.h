// What the editor's timing programs share: the seconds one piece of work takes, and the median
// of several runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

inline double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
