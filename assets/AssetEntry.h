// One entry of the asset catalogue and the fixed kind numbers that the rest of the engine
// compares against.
#pragma once

#include "core/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace quorlan::assets {

// The values are sparse and fixed: other systems compare against them (7 prefab, 40 motion
// database, ...).
enum class AssetKind : std::int32_t {
    Model = 1,
    Sky = 2,
    Scene = 3,
    Animator = 4,
    Animation = 5,
    Material = 6,
    Prefab = 7,
    RenderTexture = 8,
    StateMachine = 9,
    BehaviorTree = 20,
    Dialogue = 30,
    MotionMatchingDatabase = 40,
    Vfx = 50,
    Fracture = 60,
};

constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};

struct AssetEntry {
    Uuid uuid;
    // An `AssetKind` value; for a .qldata file whatever kind its header carries.
    std::int32_t kind = 0;
    std::string name; // UTF-8
    // Empty for built-in models, which have no file.
    std::filesystem::path path;
    // The file a .qldata container was imported from; empty for every other entry.
    std::filesystem::path sourcePath;
    // kUnknownSize when the size could not be read; 0 for built-in models.
    std::uint64_t sizeBytes = 0;

    friend bool operator==(const AssetEntry&, const AssetEntry&) = default;
};

} // namespace quorlan::assets
