#include "gfx/TextureSources.h"

#include "gfx/BlockDecode.h"
#include "gfx/MipChain.h"
#include "gfx/TextureCache.h"
#include "gfx/TexturePreparation.h"
#include "tests/gfx/TextureTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quorlan::asset {
namespace {

using test::TempDir;

class TextureSources : public test::TextureSettingsFixture {};

TextureData requestFor(const std::filesystem::path& path,
                       TextureUsage usage = TextureUsage::Color) {
    TextureData request;
    request.name = path.filename().string();
    request.sourcePath = path.string();
    request.usage = usage;
    return request;
}

TEST_F(TextureSources, DecodesAFileWithoutLoaderOrCache) {
    TempDir dir;
    const ImageRgba8 image = test::gradientImage(20, 10);
    ASSERT_TRUE(writeImage(dir / "a.png", image));
    TextureData out;
    ASSERT_TRUE(loadTextureCached(requestFor(dir / "a.png"), out));
    EXPECT_EQ(out.format, TextureFormat::Rgba8);
    EXPECT_EQ(out.pixels, image.pixels);
    EXPECT_EQ(out.name, "a.png");
    EXPECT_TRUE(out.sourcePath.empty()) << "the texture no longer names its file";
}

TEST_F(TextureSources, AMissingFileStillNamesItself) {
    TempDir dir;
    TextureData out;
    EXPECT_FALSE(loadTextureCached(requestFor(dir / "missing.png"), out));
    EXPECT_TRUE(out.pixels.empty());
    EXPECT_EQ(out.sourcePath, (dir / "missing.png").string());
    EXPECT_TRUE(isTextureEmpty(out));
}

TEST_F(TextureSources, AnUndecodableFileBecomesThePlaceholder) {
    TempDir dir;
    TextureData out;
    EXPECT_FALSE(loadTextureCached(requestFor(dir.write("bad.png", "not a png")), out));
    EXPECT_EQ(out.width, 1u);
    EXPECT_EQ(out.pixels, (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

TEST_F(TextureSources, LoaderResultsAreCompressedOnceAndThenRead) {
    TempDir dir;
    setTextureCacheDirectory(dir / "cache");
    setTextureKeyResolver([](const std::string& path, const std::filesystem::path&) {
        return path == "pack/rock.png" ? std::uint64_t{0x1234} : 0;
    });
    std::atomic<int> loads{0};
    setTextureLoader([&](const std::string& path, TextureData& out) {
        ++loads;
        const ImageRgba8 image = test::gradientImage(path == "pack/rock.png" ? 256 : 32, 32);
        out.width = image.width;
        out.height = image.height;
        out.pixels = image.pixels;
        return true;
    });
    TextureData request;
    request.sourcePath = "pack/rock.png";
    request.usage = TextureUsage::Color;
    TextureData first;
    ASSERT_TRUE(loadTextureCached(request, first));
    EXPECT_EQ(first.format, TextureFormat::Bc1);
    const std::uint64_t key = mixCacheVariant(0x1234, 1);
    EXPECT_TRUE(ddsCacheExists(key));

    TextureData second;
    ASSERT_TRUE(loadTextureCached(request, second));
    EXPECT_EQ(loads.load(), 1) << "the second load reads the cache entry";
    EXPECT_EQ(second.pixels, first.pixels);
    EXPECT_EQ(second.usage, TextureUsage::Color);

    // Below 64 pixels nothing is compressed.
    TextureData small;
    request.sourcePath = "pack/small.png";
    ASSERT_TRUE(loadTextureCached(request, small));
    EXPECT_EQ(small.format, TextureFormat::Rgba8);
}

TEST_F(TextureSources, AnEntryStoredDuringTheDecodeIsReadNotCompressedAgain) {
    TempDir dir;
    setTextureCacheDirectory(dir / "cache");
    setTextureKeyResolver(
        [](const std::string&, const std::filesystem::path&) { return std::uint64_t{0x5678}; });
    const std::uint64_t key = mixCacheVariant(0x5678, 1);
    TextureData stored;
    stored.format = TextureFormat::Bc1;
    stored.width = stored.height = 128;
    stored.mipLevels = 1;
    stored.pixels.assign(std::size_t{32} * 32 * 8, 0x3C);
    // The loader stands in for a slow decode during which another thread stores the key.
    setTextureLoader([&](const std::string&, TextureData& out) {
        writeDdsCache(stored, key);
        const ImageRgba8 image = test::gradientImage(128, 128);
        out.width = image.width;
        out.height = image.height;
        out.pixels = image.pixels;
        return true;
    });
    TextureData request;
    request.sourcePath = "pack/slow.png";
    request.usage = TextureUsage::Color;
    TextureData out;
    ASSERT_TRUE(loadTextureCached(request, out));
    EXPECT_EQ(out.format, TextureFormat::Bc1);
    EXPECT_EQ(out.pixels, stored.pixels) << "the stored entry is used as it stands";
}

TEST_F(TextureSources, CacheIsIgnoredWhenTheGpuCannotSampleBlocks) {
    TempDir dir;
    setTextureCacheDirectory(dir / "cache");
    assets::setCompressedTexturesUnsupported(true);
    TextureData bc3;
    bc3.format = TextureFormat::Bc3;
    bc3.width = bc3.height = 8;
    bc3.pixels.assign(64, 0x5A);
    const std::vector<std::uint8_t> file = buildDdsFile(bc3);
    test::writeAll(dir / "a.dds", file);
    TextureData out;
    ASSERT_TRUE(loadTextureCached(requestFor(dir / "a.dds"), out));
    EXPECT_EQ(out.format, TextureFormat::Rgba8);
    EXPECT_EQ(out.mipLevels, 1u);
    EXPECT_EQ(out.pixels.size(), 8u * 8 * 4);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "cache"));
}

TEST_F(TextureSources, HeightMapsBecomeNormalMaps) {
    TempDir dir;
    ASSERT_TRUE(writeImage(dir / "h.png", test::gradientImage(1, 1)));
    TextureData request = requestFor(dir / "h.png");
    request.isBumpMap = true;
    TextureData out;
    ASSERT_TRUE(loadTextureCached(request, out));
    EXPECT_EQ(out.pixels, (std::vector<std::uint8_t>{128, 128, 255, 255})) << "zero slope";
}

TEST_F(TextureSources, EightThreadsCompressOneKeyOnce) {
    TempDir dir;
    setTextureCacheDirectory(dir / "cache");
    ASSERT_TRUE(writeImage(dir / "shared.png", test::noiseImage(128, 96, 3, false)));
    const TextureData request = requestFor(dir / "shared.png", TextureUsage::Mixed);

    TextureData results[8];
    bool loaded[8] = {};
    testing::internal::CaptureStdout();
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&, i] { loaded[i] = loadTextureCached(request, results[i]); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    const std::string log = testing::internal::GetCapturedStdout();

    std::size_t compressions = 0;
    for (std::size_t at = log.find("comprimida a BC7"); at != std::string::npos;
         at = log.find("comprimida a BC7", at + 1)) {
        ++compressions;
    }
    EXPECT_EQ(compressions, 1u) << log;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(loaded[i]) << i;
        EXPECT_EQ(results[i].format, TextureFormat::Bc7) << i;
        EXPECT_EQ(results[i].pixels, results[0].pixels) << i;
    }
}

TEST_F(TextureSources, FitToSizeCaps) {
    struct Case {
        const char* name;
        TextureFormat format;
        std::uint32_t width, height, levels, cap;
        bool reduced;
        std::uint32_t expectedWidth, expectedHeight, expectedLevels;
    };
    const Case cases[] = {
        {"rgba 4096 at 2048", TextureFormat::Rgba8, 4096, 4096, 1, 2048, true, 2048, 2048, 1},
        {"rgba 4097 at 2048", TextureFormat::Rgba8, 4097, 4097, 1, 2048, true, 2048, 2048, 1},
        {"rgba 4096x1 stays", TextureFormat::Rgba8, 4096, 1, 1, 2048, false, 4096, 1, 1},
        {"rgba stops below 4", TextureFormat::Rgba8, 8, 3, 1, 1, true, 4, 1, 1},
        {"no cap", TextureFormat::Rgba8, 64, 64, 1, 0, false, 64, 64, 1},
        {"bc7 4096 at 1024", TextureFormat::Bc7, 4096, 4096, 13, 1024, true, 1024, 1024, 11},
        {"bc7 single level stays", TextureFormat::Bc7, 64, 64, 1, 16, false, 64, 64, 1},
        {"bc7 chain runs out", TextureFormat::Bc7, 64, 64, 2, 16, true, 32, 32, 1},
    };
    for (const Case& c : cases) {
        TextureData texture;
        texture.format = c.format;
        texture.width = c.width;
        texture.height = c.height;
        texture.mipLevels = c.levels;
        const std::uint64_t bytes = mipChainSize(c.format, c.width, c.height, c.levels);
        texture.pixels.assign(std::size_t(bytes), 7);
        EXPECT_EQ(fitTextureToSize(texture, c.cap), c.reduced) << c.name;
        EXPECT_EQ(texture.width, c.expectedWidth) << c.name;
        EXPECT_EQ(texture.height, c.expectedHeight) << c.name;
        EXPECT_EQ(texture.mipLevels, c.expectedLevels) << c.name;
        if (c.format == TextureFormat::Rgba8) {
            EXPECT_EQ(texture.pixels.size(), std::size_t{texture.width} * texture.height * 4)
                << c.name;
        }
    }
}

TEST_F(TextureSources, CapAppliesToCachedLoads) {
    TempDir dir;
    setTextureCacheDirectory(dir / "cache");
    ASSERT_TRUE(writeImage(dir / "big.png", test::gradientImage(256, 256)));
    assets::setMaxTextureSize(64);
    std::mutex logMutex;
    TextureData texture = requestFor(dir / "big.png");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(assets::prepareTexture(texture, logMutex));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(texture.width, 64u);
    EXPECT_EQ(texture.mipLevels, 7u);
    EXPECT_NE(log.find("[Modelo] Textura big.png reducida de 256 a 64 (calidad de texturas)"),
              std::string::npos)
        << log;
    EXPECT_TRUE(texture.fileBytes.empty());
}

TEST_F(TextureSources, ReadFileBytes) {
    TempDir dir;
    std::vector<std::uint8_t> bytes = {9};
    EXPECT_FALSE(assets::readFileBytes(dir.write("empty", ""), bytes));
    EXPECT_EQ(bytes, std::vector<std::uint8_t>{9}) << "left as it was";
    EXPECT_FALSE(assets::readFileBytes(dir / "missing", bytes));
    ASSERT_TRUE(assets::readFileBytes(dir.write("abc", "abc"), bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
}

} // namespace
} // namespace quorlan::asset
