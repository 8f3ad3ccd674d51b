// Number conversions of the value bridge, shared by the value, the argument accessors and the
// JSON forms. Every narrowing is checked: a non-finite or out-of-range number gets no result
// instead of undefined behaviour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorlan::scripting::detail {

// Whole numbers below 1e15 as integer digits ("3", "-7"), every other number as "%.14g" would
// write it, whatever the process locale.
void appendNumberText(double x, std::string& out);

// The longest decimal number at the start of `text`: optional minus, digits with an optional
// point, optional exponent, or a spelling of infinity or not-a-number. No leading blank, no plus
// sign. A number too large for a double reads as an infinity of its sign, one too small as zero
// (or the nearest subnormal). Nothing when no number starts there.
std::optional<double> parseLeadingNumber(std::string_view text);

// Rounded to the nearest integer, halves away from zero; nothing when the result does not fit.
std::optional<std::int64_t> roundToInt64(double x);

// The whole part as 64 bits (two's complement for negatives), for ids that travel as JSON
// numbers; nothing when it is not finite or lies outside [-2^63, 2^64).
std::optional<std::uint64_t> wholeBits(double x);

// Beyond the float range gives an infinity of the same sign.
float toFloat(double x);

} // namespace quorlan::scripting::detail
