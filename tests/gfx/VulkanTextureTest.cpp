#include "GpuTestSupport.h"
#include "ImageReadBack.h"

#include "gfx/BlockDecode.h"
#include "gfx/GpuMemoryCharge.h"
#include "gfx/UploadBatch.h"
#include "gfx/VulkanTexture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace quorlan::gfx {
namespace {

using asset::TextureFormat;
using test::GpuTest;
using test::HeadlessGpu;

class VulkanTextureTest : public GpuTest {
protected:
    // Every hazard between the uploads, the blits and the reads is reported.
    quorlan::test::ScopedEnv sync_{"QUORLAN_VK_SYNC_VALIDATION", "1"};
};

TEST(TextureSizes, MipCountsAndCompressedLevelBytes) {
    struct Mips {
        std::uint32_t width, height, expected;
    };
    for (const Mips m : {Mips{1, 1, 1}, Mips{300, 17, 9}, Mips{2, 1, 2}, Mips{0, 7, 0}, Mips{7, 0, 0},
                         Mips{16384, 3, 15}, Mips{5, 3, 3}}) {
        EXPECT_EQ(fullMipCount(m.width, m.height), m.expected) << m.width << "x" << m.height;
    }
    struct Bytes {
        std::uint32_t width, height, blockBytes, levels;
        std::uint64_t expected;
    };
    const Bytes cases[] = {
        {5, 3, 8, 3, 16 + 8 + 8}, // 2x1 blocks, then 1x1, then 1x1
        {4, 4, 16, 1, 16},
        {8, 8, 16, 4, 64 + 16 + 16 + 16},
        {300, 17, 8, 0, 0},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 16, 32, 0xFFFFFFFFFFFFFFFFull}, // saturates
    };
    for (const Bytes& c : cases) {
        EXPECT_EQ(compressedDataSize(c.width, c.height, c.blockBytes, c.levels), c.expected)
            << c.width << "x" << c.height << " " << c.levels;
    }
    EXPECT_EQ(compressedBlockBytes(VK_FORMAT_BC1_RGBA_UNORM_BLOCK), 8u);
    EXPECT_EQ(compressedBlockBytes(VK_FORMAT_BC4_UNORM_BLOCK), 8u);
    EXPECT_EQ(compressedBlockBytes(VK_FORMAT_BC7_UNORM_BLOCK), 16u);
    EXPECT_EQ(compressedBlockBytes(VK_FORMAT_R8G8B8A8_UNORM), 0u);
    EXPECT_EQ(textureVkFormat(TextureFormat::Bc5), VK_FORMAT_BC5_UNORM_BLOCK);
}

// What a linear blit of `src` to w x h computes: a bilinear sample at each destination pixel's
// centre, which for an exact halving is the 2:1 average.
std::vector<std::uint8_t> blitReference(const std::vector<std::uint8_t>& src, std::uint32_t sw,
                                        std::uint32_t sh, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> out(std::size_t{w} * h * 4);
    auto at = [&](int x, int y, int c) {
        x = std::clamp(x, 0, static_cast<int>(sw) - 1);
        y = std::clamp(y, 0, static_cast<int>(sh) - 1);
        return static_cast<float>(src[(std::size_t(y) * sw + x) * 4 + c]);
    };
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const float fx = (x + 0.5f) * sw / w - 0.5f;
            const float fy = (y + 0.5f) * sh / h - 0.5f;
            const int x0 = static_cast<int>(std::floor(fx));
            const int y0 = static_cast<int>(std::floor(fy));
            const float ax = fx - x0;
            const float ay = fy - y0;
            for (int c = 0; c < 4; ++c) {
                const float top = at(x0, y0, c) * (1 - ax) + at(x0 + 1, y0, c) * ax;
                const float bottom = at(x0, y0 + 1, c) * (1 - ax) + at(x0 + 1, y0 + 1, c) * ax;
                out[(std::size_t(y) * w + x) * 4 + c] =
                    static_cast<std::uint8_t>(std::lround(top * (1 - ay) + bottom * ay));
            }
        }
    }
    return out;
}

int largestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    EXPECT_EQ(a.size(), b.size());
    int largest = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    }
    return largest;
}

void checkMipChain() {
    HeadlessGpu gpu;
    ASSERT_EQ(compat::features().synchronization2, std::getenv("QUORLAN_VK_EMULATE") == nullptr);
    quorlan::test::TempDir dir;
    gpu.device.loadPipelineCache(dir / "cache.bin");
    constexpr std::uint32_t kWidth = 300;
    constexpr std::uint32_t kHeight = 17;
    std::vector<std::uint8_t> pixels(kWidth * kHeight * 4);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::uint8_t* p = &pixels[(y * kWidth + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / (kWidth - 1));
            p[1] = static_cast<std::uint8_t>(y * 15);
            p[2] = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.05f + y * 0.3f));
            p[3] = static_cast<std::uint8_t>((x + y) % 2 == 0 ? 255 : 0);
        }
    }
    const std::uint64_t before = gpuMemoryBytes(GpuMemoryKind::Textures);
    VulkanTexture texture;
    texture.create(gpu.device, kWidth, kHeight, pixels.data());
    ASSERT_EQ(texture.mipLevels(), 9u);
    EXPECT_EQ(texture.charge().kind(), GpuMemoryKind::Textures);
    EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::Textures), before + texture.charge().bytes());

    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
        {300, 17}, {150, 8}, {75, 4}, {37, 2}, {18, 1}, {9, 1}, {4, 1}, {2, 1}, {1, 1}};
    std::vector<std::uint8_t> previous;
    for (std::uint32_t level = 0; level < 9; ++level) {
        const auto [w, h] = sizes[level];
        const std::vector<std::uint8_t> read = test::copyLevel(
            gpu.device, texture.image(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
            VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, VK_ACCESS_2_NONE, w, h, level);
        if (level == 0) {
            EXPECT_EQ(read, pixels);
        } else {
            const auto [pw, ph] = sizes[level - 1];
            EXPECT_LE(largestDifference(read, blitReference(previous, pw, ph, w, h)), 2)
                << "level " << level << " (" << w << "x" << h << ")";
        }
        previous = read;
    }
    texture.destroy();
    EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::Textures), before);
}

// Natively and with classic barriers only: the upload's barriers hold either way.
TEST_F(VulkanTextureTest, MipChainIsBlittedOnTheGpu) {
    for (const bool emulate : {false, true}) {
        SCOPED_TRACE(emulate ? "emulated" : "native");
        quorlan::test::ScopedEnv compat("QUORLAN_VK_COMPAT",
                                        emulate ? "1" : std::optional<std::string>());
        quorlan::test::ScopedEnv emulation("QUORLAN_VK_EMULATE",
                                           emulate ? "1" : std::optional<std::string>());
        checkMipChain();
    }
}

TEST_F(VulkanTextureTest, OnePixelTextureHasOneLevel) {
    HeadlessGpu gpu;
    quorlan::test::TempDir dir;
    gpu.device.loadPipelineCache(dir / "cache.bin");
    const std::uint8_t pixel[4] = {10, 20, 30, 40};
    VulkanTexture texture;
    texture.create(gpu.device, 1, 1, pixel);
    EXPECT_EQ(texture.mipLevels(), 1u);
    EXPECT_EQ(test::fetchTexels(gpu.device, texture.image(), texture.view(), 1, 1, 0),
              std::vector<std::uint8_t>(pixel, pixel + 4));
}

TEST_F(VulkanTextureTest, EmptyInputIsRefusedBeforeTheTextureChanges) {
    HeadlessGpu gpu;
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    VulkanTexture texture;
    texture.create(gpu.device, 1, 1, pixel);
    const VkImageView view = texture.view();
    auto expectRefused = [&](const auto& call, const char* text) {
        try {
            call();
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), text);
        }
        EXPECT_EQ(texture.view(), view);
    };
    expectRefused([&] { texture.create(gpu.device, 0, 4, pixel); }, "Textura vacia.");
    expectRefused([&] { texture.create(gpu.device, 4, 4, nullptr); }, "Textura vacia.");
    const std::uint8_t block[16] = {};
    expectRefused(
        [&] {
            texture.createCompressed(gpu.device, 4, 4, VK_FORMAT_BC7_UNORM_BLOCK, 16, 0, block,
                                     16);
        },
        "Textura comprimida vacia.");
    gpu.device.bcTexturesEnabled = false;
    expectRefused(
        [&] {
            texture.createCompressed(gpu.device, 4, 4, VK_FORMAT_BC7_UNORM_BLOCK, 16, 1, block,
                                     16);
        },
        "La GPU no admite texturas comprimidas BC (DDS).");
    // The empty check comes first.
    expectRefused(
        [&] {
            texture.createCompressed(gpu.device, 4, 4, VK_FORMAT_BC7_UNORM_BLOCK, 16, 0, block,
                                     16);
        },
        "Textura comprimida vacia.");
}

TEST_F(VulkanTextureTest, CompressedDataThatCannotHoldItsLevelsIsRefused) {
    HeadlessGpu gpu;
    ASSERT_TRUE(gpu.device.bcTexturesEnabled);
    const std::uint64_t before = gpuMemoryBytes(GpuMemoryKind::Textures);
    // 5x3 with 3 levels of 8-byte blocks needs 32 bytes; only 31 are there.
    const std::vector<std::uint8_t> data(31, 0x55);
    struct Case {
        const char* name;
        VkFormat format;
        std::uint32_t blockBytes;
        std::uint32_t levels;
        std::uint64_t size;
    };
    const Case cases[] = {
        {"one byte short", VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 8, 3, 31},
        {"block size of another format", VK_FORMAT_BC7_UNORM_BLOCK, 8, 2, 31},
        {"not a block format", VK_FORMAT_R8G8B8A8_UNORM, 8, 1, 31},
        {"more levels than the chain has", VK_FORMAT_BC4_UNORM_BLOCK, 8, 4, 31},
    };
    VulkanTexture texture;
    for (const Case& c : cases) {
        try {
            texture.createCompressed(gpu.device, 5, 3, c.format, c.blockBytes, c.levels,
                                     data.data(), c.size);
            ADD_FAILURE() << c.name;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("Textura comprimida incompleta"),
                      std::string::npos)
                << c.name << ": " << e.what();
        }
        EXPECT_EQ(texture.image(), nullptr) << c.name;
    }
    EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::Textures), before);
    // Exactly enough, or more, is taken.
    texture.createCompressed(gpu.device, 5, 3, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 8, 2, data.data(),
                             24);
    EXPECT_EQ(texture.mipLevels(), 2u);
    texture.createCompressed(gpu.device, 5, 3, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 8, 1, data.data(),
                             31);
    EXPECT_EQ(texture.mipLevels(), 1u);
}

TEST_F(VulkanTextureTest, BlockCompressedLevelsSampleAsTheCpuDecodesThem) {
    HeadlessGpu gpu;
    quorlan::test::TempDir dir;
    gpu.device.loadPipelineCache(dir / "cache.bin");
    ASSERT_TRUE(gpu.device.bcTexturesEnabled);
    // Odd sizes: edge blocks are cut, and the last level is a single block.
    constexpr std::uint32_t kWidth = 22;
    constexpr std::uint32_t kHeight = 10;
    constexpr std::uint32_t kLevels = 3; // 22x10, 11x5, 5x2
    std::mt19937 random(2024);
    for (TextureFormat format : {TextureFormat::Bc1, TextureFormat::Bc2, TextureFormat::Bc3,
                                 TextureFormat::Bc4, TextureFormat::Bc5, TextureFormat::Bc7}) {
        SCOPED_TRACE(static_cast<int>(format));
        const std::uint32_t block = asset::blockBytes(format);
        // Every bit pattern is a valid block; for BC7 random bytes reach all eight modes.
        std::vector<std::uint8_t> data(compressedDataSize(kWidth, kHeight, block, kLevels));
        for (std::uint8_t& byte : data) {
            byte = static_cast<std::uint8_t>(random());
        }
        VulkanTexture texture;
        texture.createCompressed(gpu.device, kWidth, kHeight, textureVkFormat(format), block,
                                 kLevels, data.data(), data.size());
        std::uint64_t offset = 0;
        std::uint32_t w = kWidth;
        std::uint32_t h = kHeight;
        for (std::uint32_t level = 0; level < kLevels; ++level) {
            asset::TextureData cpu;
            cpu.width = w;
            cpu.height = h;
            cpu.format = format;
            cpu.pixels.assign(data.begin() + offset, data.end());
            const std::vector<std::uint8_t> expected = decodeBlockCompressed(cpu);
            const std::vector<std::uint8_t> sampled =
                test::fetchTexels(gpu.device, texture.image(), texture.view(), w, h, level);
            EXPECT_LE(largestDifference(sampled, expected), 1) << "level " << level;
            offset += mipLevelSize(format, w, h);
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }
}

TEST_F(VulkanTextureTest, MovingIntoALiveTextureReleasesTheTargetOnce) {
    HeadlessGpu gpu;
    const std::uint64_t before = gpuMemoryBytes(GpuMemoryKind::Textures);
    const std::size_t liveBefore = gpu.device.allocator->liveAllocations();
    std::vector<std::uint8_t> pixels(64 * 64 * 4, 200);
    VulkanTexture source;
    source.create(gpu.device, 64, 64, pixels.data());
    VulkanTexture target;
    target.create(gpu.device, 8, 8, pixels.data());
    const VkImage image = source.image();
    target = std::move(source);
    EXPECT_EQ(target.image(), image);
    EXPECT_EQ(target.mipLevels(), 7u);
    EXPECT_EQ(source.image(), nullptr);
    EXPECT_EQ(source.view(), nullptr);
    EXPECT_EQ(source.mipLevels(), 1u);
    EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::Textures), before + target.charge().bytes());
    EXPECT_EQ(gpu.device.allocator->liveAllocations(), liveBefore + 1);
    VulkanTexture moved(std::move(target));
    EXPECT_EQ(target.mipLevels(), 1u);
    moved.destroy();
    EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::Textures), before);
    EXPECT_EQ(gpu.device.allocator->liveAllocations(), liveBefore);
}

} // namespace
} // namespace quorlan::gfx
