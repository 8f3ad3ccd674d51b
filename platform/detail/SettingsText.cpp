#include "platform/detail/SettingsText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <type_traits>

namespace quorlan::platform::detail {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number at the start of `text` after leading blanks and one '+' (from_chars takes '-'
// only): 0 without one, std::nullopt when it does not fit T or is not finite.
template <class T> std::optional<T> leadingValue(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isBlank(text[start])) {
        ++start;
    }
    const bool plus = start < text.size() && text[start] == '+';
    const std::string_view rest = text.substr(plus ? start + 1 : start);
    if (rest.empty() || (plus && rest.front() == '-')) {
        return T{};
    }
    T value{};
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (end == rest.data()) {
        return T{};
    }
    if (error != std::errc()) {
        return std::nullopt;
    }
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
    }
    return value;
}

} // namespace

std::vector<SettingsLine> settingsLines(std::string_view text) {
    std::vector<SettingsLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            lines.push_back({line.substr(0, equals), line.substr(equals + 1)});
        }
        start = end + 1;
    }
    return lines;
}

std::optional<double> leadingNumber(std::string_view text) {
    return leadingValue<double>(text);
}

std::optional<int> leadingInteger(std::string_view text) {
    return leadingValue<int>(text);
}

std::optional<int> wholePart(double value) {
    if (!(value >= 1.0)) {
        return std::isfinite(value) ? std::optional<int>(0) : std::nullopt;
    }
    const double whole = std::trunc(value);
    if (whole > static_cast<double>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return static_cast<int>(whole);
}

std::optional<float> toFloat(double value) {
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
        return std::nullopt;
    }
    return static_cast<float>(value);
}

std::string formatFloat(float value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

} // namespace quorlan::platform::detail
