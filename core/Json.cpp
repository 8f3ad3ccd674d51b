#include "core/Json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace quorlan::core::json {

std::optional<Json> parse(std::string_view text, std::string* error) {
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                             /*ignore_comments=*/false);
    if (value.is_discarded()) {
        if (error) {
            // The non-throwing parse drops the message; parse again to get it for the report.
            try {
                [[maybe_unused]] Json unused = Json::parse(text.begin(), text.end());
            } catch (const Json::exception& e) {
                *error = e.what();
            }
        }
        return std::nullopt;
    }
    return value;
}

std::optional<Json> parseFile(const std::filesystem::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) {
            *error = "no se pudo abrir " + path.string();
        }
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), error); // the parser skips a UTF-8 signature itself
}

std::string dump(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

const Json* find(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<double> toDouble(const Json& value) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    double d = value.get<double>();
    if (!std::isfinite(d)) {
        return std::nullopt;
    }
    return d;
}

std::optional<std::int64_t> toInt64(const Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(u);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        // 2^63 is exactly representable; anything at or above it does not fit.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 ||
            d >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

bool getBool(const Json& object, std::string_view key, bool fallback) {
    const Json* v = find(object, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::int64_t getInt64(const Json& object, std::string_view key, std::int64_t fallback) {
    const Json* v = find(object, key);
    if (!v) {
        return fallback;
    }
    return toInt64(*v).value_or(fallback);
}

int getInt(const Json& object, std::string_view key, int fallback) {
    const Json* v = find(object, key);
    if (!v) {
        return fallback;
    }
    std::optional<std::int64_t> i = toInt64(*v);
    if (!i || *i < std::numeric_limits<int>::min() || *i > std::numeric_limits<int>::max()) {
        return fallback;
    }
    return static_cast<int>(*i);
}

std::uint32_t getUint32(const Json& object, std::string_view key, std::uint32_t fallback) {
    const Json* v = find(object, key);
    if (!v) {
        return fallback;
    }
    std::optional<std::int64_t> i = toInt64(*v);
    if (!i || *i < 0 || *i > std::numeric_limits<std::uint32_t>::max()) {
        return fallback;
    }
    return static_cast<std::uint32_t>(*i);
}

double getDouble(const Json& object, std::string_view key, double fallback) {
    const Json* v = find(object, key);
    if (!v) {
        return fallback;
    }
    return toDouble(*v).value_or(fallback);
}

float getFloat(const Json& object, std::string_view key, float fallback) {
    const Json* v = find(object, key);
    if (!v) {
        return fallback;
    }
    std::optional<double> d = toDouble(*v);
    if (!d || std::fabs(*d) > std::numeric_limits<float>::max()) {
        return fallback;
    }
    return static_cast<float>(*d);
}

std::string getString(const Json& object, std::string_view key, std::string_view fallback) {
    const Json* v = find(object, key);
    return v && v->is_string() ? v->get<std::string>() : std::string(fallback);
}

const Json* getObject(const Json& object, std::string_view key) {
    const Json* v = find(object, key);
    return v && v->is_object() ? v : nullptr;
}

const Json* getArray(const Json& object, std::string_view key) {
    const Json* v = find(object, key);
    return v && v->is_array() ? v : nullptr;
}

} // namespace quorlan::core::json
