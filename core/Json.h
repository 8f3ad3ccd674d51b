// Non-throwing access to JSON documents for every reader in the engine. A file with a member of
// the wrong type, or a value out of range, falls back to the caller's default instead of
// throwing out of a frame; writing never throws on invalid UTF-8.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorlan::core::json {

using Json = nlohmann::json;

// Parses `text` without exceptions and without comments. A syntax error gives std::nullopt and,
// when `error` is given, the parser's message.
std::optional<Json> parse(std::string_view text, std::string* error = nullptr);

// Reads and parses a whole file (a UTF-8 signature is skipped). Missing file or bad syntax give
// std::nullopt and a message in `error`.
std::optional<Json> parseFile(const std::filesystem::path& path, std::string* error = nullptr);

// Serialises with invalid UTF-8 replaced by U+FFFD. indent < 0 gives the compact form.
std::string dump(const Json& value, int indent = -1);

// The member `key` of `object`, or null when `object` is not an object or has no such member.
const Json* find(const Json& object, std::string_view key);

// Typed reads of a member. A missing member, a member of another type, or a number that does not
// fit the target type gives `fallback`. Integers accept whole-valued floats ("3.0"); floats
// accept any finite number.
bool getBool(const Json& object, std::string_view key, bool fallback);
int getInt(const Json& object, std::string_view key, int fallback);
std::int64_t getInt64(const Json& object, std::string_view key, std::int64_t fallback);
std::uint32_t getUint32(const Json& object, std::string_view key, std::uint32_t fallback);
double getDouble(const Json& object, std::string_view key, double fallback);
float getFloat(const Json& object, std::string_view key, float fallback);
std::string getString(const Json& object, std::string_view key, std::string_view fallback = {});

// The member if it is an object (or array); null otherwise.
const Json* getObject(const Json& object, std::string_view key);
const Json* getArray(const Json& object, std::string_view key);

// Conversions of a single value with the same rules as the member reads.
std::optional<double> toDouble(const Json& value);
std::optional<std::int64_t> toInt64(const Json& value);

} // namespace quorlan::core::json
