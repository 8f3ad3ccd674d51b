#include "platform/detail/TypedJsonReads.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorlan::platform::detail {
namespace {

using core::json::Json;

// The member when present; throws when it is not of the wanted type.
const Json* typedMember(const Json& object, std::string_view key,
                        bool (Json::*isType)() const noexcept) {
    const Json* member = core::json::find(object, key);
    if (member != nullptr && !(member->*isType)()) {
        throw JsonTypeError(std::string(key));
    }
    return member;
}

} // namespace

std::string readText(const Json& object, std::string_view key, std::string_view fallback) {
    const Json* member = typedMember(object, key, &Json::is_string);
    return member ? member->get<std::string>() : std::string(fallback);
}

bool readFlag(const Json& object, std::string_view key, bool fallback) {
    const Json* member = typedMember(object, key, &Json::is_boolean);
    return member ? member->get<bool>() : fallback;
}

double readNumber(const Json& object, std::string_view key, double fallback) {
    const Json* member = typedMember(object, key, &Json::is_number);
    return member ? member->get<double>() : fallback;
}

std::int32_t readInteger(const Json& object, std::string_view key, std::int32_t fallback) {
    const Json* member = typedMember(object, key, &Json::is_number);
    if (member == nullptr) {
        return fallback;
    }
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    if (member->is_number_unsigned()) {
        return static_cast<std::int32_t>(
            std::min<std::uint64_t>(member->get<std::uint64_t>(), kMax));
    }
    if (member->is_number_integer()) {
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(member->get<std::int64_t>(), kMin, kMax));
    }
    const double truncated = std::trunc(member->get<double>());
    return static_cast<std::int32_t>(std::clamp<double>(truncated, kMin, kMax));
}

} // namespace quorlan::platform::detail
