// Float-to-integer conversion defined for every value. Settings reach the engine unchecked, and a
// cast of a value beyond the integer type's range (or of NaN) is undefined, so each conversion of
// a computed value clamps first: values in range truncate toward zero exactly as a cast does,
// values beyond it give the nearest end, and NaN gives `ifNan`.
#pragma once

#include <concepts>
#include <limits>

template <std::integral T, std::floating_point F>
constexpr T engine_trunc(F value, T ifNan = 0)
{
    // The ends as F: the lowest is 0 or minus a power of two, exact in any F; the highest may round
    // up to the next power of two, which is then the first value out of range.
    constexpr F lowest = static_cast<F>(std::numeric_limits<T>::min());
    constexpr F highest = static_cast<F>(std::numeric_limits<T>::max());
    if (value != value)
        return ifNan;
    if (value <= lowest)
        return std::numeric_limits<T>::min();
    if (value >= highest)
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}
