// Images, files and process-wide texture settings for the gfx tests.
#pragma once

#include "gfx/ImageFile.h"
#include "gfx/TextureCache.h"
#include "gfx/TexturePreparation.h"
#include "gfx/TextureSources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

namespace quorlan::test {

// An RGBA8 image whose pixel (x, y) is `pixel(x, y, rgba)`.
inline asset::ImageRgba8
makeImage(std::uint32_t width, std::uint32_t height,
          const std::function<void(std::uint32_t, std::uint32_t, std::uint8_t*)>& pixel) {
    asset::ImageRgba8 image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            pixel(x, y, image.pixels.data() + (std::size_t{y} * width + x) * 4);
        }
    }
    return image;
}

// Smooth colours whatever the size: what photos and painted textures look like to an encoder.
inline asset::ImageRgba8 gradientImage(std::uint32_t width, std::uint32_t height,
                                       std::uint8_t alpha = 255) {
    return makeImage(width, height, [&](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
        p[0] = std::uint8_t(128 + 80 * std::sin(x * 0.07 + y * 0.03));
        p[1] = std::uint8_t(128 + 80 * std::cos(y * 0.06 - x * 0.02));
        p[2] = std::uint8_t(128 + 60 * std::sin(x * 0.05) * std::cos(y * 0.04));
        p[3] = alpha;
    });
}

inline asset::ImageRgba8 noiseImage(std::uint32_t width, std::uint32_t height, std::uint32_t seed,
                                    bool randomAlpha) {
    std::mt19937 random(seed);
    return makeImage(width, height, [&](std::uint32_t, std::uint32_t, std::uint8_t* p) {
        for (int c = 0; c < 4; ++c) {
            p[c] = std::uint8_t(random());
        }
        if (!randomAlpha) {
            p[3] = 255;
        }
    });
}

inline asset::TextureData
textureFrom(const asset::ImageRgba8& image,
            asset::TextureUsage usage = asset::TextureUsage::Unspecified) {
    asset::TextureData texture;
    texture.name = "prueba";
    texture.width = image.width;
    texture.height = image.height;
    texture.pixels = image.pixels;
    texture.usage = usage;
    return texture;
}

inline std::vector<std::uint8_t> readAll(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    assets::readFileBytes(path, bytes);
    return bytes;
}

inline void writeAll(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    if (!bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    }
    std::fclose(file);
}

// Leaves the process-wide texture settings and hooks as a fresh process has them.
class TextureSettingsFixture : public ::testing::Test {
protected:
    void TearDown() override {
        asset::setTextureCacheDirectory({});
        asset::setPortableRoot({});
        asset::setTextureLoader({});
        asset::setTextureKeyResolver({});
        assets::setMaxTextureSize(0);
        assets::setCompressedTexturesUnsupported(false);
    }
};

} // namespace quorlan::test
