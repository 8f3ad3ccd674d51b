#include "gfx/TextureCache.h"

#include "gfx/Dds.h"
#include "gfx/MipChain.h"
#include "gfx/detail/TextureInternals.h"
#include "tests/gfx/TextureTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/stat.h>
#include <sys/time.h>

namespace quorlan::asset {
namespace {

using test::TempDir;

class TextureCache : public test::TextureSettingsFixture {};

TEST_F(TextureCache, HashBytesReferenceValues) {
    struct Case {
        const char* name;
        std::string bytes;
        bool flag;
        std::uint8_t variant;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"empty", "", false, 0, 0xE775BD75930B0FEEull},
        {"abc", "abc", false, 0, 0x5EC1827D27B5BCAFull},
        {"abc with the flag", "abc", true, 0, 0xF48D3F2C8D7C11BAull},
        {"abc with variant 1", "abc", false, 1, 0xFCD41EAAEA9DC037ull},
        {"one whole word", "abcdefgh", false, 0, 0x54E56E36A47C3E1Bull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hashBytes(c.bytes.data(), c.bytes.size(), c.flag, c.variant), c.expected)
            << c.name;
    }
    // 7 bytes take the tail only, 8 the word loop only, 9 both: all must differ.
    const std::string text = "abcdefghi";
    const std::uint64_t seven = hashBytes(text.data(), 7, false, 0);
    const std::uint64_t eight = hashBytes(text.data(), 8, false, 0);
    const std::uint64_t nine = hashBytes(text.data(), 9, false, 0);
    EXPECT_NE(seven, eight);
    EXPECT_NE(eight, nine);
    EXPECT_NE(seven, nine);
}

TEST_F(TextureCache, VariantsNeverTurnKeysToZero) {
    for (std::uint8_t variant : {0, 1, 5, 255}) {
        EXPECT_EQ(mixCacheVariant(0, variant), 0u) << int(variant);
    }
    EXPECT_EQ(mixCacheVariant(1234, 0), 1234u);
    for (std::uint64_t key : {1ull, 2ull, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull}) {
        EXPECT_EQ(mixCacheVariant(key, 3) & 1, 1u) << key;
    }
}

TEST_F(TextureCache, UsageAndBumpFlagGiveDifferentKeys) {
    TempDir dir;
    const std::filesystem::path file = dir.write("rock.png", "x");
    TextureData color;
    color.sourcePath = file.string();
    color.usage = TextureUsage::Color;
    TextureData data = color;
    data.usage = TextureUsage::Data;
    TextureData bump = color;
    bump.isBumpMap = true;
    const std::uint64_t keys[3] = {textureCacheKey(color, {}), textureCacheKey(data, {}),
                                   textureCacheKey(bump, {})};
    EXPECT_NE(keys[0], 0u);
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_NE(keys[0], keys[2]);
    EXPECT_NE(keys[1], keys[2]);
}

TEST_F(TextureCache, PortableKeysDoNotDependOnWhereTheGameLies) {
    TempDir one;
    TempDir two;
    const std::filesystem::path first = one / "Game" / "Assets";
    const std::filesystem::path second = two / "Copy" / "Assets";
    std::filesystem::create_directories(first / "Tex");
    std::filesystem::create_directories(second / "tex");
    one.write("Game/Assets/Tex/Rock.PNG", "a");
    two.write("Copy/Assets/tex/rock.png", "different bytes");
    EXPECT_EQ(resolvePortablePath(first / "Tex" / "Rock.PNG", first, false, 1),
              resolvePortablePath(second / "tex" / "rock.png", second, false, 1));
    EXPECT_NE(resolvePortablePath(first / "Tex" / "Rock.PNG", first, false, 1),
              resolvePortablePath(first / "Tex" / "Other.PNG", first, false, 1));
    // The text hashed is "portable:tex/rock.png".
    const std::string text = "portable:tex/rock.png";
    EXPECT_EQ(resolvePortablePath(first / "Tex" / "Rock.PNG", first, true, 0),
              (hashBytes(text.data(), text.size(), true, 0)) ^ 0x9047);
}

TEST_F(TextureCache, FileKeysFollowTheFile) {
    TempDir dir;
    const std::filesystem::path file = dir.write("a.png", "abc");
    const std::uint64_t before = fileIdentityKey(file, false, 0);
    EXPECT_NE(before, 0u);
    EXPECT_EQ(fileIdentityKey(file, false, 0), before);

    // A new modification time is a new key.
    struct timeval times[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
    EXPECT_NE(fileIdentityKey(file, false, 0), before);
    EXPECT_EQ(fileIdentityKey(dir / "missing.png", false, 0), 0u);

    TextureData dds;
    dds.sourcePath = dir.write("b.DDS", "x").string();
    EXPECT_EQ(textureCacheKey(dds, {}), 0u) << "DDS sources are never cached";
    TextureData inMemory;
    inMemory.sourcePath = file.string();
    inMemory.pixels = {1};
    EXPECT_EQ(textureCacheKey(inMemory, {}), 0u);
}

TEST_F(TextureCache, AProvidedKeyWinsOverTheFileKey) {
    TempDir dir;
    TextureData texture;
    texture.sourcePath = dir.write("a.png", "x").string();
    texture.usage = TextureUsage::Normal;
    setTextureKeyResolver([](const std::string& path, const std::filesystem::path&) {
        return path.ends_with("a.png") ? std::uint64_t{777} : 0;
    });
    EXPECT_EQ(textureCacheKey(texture, {}), mixCacheVariant(777, 2));
}

// A block-compressed texture of `side` x `side` with its full chain.
TextureData compressedTexture(std::uint32_t side, std::int8_t hasAlpha = 0) {
    TextureData texture = test::textureFrom(test::gradientImage(side, side));
    EXPECT_TRUE(compressTexture(texture));
    texture.hasAlpha = hasAlpha;
    return texture;
}

TEST_F(TextureCache, EntriesRoundTrip) {
    TempDir dir;
    setTextureCacheDirectory(dir / "cache");
    const TextureData texture = compressedTexture(16);
    writeDdsCache(texture, 0xAB12);
    EXPECT_EQ(ddsCachePath(0xAB12), dir / "cache" / "000000000000ab12.dds");
    EXPECT_TRUE(ddsCacheExists(0xAB12));

    TextureData out;
    out.name = "nombre";
    out.sourcePath = "ruta.png";
    out.usage = TextureUsage::Color;
    ASSERT_TRUE(readDdsCache(0xAB12, out));
    EXPECT_EQ(out.pixels, texture.pixels);
    EXPECT_EQ(out.mipLevels, 5u);
    EXPECT_EQ(out.format, TextureFormat::Bc7);
    EXPECT_EQ(out.name, "nombre");
    EXPECT_EQ(out.sourcePath, "ruta.png");
    EXPECT_EQ(out.usage, TextureUsage::Unspecified);
    EXPECT_EQ(out.hasAlpha, 0);

    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "cache")) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

TEST_F(TextureCache, DdsHeaderLayout) {
    TextureData texture = compressedTexture(8);
    texture.format = TextureFormat::Bc3;
    texture.pixels.resize(std::size_t(64 + 16 + 16 + 16));
    const std::vector<std::uint8_t> file = buildDdsFile(texture);
    ASSERT_EQ(file.size(), 148u + 112);
    const auto u32 = [&](std::size_t offset) {
        std::uint32_t v;
        std::memcpy(&v, file.data() + offset, 4);
        return v;
    };
    EXPECT_EQ(u32(4), 124u);
    EXPECT_EQ(u32(8), 0x000A1007u);
    EXPECT_EQ(u32(20), 64u);
    EXPECT_EQ(u32(28), 4u);
    EXPECT_EQ(u32(108), 0x00401008u);
    EXPECT_EQ(u32(128), 77u);
    EXPECT_EQ(u32(144), 3u) << "opaque";
    texture.hasAlpha = -1;
    EXPECT_EQ(buildDdsFile(texture)[144], 1) << "unknown alpha is written as straight";

    TextureData rgba = test::textureFrom(test::gradientImage(4, 4));
    EXPECT_TRUE(buildDdsFile(rgba).empty());
    texture.pixels.pop_back();
    EXPECT_TRUE(buildDdsFile(texture).empty()) << "a header must not promise missing levels";
}

TEST_F(TextureCache, AlphaModeSetsHasAlpha) {
    TempDir dir;
    setTextureCacheDirectory(dir.path());
    for (std::int8_t written : {0, 1, -1}) {
        writeDdsCache(compressedTexture(8, written), 1);
        TextureData out;
        ASSERT_TRUE(readDdsCache(1, out));
        EXPECT_EQ(out.hasAlpha, written == 0 ? 0 : 1) << int(written);
    }
}

TEST_F(TextureCache, BrokenEntriesAreMisses) {
    TempDir dir;
    setTextureCacheDirectory(dir.path());
    const TextureData texture = compressedTexture(16);
    const std::vector<std::uint8_t> good = buildDdsFile(texture);

    DdsLayout layout;
    ASSERT_TRUE(readDdsLayout(good.data(), good.size(), layout));
    std::vector<std::uint8_t> rgba = good;
    rgba[128] = 28;
    rgba.resize(148 + 16 * 16 * 4);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"exactly 148 bytes", {good.begin(), good.begin() + 148}},
        {"truncated inside level 0", {good.begin(), good.begin() + 200}},
        {"truncated inside the last level", {good.begin(), good.end() - 1}},
        {"truncated inside level 3", {good.begin(), good.begin() + 148 + 256 + 64 + 8}},
        {"rgba8 data", rgba},
        {"not a DDS file", std::vector<std::uint8_t>(400, 7)},
    };
    for (const Case& c : cases) {
        test::writeAll(ddsCachePath(5), c.bytes);
        TextureData out;
        out.name = "untouched";
        EXPECT_FALSE(readDdsCache(5, out)) << c.name;
        EXPECT_EQ(out.name, "untouched") << c.name;
        EXPECT_TRUE(out.pixels.empty()) << c.name;
        EXPECT_FALSE(ddsCacheExists(5)) << c.name;
    }
    EXPECT_FALSE(ddsCacheExists(6)) << "missing";
    setTextureCacheDirectory({});
    TextureData out;
    EXPECT_FALSE(readDdsCache(5, out)) << "no cache folder";
    EXPECT_TRUE(ddsCachePath(5).empty());
}

TEST_F(TextureCache, PortableRootMakesTheCacheReadOnly) {
    TempDir dir;
    setTextureCacheDirectory(dir.path());
    setPortableRoot(dir / "Assets");
    EXPECT_FALSE(textureCacheUsable());
    writeDdsCache(compressedTexture(8), 9);
    EXPECT_FALSE(std::filesystem::exists(ddsCachePath(9)));
    TextureData texture;
    texture.sourcePath = dir.write("Assets/a.png", "x").string();
    EXPECT_TRUE(ensureDdsCache(texture));
}

TEST_F(TextureCache, EnsureBuildsMissingAndTruncatedEntries) {
    TempDir dir;
    setTextureCacheDirectory(dir / "cache");
    ASSERT_TRUE(writeImage(dir / "wall.png", test::gradientImage(96, 80)));
    TextureData texture;
    texture.sourcePath = (dir / "wall.png").string();
    texture.usage = TextureUsage::Color;

    EXPECT_FALSE(ensureDdsCache(texture)) << "first call builds the entry";
    const std::uint64_t key = localTextureCacheKey(texture);
    ASSERT_TRUE(ddsCacheExists(key));
    EXPECT_TRUE(ensureDdsCache(texture)) << "second call has nothing to do";

    std::vector<std::uint8_t> bytes = test::readAll(ddsCachePath(key));
    bytes.resize(bytes.size() - 10);
    test::writeAll(ddsCachePath(key), bytes);
    EXPECT_FALSE(ensureDdsCache(texture)) << "a truncated entry is rebuilt";
    TextureData out;
    ASSERT_TRUE(readDdsCache(key, out));
    EXPECT_EQ(out.format, TextureFormat::Bc1);
    EXPECT_EQ(out.mipLevels, 7u);
}

TEST_F(TextureCache, ProjectCacheFolderMustBeARealFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "TextureCache");
    EXPECT_FALSE(useProjectTextureCache(dir.path()));
    EXPECT_FALSE(hasTextureCacheDirectory());

    TempDir game;
    std::filesystem::create_directories(game / "TextureCache");
    EXPECT_TRUE(useProjectTextureCache(game.path()));
    EXPECT_EQ(textureCacheDirectory(), game / "TextureCache");
    EXPECT_EQ(portableRoot(), game / "Assets");
    EXPECT_FALSE(textureCacheUsable());
}

TEST_F(TextureCache, SecondClaimWaitsForTheOwner) {
    ASSERT_TRUE(claimTextureJob(42));
    std::atomic<int> second{-1};
    std::thread waiter([&] { second = claimTextureJob(42) ? 1 : 0; });
    while (gfx::detail::textureJobWaiters() == 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(second.load(), -1) << "still waiting while the owner holds the key";
    releaseTextureJob(42);
    waiter.join();
    EXPECT_EQ(second.load(), 0);
    EXPECT_TRUE(claimTextureJob(42)) << "a released key can be claimed again";
    releaseTextureJob(42);
}

} // namespace
} // namespace quorlan::asset
