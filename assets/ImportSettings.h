// The options a model was imported with, kept as compact JSON in its cooked header, and the
// level-of-detail settings that the same text carries for loading.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::assets {

enum class LodMode : std::uint8_t {
    Off = 0,    // no levels of detail
    Auto = 1,   // manual groups first, automatic levels for the other models of the file
    Manual = 2, // manual groups only
};

struct ModelImportSettings {
    bool animated = false;
    float scale = 1.0f;
    bool convertUnits = true;
    float fileUnitScale = 1.0f; // found in the source by the import; never read back by it
    bool directxNormals = false;
    bool combineMeshes = true;
    std::int32_t combineAboveParts = 16;
    LodMode lodMode = LodMode::Auto;

    friend bool operator==(const ModelImportSettings&, const ModelImportSettings&) = default;
};

struct LodSettings {
    LodMode mode = LodMode::Auto;
    // Each group: the full-detail model's index in the file, then its lower-detail versions.
    std::vector<std::vector<std::int32_t>> groups;
};

// The settings of a cooked file. A file without a readable header, or settings that are not a
// JSON object, give the record defaults; a key of the wrong JSON type throws the JSON library's
// type error ("type must be boolean, but is ..." or "type must be number, but is ...").
ModelImportSettings readImportSettings(const std::filesystem::path& cookedFile);

// The level-of-detail settings in a header's settings text; never throws.
LodSettings readLodSettings(std::string_view settings);

// "off" and "manual" (exactly) give their modes; anything else gives Auto.
LodMode parseLodMode(const nlohmann::json& document);

// The source path recorded in a cooked file's header; empty without a readable header.
std::string readSourcePath(const std::filesystem::path& cookedFile);

} // namespace quorlan::assets
