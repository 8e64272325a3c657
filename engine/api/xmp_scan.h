// Number scanning for the preset reader: what sscanf's "%f", "%d" and "%d.%d" accept at the start
// of a byte range, without the process locale (the decimal point is always '.') and without ever
// reading at or past `end`.
#pragma once

#include <cstdint>

// "%f": leading white space, a sign, then a decimal or hexadecimal number, "inf", "infinity" or
// "nan" with an optional "(chars)". Out-of-range numbers become infinity or zero, as strtof gives.
bool xmp_scan_float(const char* first, const char* end, float* value);

// "%d": leading white space, a sign, decimal digits. Values beyond 32 bits are clamped.
bool xmp_scan_int(const char* first, const char* end, int32_t* value);

// "%d.%d": true only when both numbers are read (the '.' must follow the first number directly).
bool xmp_scan_version(const char* first, const char* end, int32_t* major, int32_t* minor);
