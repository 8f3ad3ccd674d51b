// The project's physics configuration: gravity, stepping, capacity, threads, and the 32 named
// collision layers with their collision matrix, stored in the project's Physics.json.
#pragma once

#include "core/Math.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::physics {

inline constexpr std::uint32_t kLayerCount = 32;
// Upper bounds applied when reading; the world needs far fewer, and larger values would only
// make it reserve memory it can never use.
inline constexpr std::uint32_t kMaxBodiesLimit = 1u << 22;
inline constexpr std::uint32_t kMaxWorkerThreads = 64;

struct PhysicsSettings {
    core::Vec3 gravity{0.0f, -9.81f, 0.0f};
    float fixed_step = 1.0f / 60.0f;
    std::int32_t max_substeps = 4;
    std::int32_t collision_steps = 1;
    bool queries_hit_triggers = true;
    float sleep_threshold = 0.05f;
    std::uint32_t max_bodies = 65536;
    // 0 chooses automatically.
    std::uint32_t worker_threads = 0;
    // An empty name means the layer has none.
    std::array<std::string, kLayerCount> layers{"Default", "TransparentFX", "Ignore Raycast",
                                                "",        "Water",         "UI"};
    // Bit j of row i: layer i collides with layer j. A loaded file may hold an asymmetric matrix;
    // it is kept as it is.
    std::array<std::uint32_t, kLayerCount> collisions = allLayers();

    // False for any index of 32 or more.
    bool layersCollide(std::uint32_t a, std::uint32_t b) const;
    // Changes both rows of the pair; ignores indices of 32 or more.
    void setLayersCollide(std::uint32_t a, std::uint32_t b, bool enabled);
    // -1 for an empty or unknown name; case-sensitive.
    std::int32_t layerIndex(std::string_view name) const;
    // Names not found add nothing.
    std::uint32_t layerMaskOf(const std::vector<std::string_view>& names) const;
    // "Capa N" for an unnamed layer, "?" past the last one.
    std::string layerName(std::uint32_t index) const;

    // Copies these settings into the process-wide current ones.
    void makeCurrent() const;
    // Created with the defaults on first use; main thread only after that.
    static PhysicsSettings& current();

    friend bool operator==(const PhysicsSettings&, const PhysicsSettings&) = default;

private:
    static std::array<std::uint32_t, kLayerCount> allLayers() {
        std::array<std::uint32_t, kLayerCount> rows{};
        rows.fill(0xFFFFFFFFu);
        return rows;
    }
};

// Reads Physics.json. `out` changes only when the whole file was read; a missing file returns
// false silently, a broken one logs "[Fisica] No se pudo leer <path>: <reason>".
bool loadPhysicsSettings(const std::filesystem::path& path, PhysicsSettings& out);
// Writes every key (sorted, two-space indent, no final newline) through "<path>.tmp" and a
// rename, so a failed write leaves the old file.
bool savePhysicsSettings(const std::filesystem::path& path, const PhysicsSettings& settings);

} // namespace quorlan::physics
