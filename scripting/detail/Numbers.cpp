#include "scripting/detail/Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <system_error>

namespace quorlan::scripting::detail {

namespace {

constexpr double kTwoPow63 = 9223372036854775808.0;
constexpr double kTwoPow64 = 18446744073709551616.0;

// The "C" locale for the one parse that needs the C library.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

} // namespace

void appendNumberText(double x, std::string& out) {
    if (std::isfinite(x) && std::fabs(x) < 1e15 && x == std::trunc(x)) {
        out += std::to_string(static_cast<std::int64_t>(x)); // -0.0 gives "0"
        return;
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), x, std::chars_format::general, 14);
    out.append(buffer, result.ptr);
}

std::optional<double> parseLeadingNumber(std::string_view text) {
    double value = 0;
    const char* begin = text.data();
    const auto [end, ec] = std::from_chars(begin, begin + text.size(), value);
    if (ec == std::errc()) {
        return value;
    }
    if (ec != std::errc::result_out_of_range) {
        return std::nullopt;
    }
    // from_chars leaves the value untouched here; strtod gives the rounded infinity or zero of
    // the same digits.
    const std::string digits(begin, end);
    const locale_t c = cLocale();
    return c ? strtod_l(digits.c_str(), nullptr, c) : std::strtod(digits.c_str(), nullptr);
}

std::optional<std::int64_t> roundToInt64(double x) {
    if (!std::isfinite(x)) {
        return std::nullopt;
    }
    const double r = std::round(x);
    if (r < -kTwoPow63 || r >= kTwoPow63) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(r);
}

std::optional<std::uint64_t> wholeBits(double x) {
    if (!std::isfinite(x)) {
        return std::nullopt;
    }
    const double t = std::trunc(x);
    if (t < -kTwoPow63 || t >= kTwoPow64) {
        return std::nullopt;
    }
    if (t < 0) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(t));
    }
    return static_cast<std::uint64_t>(t);
}

float toFloat(double x) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (x > kMax) {
        return std::numeric_limits<float>::infinity();
    }
    if (x < -kMax) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(x); // NaN stays NaN
}

} // namespace quorlan::scripting::detail
