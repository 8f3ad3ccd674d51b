#include "platform/QualityTables.h"

#include "platform/detail/AsciiText.h"

#include <algorithm>
#include <cstdlib>

namespace quorlan::gfx {
namespace {

struct TierRow {
    const char* name;
    int shadowMapSize;
    int maxTextureSize;
    int anisotropy;
    float detailThreshold;
    float lightTileDistance;
    float lodErrorFactor;
    int renderTextureInterval;
    std::array<std::uint8_t, kGovernorFeatureCount> startLevels;
};

constexpr std::array<TierRow, 4> kTiers{{
    {"Bajo", 1536, 2048, 4, 1.5f, 60.0f, 2.0f, 3, {0, 2, 1, 1, 1, 1, 1, 0, 3, 2, 1}},
    {"Medio", 2048, 4096, 8, 1.0f, 80.0f, 1.5f, 2, {0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0}},
    {"Alto", 3072, 4096, 16, 0.75f, 100.0f, 1.0f, 1, {}},
    {"Ultra", 4096, 8192, 16, 0.5f, 100.0f, 1.0f, 1, {}},
}};
constexpr TierRow kOtherTier{"?", 3072, 4096, 8, 0.75f, 100.0f, 1.0f, 1, {}};

const TierRow& row(int tier) {
    return tier >= 0 && tier < static_cast<int>(kTiers.size()) ? kTiers[tier] : kOtherTier;
}

} // namespace

int levelForVram(std::uint64_t vramMb, bool integrated) {
    if (integrated || vramMb < 3072) {
        return 0;
    }
    if (vramMb < 6144) {
        return 1;
    }
    if (vramMb < 11264) {
        return 2;
    }
    return 3;
}

int chooseHardwareTier(std::uint64_t largestDeviceLocalHeapMb, GpuKind kind) {
    int tier = kind == GpuKind::Cpu
                   ? 0
                   : levelForVram(largestDeviceLocalHeapMb, kind == GpuKind::Integrated);
    if (const char* text = std::getenv("QUORLAN_HARDWARE_TIER")) {
        if (std::optional<int> pinned = parseHardwareTierName(text)) {
            tier = *pinned;
        }
    }
    return tier;
}

std::optional<int> parseHardwareTierName(std::string_view text) {
    constexpr std::array<std::string_view, 4> kNames{"low", "medium", "high", "ultra"};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (platform::detail::equalsIgnoringCase(text, kNames[i])) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

const char* qualityLevelName(int tier) {
    return row(tier).name;
}

int shadowMapSizeForLevel(int tier) {
    return row(tier).shadowMapSize;
}

int QualityTables::maxTextureSize(int tier) {
    return row(tier).maxTextureSize;
}

int QualityTables::anisotropyForLevel(int tier) {
    return row(tier).anisotropy;
}

float QualityTables::detailThresholdForLevel(int tier) {
    return row(tier).detailThreshold;
}

float QualityTables::lightTileDistanceForLevel(int tier) {
    return row(tier).lightTileDistance;
}

float QualityTables::lodErrorFactorForLevel(int tier) {
    return row(tier).lodErrorFactor;
}

int QualityTables::renderTextureIntervalForLevel(int tier) {
    return row(tier).renderTextureInterval;
}

std::array<std::uint8_t, kGovernorFeatureCount> QualityTables::governorStartLevels(int tier) {
    return row(tier).startLevels;
}

int QualityTables::resolutionStartLevel(int tier, float scale) {
    return tier == 0 && !(scale < 0.9f) ? 3 : 0;
}

float dynamicResolutionScale(std::uint32_t outputHeight, float baseScale) {
    if (outputHeight == 0 || !(baseScale > 0.0f)) {
        return 0.0f;
    }
    const float height = static_cast<float>(outputHeight);
    const float lowest = std::min(std::max(height / 2.0f, 540.0f), height);
    return std::min(1.0f, lowest / (baseScale * height));
}

} // namespace quorlan::gfx
