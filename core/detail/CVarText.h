// Byte-wise text and number helpers shared by the console variables and their registry. ASCII
// only, so nothing here depends on the process's locale.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace quorlan::cvar::detail {

inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline std::string_view trimView(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

inline char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = lowerAscii(c);
    }
    return out;
}

inline bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// Byte order of the lower-cased texts (bytes unsigned); a prefix sorts first.
inline bool lessNoCase(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(lowerAscii(a[i]));
        auto cb = static_cast<unsigned char>(lowerAscii(b[i]));
        if (ca != cb) {
            return ca < cb;
        }
    }
    return a.size() < b.size();
}

// Rounds half away from zero. Converting a double outside the range of long long is undefined,
// so out-of-range values saturate and NaN gives 0.
inline long long roundToLongLong(double x) {
    if (std::isnan(x)) {
        return 0;
    }
    x = std::round(x);
    // 2^63 is exact as a double; every double below it (and at or above -2^63) converts.
    if (x >= 9223372036854775808.0) {
        return std::numeric_limits<long long>::max();
    }
    if (x < -9223372036854775808.0) {
        return std::numeric_limits<long long>::min();
    }
    return static_cast<long long>(x);
}

} // namespace quorlan::cvar::detail
