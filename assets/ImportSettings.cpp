#include "assets/ImportSettings.h"

#include "assets/CookedData.h"
#include "core/Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace quorlan::assets {
namespace {

using Json = nlohmann::json;

// A number key: any JSON number or a boolean, else the library's type error. Values outside the
// float range keep the default rather than turn into infinities.
float numberKey(const Json& document, const char* key, float fallback) {
    const auto it = document.find(key);
    if (it == document.end()) {
        return fallback;
    }
    const double value = it->is_boolean() ? (it->get<bool>() ? 1.0 : 0.0) : it->get<double>();
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
        return fallback;
    }
    return static_cast<float>(value);
}

// An integer key: any JSON number or a boolean, the fraction cut off and clamped to 32 bits.
std::int32_t integerKey(const Json& document, const char* key, std::int32_t fallback) {
    const auto it = document.find(key);
    if (it == document.end()) {
        return fallback;
    }
    if (it->is_number_integer()) {
        const auto value = it->is_number_unsigned()
                               ? static_cast<std::int64_t>(
                                     std::min<std::uint64_t>(it->get<std::uint64_t>(), INT32_MAX))
                               : it->get<std::int64_t>();
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
    }
    const double value =
        it->is_boolean() ? (it->get<bool>() ? 1.0 : 0.0) : std::trunc(it->get<double>());
    return static_cast<std::int32_t>(std::clamp(value, double{INT32_MIN}, double{INT32_MAX}));
}

} // namespace

ModelImportSettings readImportSettings(const std::filesystem::path& cookedFile) {
    ModelImportSettings settings;
    const std::optional<DataHeader> header = readDataHeaderFile(cookedFile);
    if (!header) {
        return settings;
    }
    const std::optional<Json> document = core::json::parse(header->settings);
    if (!document || !document->is_object()) {
        return settings;
    }
    const Json& d = *document;
    settings.animated = d.value("animated", false);
    settings.scale = numberKey(d, "scale", 1.0f);
    settings.convertUnits = d.value("convert_units", false);
    settings.fileUnitScale = numberKey(d, "file_unit_scale", 1.0f);
    settings.directxNormals = d.value("directx_normals", false);
    settings.combineMeshes = d.value("combine_meshes", true);
    settings.combineAboveParts = integerKey(d, "combine_above_parts", 16);
    settings.lodMode = parseLodMode(d);
    return settings;
}

LodMode parseLodMode(const Json& document) {
    const Json* mode = core::json::find(document, "lod_mode");
    if (!mode || !mode->is_string()) {
        return LodMode::Auto;
    }
    const std::string& text = mode->get_ref<const std::string&>();
    if (text == "off") {
        return LodMode::Off;
    }
    return text == "manual" ? LodMode::Manual : LodMode::Auto;
}

LodSettings readLodSettings(std::string_view settings) {
    LodSettings result;
    const std::optional<Json> document = core::json::parse(settings);
    if (!document || !document->is_object()) {
        return result;
    }
    result.mode = parseLodMode(*document);
    const Json* groups = core::json::getArray(*document, "lod_groups");
    if (!groups || !groups->is_array()) {
        return result;
    }
    for (const Json& element : *groups) {
        if (!element.is_array() || element.size() < 2) {
            continue;
        }
        std::vector<std::int32_t> group;
        for (const Json& entry : element) {
            // Only whole JSON integers count (7.0 is a float); one beyond 32 bits names no model
            // and is dropped rather than wrapped onto one.
            if (entry.is_number_unsigned()) {
                if (entry.get<std::uint64_t>() <= INT32_MAX) {
                    group.push_back(static_cast<std::int32_t>(entry.get<std::uint64_t>()));
                }
            } else if (entry.is_number_integer()) {
                const std::int64_t value = entry.get<std::int64_t>();
                if (value >= INT32_MIN && value <= INT32_MAX) {
                    group.push_back(static_cast<std::int32_t>(value));
                }
            }
        }
        if (group.size() >= 2) {
            result.groups.push_back(std::move(group));
        }
    }
    return result;
}

std::string readSourcePath(const std::filesystem::path& cookedFile) {
    const std::optional<DataHeader> header = readDataHeaderFile(cookedFile);
    return header ? header->sourcePath : std::string();
}

} // namespace quorlan::assets
