#include "gfx/Bc7LayerCache.h"

#include "gfx/ImageQuality.h"
#include "gfx/TextureData.h"
#include "tests/gfx/TextureTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace quorlan::asset {
namespace {

using test::TempDir;

// A source layer of `slices` slices, each with `levels` square RGBA8 levels from `size` down.
LayerData sourceLayer(std::uint32_t size, std::size_t slices, std::size_t levels,
                      std::uint32_t seed) {
    LayerData layer(slices);
    for (std::size_t s = 0; s < slices; ++s) {
        for (std::size_t j = 0; j < levels; ++j) {
            const std::uint32_t side = std::max(1u, size >> j);
            ImageRgba8 image = test::gradientImage(side, side);
            image.pixels[0] = std::uint8_t(seed + s);
            layer[s].push_back(image.pixels);
        }
    }
    return layer;
}

TEST(Bc7Quality, PsnrOfIdenticalAndTransparentImages) {
    const ImageRgba8 image = test::noiseImage(8, 8, 1, true);
    EXPECT_EQ(psnrRgba(image.pixels.data(), image.pixels.data(), 64), 99.0);
    EXPECT_EQ(psnrRgba(nullptr, nullptr, 0), 99.0);
    EXPECT_EQ(psnrBytes(nullptr, nullptr, 0), 99.0);

    const std::uint8_t a[8] = {10, 20, 30, 0, 200, 100, 0, 0};
    const std::uint8_t b[8] = {250, 0, 90, 0, 1, 2, 3, 0};
    EXPECT_EQ(psnrRgba(a, b, 2), 99.0) << "colours under alpha 0 do not count";
    EXPECT_LT(psnrBytes(a, b, 8), 20.0);

    // One channel off by 255 in one of four bytes: mse = 65025 / 4.
    const std::uint8_t c[4] = {0, 0, 0, 0};
    const std::uint8_t d[4] = {255, 0, 0, 0};
    EXPECT_NEAR(psnrBytes(c, d, 4), 10.0 * std::log10(4.0), 1e-12);
}

TEST(Bc7Quality, CompressesLayersAndChecksTheTopLevel) {
    const LayerData layer = sourceLayer(32, 2, 6, 0);
    LayerData out;
    double minPsnr = 0;
    ASSERT_TRUE(compressLayerToBc7(layer, 32, out, nullptr, 2, true, minPsnr));
    ASSERT_EQ(out.size(), 2u);
    for (const LayerSlice& slice : out) {
        ASSERT_EQ(slice.size(), 6u);
        for (std::size_t j = 0; j < slice.size(); ++j) {
            const std::uint32_t side = std::max(1u, 32u >> j);
            EXPECT_EQ(slice[j].size(), mipLevelSize(TextureFormat::Bc7, side, side));
        }
    }
    EXPECT_GE(minPsnr, kBc7QualityThreshold);
    EXPECT_LT(minPsnr, 99.0);

    LayerData none;
    EXPECT_TRUE(compressLayerToBc7({}, 32, none, nullptr, 1, true, minPsnr));
    EXPECT_TRUE(none.empty());
}

TEST(Bc7Quality, NoiseFailsTheCheckAndCancellingStops) {
    const ImageRgba8 noise = test::noiseImage(16, 16, 5, true);
    const LayerData layer = {{noise.pixels}};
    LayerData out;
    double minPsnr = 0;
    EXPECT_FALSE(compressLayerToBc7(layer, 16, out, nullptr, 1, false, minPsnr));
    EXPECT_LT(minPsnr, kBc7QualityThreshold);
    EXPECT_EQ(out[0].size(), 1u) << "what was done stays";

    auto cancel = std::make_shared<std::atomic<bool>>(true);
    EXPECT_FALSE(compressLayerToBc7(sourceLayer(16, 1, 3, 0), 16, out, cancel, 1, true, minPsnr));
    EXPECT_TRUE(out[0].empty());
}

TEST(Bc7Quality, LayerSizesAndKeys) {
    EXPECT_EQ(layerBc7Size(sourceLayer(16, 2, 5, 0), 16), 2u * 368);
    EXPECT_EQ(layerBc7Size(sourceLayer(16, 1, 6, 0), 16), 0u) << "more levels than 16 has";
    EXPECT_EQ(layerBc7Size(sourceLayer(16, 1, 2, 0), 8), 0u) << "level not of the size";
    EXPECT_EQ(layerBc7Size({}, 16), 0u);
    EXPECT_EQ(layerBc7Size(sourceLayer(16, 1, 1, 0), 0), 0u);

    const LayerData a = sourceLayer(8, 1, 1, 0);
    const LayerData b = sourceLayer(8, 1, 1, 1);
    EXPECT_NE(bc7CacheKey(a, 512), bc7CacheKey(b, 512));
    EXPECT_NE(bc7CacheKey(a, 512), bc7CacheKey(a, 513));
    EXPECT_EQ(bc7CacheKey(b, bc7CacheKey(a, 512)), bc7CacheKey(b, bc7CacheKey(a, 512)));
    // The empty layer leaves only the seed's mix.
    EXPECT_EQ(bc7CacheKey({}, 0), 0x14650FB0739D0383ull);
}

TEST(Bc7Quality, CachePathUnderTheUserDataFolder) {
    TempDir dir;
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(bc7CachePath("terreno_capas", 0xABC),
              dir / "Quorlan" / "Cache" / "terreno_capas_0000000000000abc.bc7");
    if (old != nullptr) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

class LayerCacheFile : public ::testing::Test {
protected:
    void SetUp() override {
        sources_ = {sourceLayer(16, 2, 5, 0), sourceLayer(16, 1, 3, 9), sourceLayer(16, 1, 5, 3)};
        cache_.present = {1, 0, 1};
        cache_.layers.resize(3);
        double minPsnr = 0;
        ASSERT_TRUE(
            compressLayerToBc7(sources_[0], 16, cache_.layers[0], nullptr, 1, true, minPsnr));
        ASSERT_TRUE(
            compressLayerToBc7(sources_[2], 16, cache_.layers[2], nullptr, 1, true, minPsnr));
        path_ = dir_ / "cache" / "arboles_0000000000000001.bc7";
        ASSERT_TRUE(writeBc7Cache(path_, 1, 16, pointers(), cache_));
    }

    std::vector<const LayerData*> pointers() const {
        return {&sources_[0], &sources_[1], &sources_[2]};
    }

    TempDir dir_;
    std::vector<LayerData> sources_;
    Bc7LayerCache cache_;
    std::filesystem::path path_;
};

TEST_F(LayerCacheFile, RoundTrip) {
    Bc7LayerCache loaded;
    ASSERT_TRUE(loadBc7Cache(path_, 1, 16, pointers(), loaded));
    EXPECT_EQ(loaded.present, cache_.present);
    EXPECT_EQ(loaded.layers[0], cache_.layers[0]);
    EXPECT_TRUE(loaded.layers[1].empty());
    EXPECT_EQ(loaded.layers[2], cache_.layers[2]);
    EXPECT_EQ(std::filesystem::file_size(path_), 24u + 12 * 3 + 368 * 3);
    const std::vector<std::uint8_t> bytes = test::readAll(path_);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ABC7");
}

TEST_F(LayerCacheFile, RejectsAnythingThatDoesNotMatch) {
    const std::vector<std::uint8_t> good = test::readAll(path_);
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::uint64_t key = 1;
        std::uint32_t size = 16;
        std::function<void(std::vector<LayerData>&)> reshape = {};
    };
    const auto setU32 = [](std::vector<std::uint8_t>& bytes, std::size_t offset,
                           std::uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); };
    const std::vector<Case> cases = {
        {"one extra byte", [](auto& b) { b.push_back(0); }},
        {"one byte short", [](auto& b) { b.pop_back(); }},
        {"wrong magic", [](auto& b) { b[3] = '8'; }},
        {"version 2", [&](auto& b) { setU32(b, 4, 2); }},
        {"another key", [](auto&) {}, 2},
        {"another size", [](auto&) {}, 1, 32},
        {"another layer count", [&](auto& b) { setU32(b, 20, 4); }},
        {"another slice count", [&](auto& b) { setU32(b, 24, 3); }},
        {"another mip count", [&](auto& b) { setU32(b, 28, 4); }},
        {"present flag 2", [&](auto& b) { setU32(b, 32 + 12, 2); }},
        {"a source changed shape", [](auto&) {}, 1, 16,
         [](std::vector<LayerData>& sources) { sources[2][0].pop_back(); }},
        {"empty", [](auto& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        test::writeAll(path_, bytes);
        std::vector<LayerData> sources = sources_;
        if (c.reshape) {
            c.reshape(sources);
        }
        Bc7LayerCache loaded;
        loaded.present = {9};
        EXPECT_FALSE(
            loadBc7Cache(path_, c.key, c.size, {&sources[0], &sources[1], &sources[2]}, loaded))
            << c.name;
        EXPECT_TRUE(loaded.present.empty()) << c.name;
    }
    Bc7LayerCache loaded;
    EXPECT_FALSE(loadBc7Cache({}, 1, 16, pointers(), loaded)) << "no path";
    EXPECT_FALSE(loadBc7Cache(dir_ / "missing.bc7", 1, 16, pointers(), loaded));
    EXPECT_FALSE(loadBc7Cache(path_, 1, 16, {&sources_[0], nullptr, &sources_[2]}, loaded));
}

TEST_F(LayerCacheFile, WriteRefusesMismatchedCachesAndKeepsTheOldFile) {
    const std::vector<std::uint8_t> before = test::readAll(path_);
    struct Case {
        const char* name;
        std::function<void(Bc7LayerCache&)> damage;
    };
    const Case cases[] = {
        {"level of the wrong size", [](Bc7LayerCache& c) { c.layers[0][1][0].pop_back(); }},
        {"missing level", [](Bc7LayerCache& c) { c.layers[0][1].pop_back(); }},
        {"missing slice", [](Bc7LayerCache& c) { c.layers[0].pop_back(); }},
        {"present count", [](Bc7LayerCache& c) { c.present.pop_back(); }},
        {"layer count", [](Bc7LayerCache& c) { c.layers.pop_back(); }},
    };
    for (const Case& c : cases) {
        Bc7LayerCache cache = cache_;
        c.damage(cache);
        EXPECT_FALSE(writeBc7Cache(path_, 1, 16, pointers(), cache)) << c.name;
        EXPECT_EQ(test::readAll(path_), before) << c.name;
    }
    EXPECT_FALSE(writeBc7Cache({}, 1, 16, pointers(), cache_));
    EXPECT_FALSE(writeBc7Cache(path_, 1, 0, pointers(), cache_));
    EXPECT_FALSE(writeBc7Cache(path_, 1, 16, {}, Bc7LayerCache{}));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(path_.parent_path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

} // namespace
} // namespace quorlan::asset
