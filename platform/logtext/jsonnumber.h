#pragma once

// A JSON number as a whole number, and as a log line shows it. Both JSON readers of the suite hand a number on as a
// double, and one beyond the range of 64 bits (a server may send 1e30) converted to an integer is undefined
// behaviour: the range is checked before any conversion.

#include <charconv>
#include <optional>
#include <string>
#include <system_error>

namespace tivora::platform::jsonnumber {

// The double as a 64-bit integer when it is a whole number that fits; nothing for a fraction, an infinity, NaN or
// a number at or beyond ±2^63.
inline std::optional<long long> wholeNumber(double number)
{
    // ±2^63 are exact doubles; every double below 2^63 and not below -2^63 converts without loss of range.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(number >= -kLimit && number < kLimit))
        return std::nullopt;
    const auto whole = static_cast<long long>(number);
    if (static_cast<double>(whole) != number)
        return std::nullopt;
    return whole;
}

// "42", "-5", "1.5", "1e+30": a whole number that fits 64 bits in full, any other number by its shortest form that
// reads back as the same double.
inline std::string text(double number)
{
    if (const std::optional<long long> whole = wholeNumber(number))
        return std::to_string(*whole);
    char buffer[64];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, number);
    return written.ec == std::errc() ? std::string(buffer, written.ptr) : std::string("?");
}

} // namespace tivora::platform::jsonnumber
