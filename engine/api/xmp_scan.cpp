/*
 * Turns the text at the start of a byte range into a float, an integer or a pair of integers.
 * White space and the sign are handled here, because std::from_chars skips no white space and
 * rejects a plus. For a float, the helpers first mark where the digits and the exponent end, and
 * convert then passes just that span to from_chars. The version scan runs the integer scan on both
 * sides of the point. No state is kept between calls, and the outputs are written only on success.
 */
#include "engine/api/xmp_scan.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_name_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

const char* skip_space(const char* p, const char* end)
{
    while (p < end && is_space(*p))
        ++p;
    return p;
}

// Case-insensitive match of a lower-case word at p.
bool at_word(const char* p, const char* end, const char* word)
{
    // The bound is tested before the byte is read, so a range that ends inside the word counts as
    // a mismatch.
    for (; *word; ++word, ++p)
        if (p >= end || to_lower(*p) != *word)
            return false;
    return true;
}

// Digits of a base, then optionally '.' and more digits; returns the end, counts the digits.
const char* scan_significand(const char* p, const char* end, bool hex, int* digits)
{
    auto digit = hex ? is_hex_digit : is_digit;
    *digits = 0;
    for (; p < end && digit(*p); ++p)
        ++*digits;
    // The point is consumed even with no digit on either side, so callers judge by the digit
    // count: "." gives 0, while "5." and ".5" give 1.
    if (p < end && *p == '.')
        for (++p; p < end && digit(*p); ++p)
            ++*digits;
    return p;
}

// An exponent marker, a sign and decimal digits; an incomplete exponent is not part of the number.
const char* scan_exponent(const char* p, const char* end, char marker, bool* negative)
{
    *negative = false;
    if (p >= end || to_lower(*p) != marker)
        return p;
    // Works on a copy so that p can still be returned when no digit follows: "2e+" ends after the
    // 2 and reads as 2.
    const char* q = p + 1;
    if (q < end && (*q == '+' || *q == '-')) {
        *negative = *q == '-';
        ++q;
    }
    if (q >= end || !is_digit(*q))
        return p;
    while (q < end && is_digit(*q))
        ++q;
    return q;
}

// The value of an already checked unsigned number. A number beyond single precision's range takes
// the value strtof gives it: infinity when it is large, zero when it is small.
float convert(const char* first, const char* last, std::chars_format format, bool negativeExponent)
{
    // from_chars leaves its output alone when the value is out of range, so wider types are tried
    // in turn. "1e39" fails as float, succeeds as double and becomes infinity in the cast; "1e-60"
    // becomes zero the same way.
    float single = 0;
    if (std::from_chars(first, last, single, format).ec == std::errc{})
        return single;
    double wide = 0;
    if (std::from_chars(first, last, wide, format).ec == std::errc{})
        return static_cast<float>(wide);
    long double widest = 0;
    if (std::from_chars(first, last, widest, format).ec == std::errc{})
        return static_cast<float>(widest);
    // Beyond even long double, only the sign of the exponent is left to tell a huge number from a
    // tiny one.
    return negativeExponent ? 0.0f : std::numeric_limits<float>::infinity();
}

}  // namespace

bool xmp_scan_float(const char* first, const char* end, float* value)
{
    const char* p = skip_space(first, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    float magnitude = 0;
    if (at_word(p, end, "nan")) {
        p += 3;
        if (p < end && *p == '(') {
            for (++p; p < end && is_name_char(*p); ++p) {}
        }
        magnitude = std::numeric_limits<float>::quiet_NaN();
    } else if (at_word(p, end, "inf")) {
        // scanf cannot take back a half-read "infinity", so "infin" is no number at all.
        if (p + 3 < end && to_lower(p[3]) == 'i' && !at_word(p + 3, end, "inity"))
            return false;
        magnitude = std::numeric_limits<float>::infinity();
    } else if (p + 1 < end && p[0] == '0' && to_lower(p[1]) == 'x') {
        const char* digitsStart = p + 2;
        int digits = 0;
        const char* q = scan_significand(digitsStart, end, true, &digits);
        if (q == digitsStart)
            return false;  // "0x" followed by neither digits nor a point
        if (digits == 0) {
            magnitude = 0;  // "0x." reads as zero
        } else {
            // The hexadecimal exponent is marked by 'p', since 'e' is itself a digit there. The
            // span starts after "0x", a prefix from_chars does not accept: "0x1.8p3" is passed as
            // "1.8p3" and gives 12.
            bool negativeExponent = false;
            const char* last = scan_exponent(q, end, 'p', &negativeExponent);
            magnitude = convert(digitsStart, last, std::chars_format::hex, negativeExponent);
        }
    } else {
        int digits = 0;
        const char* q = scan_significand(p, end, false, &digits);
        if (digits == 0)
            return false;
        bool negativeExponent = false;
        const char* last = scan_exponent(q, end, 'e', &negativeExponent);
        magnitude = convert(p, last, std::chars_format::general, negativeExponent);
    }
    *value = negative ? -magnitude : magnitude;
    return true;
}

bool xmp_scan_int(const char* first, const char* end, int32_t* value)
{
    const char* p = skip_space(first, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p >= end || !is_digit(*p))
        return false;
    // The limit is 2^31, the magnitude of the lowest int32_t. Accumulation stops once it is
    // passed, so the int64_t cannot overflow however many digits follow.
    constexpr int64_t limit = int64_t{1} << 31;
    int64_t magnitude = 0;
    for (; p < end && is_digit(*p); ++p)
        if (magnitude <= limit)
            magnitude = magnitude * 10 + (*p - '0');
    // The negative side reaches one further: "-2147483648" is kept exactly, while "2147483648" is
    // clamped to 2147483647.
    if (negative)
        *value = static_cast<int32_t>(magnitude >= limit ? -limit : -magnitude);
    else
        *value = static_cast<int32_t>(magnitude >= limit ? limit - 1 : magnitude);
    return true;
}

bool xmp_scan_version(const char* first, const char* end, int32_t* major, int32_t* minor)
{
    const char* p = skip_space(first, end);
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    const char* digits = p;
    while (p < end && is_digit(*p))
        ++p;
    int32_t a = 0;
    int32_t b = 0;
    // The first scan is bounded by the point and starts again at first, so it sees the sign. The
    // second may itself skip white space and a sign.
    if (p == digits || p >= end || *p != '.' || !xmp_scan_int(first, p, &a) || !xmp_scan_int(p + 1, end, &b))
        return false;
    *major = a;
    *minor = b;
    return true;
}
