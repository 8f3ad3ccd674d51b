#include "ecs/PropertyJson.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>

namespace quorlan::ecs::detail {

namespace {

using Json = core::json::Json;

constexpr double kInt32Max = 2147483647.0;
constexpr double kInt32Min = -2147483648.0;
// 2^63: the first double past the signed 64-bit range.
constexpr double kInt64Bound = 9223372036854775808.0;

// A real written as the 64-bit number of exactly its value; non-finite values have no JSON form.
Json realValue(float value) {
    return std::isfinite(value) ? Json(static_cast<double>(value)) : Json(nullptr);
}

// Any number, saturated to the float range (infinities and not-a-number pass unchanged).
bool readReal(const Json& json, float& out) {
    if (!json.is_number()) {
        return false;
    }
    double value = json.get<double>();
    if (std::isfinite(value)) {
        constexpr double kMax = std::numeric_limits<float>::max();
        value = value > kMax ? kMax : (value < -kMax ? -kMax : value);
    }
    out = static_cast<float>(value);
    return true;
}

// Any number, the fraction dropped toward zero, saturated to 32 bits.
bool readInt(const Json& json, std::int32_t& out) {
    if (json.is_number_unsigned()) {
        auto value = json.get<std::uint64_t>();
        out = value > static_cast<std::uint64_t>(kInt32Max) ? static_cast<std::int32_t>(kInt32Max)
                                                            : static_cast<std::int32_t>(value);
        return true;
    }
    if (json.is_number_integer()) {
        auto value = json.get<std::int64_t>();
        out = value > static_cast<std::int64_t>(kInt32Max)
                  ? static_cast<std::int32_t>(kInt32Max)
                  : (value < static_cast<std::int64_t>(kInt32Min)
                         ? static_cast<std::int32_t>(kInt32Min)
                         : static_cast<std::int32_t>(value));
        return true;
    }
    if (json.is_number_float()) {
        double value = json.get<double>();
        if (std::isnan(value)) {
            return false;
        }
        value = std::trunc(value);
        out = value >= kInt32Max   ? static_cast<std::int32_t>(kInt32Max)
              : value <= kInt32Min ? static_cast<std::int32_t>(kInt32Min)
                                   : static_cast<std::int32_t>(value);
        return true;
    }
    return false;
}

// Any number, the fraction dropped toward zero; the low 32 bits of its two's complement.
bool readBits(const Json& json, std::uint32_t& out) {
    if (json.is_number_unsigned()) {
        out = static_cast<std::uint32_t>(json.get<std::uint64_t>());
        return true;
    }
    if (json.is_number_integer()) {
        out = static_cast<std::uint32_t>(static_cast<std::uint64_t>(json.get<std::int64_t>()));
        return true;
    }
    if (json.is_number_float()) {
        double value = json.get<double>();
        if (std::isnan(value)) {
            return false;
        }
        value = std::trunc(value);
        std::int64_t whole = value >= kInt64Bound   ? std::numeric_limits<std::int64_t>::max()
                             : value < -kInt64Bound ? std::numeric_limits<std::int64_t>::min()
                                                    : static_cast<std::int64_t>(value);
        out = static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole));
        return true;
    }
    return false;
}

// The first `n` elements of an array of at least `n` numbers.
bool readReals(const Json& json, float* out, std::size_t n) {
    if (!json.is_array() || json.size() < n) {
        return false;
    }
    float values[3];
    for (std::size_t i = 0; i < n; ++i) {
        if (!readReal(json[i], values[i])) {
            return false;
        }
    }
    std::memcpy(out, values, n * sizeof(float));
    return true;
}

const Json& nullValue() {
    static const Json kNull;
    return kNull;
}

} // namespace

// ---- JsonWriter ----

bool JsonWriter::visitVec2(const PropertyDesc& desc, core::Vec2& value, float) {
    current()[desc.key] = Json::array({realValue(value.x), realValue(value.y)});
    return false;
}

bool JsonWriter::visitVec3(const PropertyDesc& desc, core::Vec3& value, std::int32_t) {
    current()[desc.key] = Json::array({realValue(value.x), realValue(value.y), realValue(value.z)});
    return false;
}

bool JsonWriter::visitString(const PropertyDesc& desc, std::string& value) {
    current()[desc.key] = value;
    return false;
}

bool JsonWriter::visitBool(const PropertyDesc& desc, bool& value) {
    current()[desc.key] = value;
    return false;
}

bool JsonWriter::visitInt(const PropertyDesc& desc, std::int32_t& value, std::int32_t,
                          std::int32_t) {
    current()[desc.key] = static_cast<std::int64_t>(value);
    return false;
}

bool JsonWriter::visitFloat(const PropertyDesc& desc, float& value, const FloatHint&) {
    current()[desc.key] = realValue(value);
    return false;
}

bool JsonWriter::visitEnum(const PropertyDesc& desc, std::int32_t& value, EnumOptions options) {
    bool named =
        options.names != nullptr && value >= 0 && static_cast<std::uint64_t>(value) < options.count;
    if (named) {
        current()[desc.key] = options.names[value];
    } else {
        current()[desc.key] = static_cast<std::int64_t>(value);
    }
    return false;
}

bool JsonWriter::visitAsset(const PropertyDesc& desc, AssetRef& value, std::int32_t) {
    current()[desc.key] = value.uuid.isNull() ? Json(nullptr) : Json(value.uuid.toString());
    return false;
}

bool JsonWriter::beginArray(const PropertyDesc& desc, std::uint64_t& count) {
    Json& array = current()[desc.key];
    array = Json::array();
    for (std::uint64_t i = 0; i < count; ++i) {
        array.push_back(Json::object());
    }
    arrays_.push_back(&array);
    return true;
}

bool JsonWriter::beginElement(std::uint64_t index) {
    // Describe functions visit exactly the elements they announced.
    objects_.push_back(&(*arrays_.back())[static_cast<std::size_t>(index)]);
    return true;
}

void JsonWriter::endElement() {
    objects_.pop_back();
}

std::int32_t JsonWriter::endArray() {
    arrays_.pop_back();
    return -1;
}

// ---- JsonReader ----

const Json* JsonReader::member(const PropertyDesc& desc) const {
    return core::json::find(*objects_.back(), desc.key);
}

bool JsonReader::visitVec2(const PropertyDesc& desc, core::Vec2& value, float) {
    const Json* json = member(desc);
    return json != nullptr && readReals(*json, &value.x, 2);
}

bool JsonReader::visitVec3(const PropertyDesc& desc, core::Vec3& value, std::int32_t) {
    const Json* json = member(desc);
    return json != nullptr && readReals(*json, &value.x, 3);
}

bool JsonReader::visitString(const PropertyDesc& desc, std::string& value) {
    const Json* json = member(desc);
    if (json == nullptr || !json->is_string()) {
        return false;
    }
    value = json->get_ref<const std::string&>();
    return true;
}

bool JsonReader::visitBool(const PropertyDesc& desc, bool& value) {
    const Json* json = member(desc);
    if (json == nullptr || !json->is_boolean()) {
        return false;
    }
    value = json->get<bool>();
    return true;
}

bool JsonReader::visitInt(const PropertyDesc& desc, std::int32_t& value, std::int32_t,
                          std::int32_t) {
    const Json* json = member(desc);
    return json != nullptr && readInt(*json, value);
}

bool JsonReader::visitFloat(const PropertyDesc& desc, float& value, const FloatHint&) {
    const Json* json = member(desc);
    return json != nullptr && readReal(*json, value);
}

bool JsonReader::visitEnum(const PropertyDesc& desc, std::int32_t& value, EnumOptions options) {
    const Json* json = member(desc);
    if (json == nullptr) {
        return false;
    }
    if (json->is_string()) {
        const std::string& name = json->get_ref<const std::string&>();
        for (std::uint64_t i = 0; options.names != nullptr && i < options.count; ++i) {
            if (name == options.names[i]) {
                value = static_cast<std::int32_t>(i);
                return true;
            }
        }
        return false;
    }
    // A number names the option by index, unchecked; a real is no index.
    return json->is_number_integer() && readInt(*json, value);
}

bool JsonReader::visitAsset(const PropertyDesc& desc, AssetRef& value, std::int32_t kind) {
    const Json* json = member(desc);
    if (json == nullptr) {
        return false;
    }
    value.kind = kind;
    value.uuid = json->is_string() ? Uuid::fromString(json->get_ref<const std::string&>()) : Uuid{};
    return true;
}

bool JsonReader::visitLayerMask(const PropertyDesc& desc, std::uint32_t& mask) {
    const Json* json = member(desc);
    return json != nullptr && readBits(*json, mask);
}

bool JsonReader::beginArray(const PropertyDesc& desc, std::uint64_t& count) {
    const Json* json = member(desc);
    if (json == nullptr || !json->is_array()) {
        return false;
    }
    count = json->size();
    arrays_.push_back(json);
    return true;
}

bool JsonReader::beginElement(std::uint64_t index) {
    const Json& array = *arrays_.back();
    // An element past the array, or one that is not an object, reads no field.
    objects_.push_back(index < array.size() ? &array[static_cast<std::size_t>(index)]
                                            : &nullValue());
    return true;
}

void JsonReader::endElement() {
    objects_.pop_back();
}

std::int32_t JsonReader::endArray() {
    arrays_.pop_back();
    return -1;
}

} // namespace quorlan::ecs::detail
