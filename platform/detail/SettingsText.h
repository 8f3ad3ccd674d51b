// The text rules of the per-user settings files: key=value lines, numbers read from the start of
// a value and floats written in the short stream form, all independent of the process locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::platform::detail {

struct SettingsLine {
    std::string_view key;   // everything before the first '=', exactly
    std::string_view value; // everything after it
};

// The lines of `text` that hold a '=', in file order; a CR before the LF is dropped. The views
// point into `text`.
std::vector<SettingsLine> settingsLines(std::string_view text);

// The floating-point number at the start of `text` (leading blanks, a sign and an exponent
// allowed): 0 when the text does not begin with a number, std::nullopt when the number is not
// finite or beyond the range of a double ("nan", "inf", "1e999").
std::optional<double> leadingNumber(std::string_view text);

// The decimal integer at the start of `text` (leading blanks and a sign allowed): 0 without
// digits, std::nullopt past the range of an int.
std::optional<int> leadingInteger(std::string_view text);

// `value` narrowed to an int after truncation toward zero, with anything below 1 counting as 0;
// std::nullopt when the whole part does not fit an int.
std::optional<int> wholePart(double value);

// `value` narrowed to a float; std::nullopt when it does not fit one.
std::optional<float> toFloat(double value);

// Six significant digits without trailing zeros, exponent form only for extreme values: what a
// default text stream writes, always with '.' as the decimal point.
std::string formatFloat(float value);

// Collects key=value lines, each ended by LF.
struct SettingsWriter {
    std::string text;

    void put(std::string_view key, std::string_view value) {
        text.append(key).append("=").append(value).append("\n");
    }
    void putFlag(std::string_view key, bool on) { put(key, on ? "1" : "0"); }
    void putInt(std::string_view key, long long value) { put(key, std::to_string(value)); }
    void putFloat(std::string_view key, float value) { put(key, formatFloat(value)); }
};

} // namespace quorlan::platform::detail
