// Member reads for the input files whose rule is all or nothing: a member of another JSON type
// than the one it takes throws, and the reader of the whole text catches it once and rejects
// the text. A missing member gives the fallback.
#pragma once

#include "core/Json.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorlan::platform::detail {

struct JsonTypeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string readText(const core::json::Json& object, std::string_view key,
                     std::string_view fallback);
bool readFlag(const core::json::Json& object, std::string_view key, bool fallback);
// Any JSON number.
double readNumber(const core::json::Json& object, std::string_view key, double fallback);
// Any JSON number; a fraction is truncated toward zero and values beyond 32 bits are clamped.
std::int32_t readInteger(const core::json::Json& object, std::string_view key,
                         std::int32_t fallback);

} // namespace quorlan::platform::detail
