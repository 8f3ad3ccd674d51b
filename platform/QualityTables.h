// The hardware tier (0 "Bajo" .. 3 "Ultra") chosen from the GPU's video memory, and the small
// per-tier tables the renderer, the graphics settings and the quality governor read: shadow map
// and texture sizes, anisotropy, detail constants and the governor's start levels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorlan::gfx {

inline constexpr int kGovernorFeatureCount = 11;

// 0 when integrated or below 3072 MB, 1 below 6144, 2 below 11264, 3 otherwise.
int levelForVram(std::uint64_t vramMb, bool integrated);

enum class GpuKind : std::uint8_t { Discrete, Integrated, Virtual, Cpu, Other };

// The tier the renderer runs at. A CPU device (a software rasteriser) reports system memory as
// its device-local heap, so it counts as the lowest tier whatever that heap says; every other
// kind goes through levelForVram. QUORLAN_HARDWARE_TIER ("low", "medium", "high", "ultra")
// overrides the result.
int chooseHardwareTier(std::uint64_t largestDeviceLocalHeapMb, GpuKind kind);

// "low" 0, "medium" 1, "high" 2, "ultra" 3 (ASCII case ignored); std::nullopt for anything else.
std::optional<int> parseHardwareTierName(std::string_view text);

// "Bajo", "Medio", "Alto", "Ultra"; "?" outside 0..3.
const char* qualityLevelName(int tier);
int shadowMapSizeForLevel(int tier);

// Values outside 0..3 give the "other" column: between the middle tiers.
struct QualityTables {
    static int maxTextureSize(int tier);
    static int anisotropyForLevel(int tier);
    static float detailThresholdForLevel(int tier);
    static float lightTileDistanceForLevel(int tier);
    static float lodErrorFactorForLevel(int tier);
    static int renderTextureIntervalForLevel(int tier);
    static std::array<std::uint8_t, kGovernorFeatureCount> governorStartLevels(int tier);
    // The governor's base level for the internal resolution: 3 on the lowest tier drawing at
    // (nearly) native scale, else 0.
    static int resolutionStartLevel(int tier, float scale);
};

// The lowest governor scale that keeps the drawn height at or above half the output and 540
// lines (the whole output when it is smaller); 0 when there is nothing to scale.
float dynamicResolutionScale(std::uint32_t outputHeight, float baseScale);

} // namespace quorlan::gfx
