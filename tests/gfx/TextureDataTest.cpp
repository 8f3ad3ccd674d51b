#include "gfx/TextureData.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorlan::asset {
namespace {

TEST(TextureData, BlockAndLevelSizes) {
    struct Case {
        const char* name;
        TextureFormat format;
        std::uint32_t width, height;
        std::uint32_t block;
        std::uint64_t level;
    };
    const Case cases[] = {
        {"rgba8 3x2", TextureFormat::Rgba8, 3, 2, 0, 24},
        {"bc1 5x3", TextureFormat::Bc1, 5, 3, 8, 16},
        {"bc1 1x1", TextureFormat::Bc1, 1, 1, 8, 8},
        {"bc2 4x4", TextureFormat::Bc2, 4, 4, 16, 16},
        {"bc3 8x8", TextureFormat::Bc3, 8, 8, 16, 64},
        {"bc4 9x1", TextureFormat::Bc4, 9, 1, 8, 24},
        {"bc5 0x0 is one block", TextureFormat::Bc5, 0, 0, 16, 16},
        {"bc7 16x16", TextureFormat::Bc7, 16, 16, 16, 256},
        {"format 7", TextureFormat(7), 4, 4, 0, 0},
        {"format 255", TextureFormat(255), 4, 4, 0, 0},
        // 32-bit block counts would wrap to one block here.
        {"bc7 widest", TextureFormat::Bc7, 0xFFFFFFFFu, 1, 16, (1ull << 30) * 16},
        {"rgba8 that overflows 64 bits", TextureFormat::Rgba8, 0xFFFFFFFFu, 0xFFFFFFFFu, 0,
         std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blockBytes(c.format), c.block) << c.name;
        EXPECT_EQ(mipLevelSize(c.format, c.width, c.height), c.level) << c.name;
    }
}

TEST(TextureData, ChainSizes) {
    EXPECT_EQ(mipChainSize(TextureFormat::Bc7, 16, 16, 5), 368u);
    EXPECT_EQ(mipChainSize(TextureFormat::Bc1, 5, 3, 3), 32u);
    EXPECT_EQ(mipChainSize(TextureFormat::Rgba8, 4, 2, 3), 32u + 8 + 4);
    EXPECT_EQ(mipChainSize(TextureFormat::Bc7, 16, 16, 0), 0u);
    EXPECT_EQ(mipChainSize(TextureFormat::Rgba8, 0xFFFFFFFFu, 0xFFFFFFFFu, 2),
              std::numeric_limits<std::uint64_t>::max());
}

TEST(TextureData, EmptyMeansStillToBeRead) {
    TextureData texture;
    EXPECT_FALSE(isTextureEmpty(texture)) << "no path";
    texture.sourcePath = "a.png";
    EXPECT_TRUE(isTextureEmpty(texture));
    texture.fileBytes = {1};
    EXPECT_FALSE(isTextureEmpty(texture));
    texture.fileBytes.clear();
    texture.pixels = {1};
    EXPECT_FALSE(isTextureEmpty(texture));
}

} // namespace
} // namespace quorlan::asset
