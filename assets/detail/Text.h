// Small text helpers of the assets folder.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quorlan::assets::detail {

inline std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Fills an optional error text; failures without a caller who asks for the text drop it.
inline void setError(std::string* error, std::string text) {
    if (error) {
        *error = std::move(text);
    }
}

// One whole line on standard error (warnings) or output (information), written in one call so
// lines of several threads never interleave.
inline void printLine(std::FILE* stream, const std::string& line) {
    std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

} // namespace quorlan::assets::detail
