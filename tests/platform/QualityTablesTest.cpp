#include "platform/QualityTables.h"

#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <array>

namespace quorlan::gfx {
namespace {

TEST(QualityTables, TierFromVideoMemory) {
    struct Case {
        const char* name;
        std::uint64_t vramMb;
        bool integrated;
        int tier;
    };
    const Case cases[] = {
        {"2 GB", 2048, false, 0},       {"just below 3 GB", 3071, false, 0},
        {"3 GB", 3072, false, 1},       {"4 GB", 4096, false, 1},
        {"8 GB", 8192, false, 2},       {"11 GB", 11264, false, 3},
        {"integrated", 16384, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(levelForVram(c.vramMb, c.integrated), c.tier);
    }
}

TEST(QualityTables, CpuDeviceIsTheLowestTierUnlessPinned) {
    struct Case {
        const char* name;
        std::uint64_t heapMb;
        GpuKind kind;
        std::optional<std::string> pinned;
        int tier;
    };
    const Case cases[] = {
        {"software rasteriser with 32 GB of system memory", 32768, GpuKind::Cpu, std::nullopt, 0},
        {"discrete 8 GB", 8192, GpuKind::Discrete, std::nullopt, 2},
        {"integrated", 16384, GpuKind::Integrated, std::nullopt, 0},
        {"virtual 12 GB", 12288, GpuKind::Virtual, std::nullopt, 3},
        {"pinned high", 32768, GpuKind::Cpu, "high", 2},
        {"pinned in capitals", 2048, GpuKind::Discrete, "ULTRA", 3},
        {"unknown name ignored", 8192, GpuKind::Discrete, "extreme", 2},
        {"pinned low", 16384, GpuKind::Discrete, "low", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEnv env("QUORLAN_HARDWARE_TIER", c.pinned);
        EXPECT_EQ(chooseHardwareTier(c.heapMb, c.kind), c.tier);
    }
}

TEST(QualityTables, DynamicResolutionScale) {
    struct Case {
        std::uint32_t height;
        float base;
        float scale;
    };
    const Case cases[] = {{1080, 1, 0.5f},    {720, 1, 0.75f}, {2160, 1, 0.5f}, {480, 1, 1.0f},
                          {1080, 0.5f, 1.0f}, {0, 1, 0.0f},    {1080, 0, 0.0f}, {1080, -1, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " at " << c.base);
        EXPECT_FLOAT_EQ(dynamicResolutionScale(c.height, c.base), c.scale);
    }
}

TEST(QualityTables, EveryTierHasItsColumn) {
    struct Case {
        int tier;
        const char* name;
        int shadow, texture, anisotropy;
        float detail, lightTiles, lodError;
        int renderTextureInterval;
        std::array<std::uint8_t, kGovernorFeatureCount> start;
    };
    const Case cases[] = {
        {0, "Bajo", 1536, 2048, 4, 1.5f, 60, 2, 3, {0, 2, 1, 1, 1, 1, 1, 0, 3, 2, 1}},
        {1, "Medio", 2048, 4096, 8, 1.0f, 80, 1.5f, 2, {0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0}},
        {2, "Alto", 3072, 4096, 16, 0.75f, 100, 1, 1, {}},
        {3, "Ultra", 4096, 8192, 16, 0.5f, 100, 1, 1, {}},
        {4, "?", 3072, 4096, 8, 0.75f, 100, 1, 1, {}},
        {-1, "?", 3072, 4096, 8, 0.75f, 100, 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tier);
        EXPECT_STREQ(qualityLevelName(c.tier), c.name);
        EXPECT_EQ(shadowMapSizeForLevel(c.tier), c.shadow);
        EXPECT_EQ(QualityTables::maxTextureSize(c.tier), c.texture);
        EXPECT_EQ(QualityTables::anisotropyForLevel(c.tier), c.anisotropy);
        EXPECT_EQ(QualityTables::detailThresholdForLevel(c.tier), c.detail);
        EXPECT_EQ(QualityTables::lightTileDistanceForLevel(c.tier), c.lightTiles);
        EXPECT_EQ(QualityTables::lodErrorFactorForLevel(c.tier), c.lodError);
        EXPECT_EQ(QualityTables::renderTextureIntervalForLevel(c.tier), c.renderTextureInterval);
        EXPECT_EQ(QualityTables::governorStartLevels(c.tier), c.start);
    }
}

TEST(QualityTables, ResolutionStartsLowerOnlyForTheLowestTierAtNativeScale) {
    EXPECT_EQ(QualityTables::resolutionStartLevel(0, 1.0f), 3);
    EXPECT_EQ(QualityTables::resolutionStartLevel(0, 0.9f), 3);
    EXPECT_EQ(QualityTables::resolutionStartLevel(0, 0.6666667f), 0);
    EXPECT_EQ(QualityTables::resolutionStartLevel(1, 1.0f), 0);
}

} // namespace
} // namespace quorlan::gfx
