#include "gfx/MipChain.h"

#include "gfx/BlockDecode.h"
#include "gfx/detail/TextureInternals.h"
#include "tests/gfx/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <system_error>

namespace quorlan::asset {
namespace {

// The decoded pixel (x, y) of mip level `level` of a compressed texture.
std::array<std::uint8_t, 4> decodedPixel(const TextureData& texture, std::uint32_t level,
                                         std::uint32_t x, std::uint32_t y) {
    const std::uint64_t offset = mipChainSize(texture.format, texture.width, texture.height, level);
    const std::uint32_t w = std::max(1u, texture.width >> level);
    const std::uint32_t h = std::max(1u, texture.height >> level);
    TextureData one;
    one.format = texture.format;
    one.width = w;
    one.height = h;
    one.pixels.assign(texture.pixels.begin() + std::ptrdiff_t(offset), texture.pixels.end());
    const std::vector<std::uint8_t> decoded = gfx::decodeBlockCompressed(one);
    std::array<std::uint8_t, 4> p{};
    std::memcpy(p.data(), decoded.data() + (std::size_t{y} * w + x) * 4, 4);
    return p;
}

TEST(MipChain, ChainsRunDownToOnePixel) {
    struct Case {
        std::uint32_t width, height, levels;
        std::size_t bytes;
    };
    const Case cases[] = {
        {1, 1, 1, 16}, {5, 3, 3, 32 + 16 + 16}, {8, 1, 4, 32 + 16 + 16 + 16}, {16, 16, 5, 368}};
    for (const Case& c : cases) {
        TextureData texture = test::textureFrom(test::gradientImage(c.width, c.height));
        ASSERT_TRUE(compressTexture(texture)) << c.width << "x" << c.height;
        EXPECT_EQ(texture.format, TextureFormat::Bc7);
        EXPECT_EQ(texture.mipLevels, c.levels) << c.width << "x" << c.height;
        EXPECT_EQ(texture.pixels.size(), c.bytes) << c.width << "x" << c.height;
        EXPECT_EQ(texture.width, c.width);
    }
}

TEST(MipChain, UsageAndAlphaChooseTheFormat) {
    struct Case {
        const char* name;
        TextureUsage usage;
        std::uint8_t alpha;
        bool bump;
        TextureFormat format;
        std::int8_t hasAlpha;
    };
    const Case cases[] = {
        {"opaque colour", TextureUsage::Color, 255, false, TextureFormat::Bc1, 0},
        {"colour at alpha 250", TextureUsage::Color, 250, false, TextureFormat::Bc1, 0},
        {"colour at alpha 249", TextureUsage::Color, 249, false, TextureFormat::Bc7, 0},
        {"colour at alpha 127", TextureUsage::Color, 127, false, TextureFormat::Bc7, 1},
        {"opaque data", TextureUsage::Data, 255, false, TextureFormat::Bc1, 0},
        {"translucent data", TextureUsage::Data, 200, false, TextureFormat::Bc7, 0},
        {"normal", TextureUsage::Normal, 255, false, TextureFormat::Bc7, 0},
        {"mixed", TextureUsage::Mixed, 255, false, TextureFormat::Bc7, 0},
        {"interface", TextureUsage::Interface, 255, false, TextureFormat::Bc7, 0},
        {"unspecified", TextureUsage::Unspecified, 255, false, TextureFormat::Bc7, 0},
        {"bump-mapped colour", TextureUsage::Color, 255, true, TextureFormat::Bc7, 0},
    };
    for (const Case& c : cases) {
        ImageRgba8 image = test::gradientImage(8, 8);
        image.pixels[3 + 4 * 9] = c.alpha; // one pixel decides
        TextureData texture = test::textureFrom(image, c.usage);
        texture.isBumpMap = c.bump;
        ASSERT_TRUE(compressTexture(texture)) << c.name;
        EXPECT_EQ(texture.format, c.format) << c.name;
        EXPECT_EQ(texture.hasAlpha, c.hasAlpha) << c.name;
        EXPECT_EQ(texture.pixels.size(),
                  c.format == TextureFormat::Bc1 ? 8u * 4 + 8 * 3 : 16u * 4 + 16 * 3)
            << c.name;
    }
}

TEST(MipChain, RecognisesNormalMapsByTheirColours) {
    const auto uniform = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return test::makeImage(32, 32, [=](std::uint32_t, std::uint32_t, std::uint8_t* p) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        });
    };
    const ImageRgba8 flat = uniform(128, 128, 255);
    const ImageRgba8 grey = uniform(200, 200, 200);
    EXPECT_TRUE(looksLikeNormalMap(flat.pixels.data(), flat.pixels.size()));
    EXPECT_FALSE(looksLikeNormalMap(grey.pixels.data(), grey.pixels.size()));
    EXPECT_FALSE(looksLikeNormalMap(nullptr, 0));
}

TEST(MipChain, NormalMipsAreRenormalisedUnlessTheyCancelOut) {
    struct Case {
        const char* name;
        std::uint8_t texels[4][3];
        std::array<std::uint8_t, 3> expected;
    };
    const Case cases[] = {
        // Opposite normals sum to zero: the box average stays.
        {"cancelling", {{0, 0, 255}, {255, 255, 0}, {0, 255, 0}, {255, 0, 255}}, {128, 128, 128}},
        // Two tilted normals average to a short vector that is stretched back to unit length.
        {"tilted",
         {{218, 128, 218}, {38, 128, 218}, {218, 128, 218}, {38, 128, 218}},
         {128, 128, 255}},
    };
    for (const Case& c : cases) {
        ImageRgba8 image =
            test::makeImage(2, 2, [&](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
                std::memcpy(p, c.texels[y * 2 + x], 3);
                p[3] = 255;
            });
        TextureData texture = test::textureFrom(image, TextureUsage::Normal);
        ASSERT_TRUE(compressTexture(texture));
        ASSERT_EQ(texture.mipLevels, 2u);
        const auto pixel = decodedPixel(texture, 1, 0, 0);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(pixel[ch], c.expected[ch], 1) << c.name << " channel " << ch;
        }
    }
}

TEST(MipChain, ColourMipsAverageInLinearLight) {
    // Black and white average to about 188 in sRGB, not to 128.
    ImageRgba8 image = test::makeImage(2, 2, [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
        const std::uint8_t v = (x + y) % 2 ? 255 : 0;
        p[0] = p[1] = p[2] = v;
        p[3] = 255;
    });
    TextureData colour = test::textureFrom(image, TextureUsage::Mixed);
    colour.usage = TextureUsage::Color;
    ASSERT_TRUE(compressTexture(colour));
    EXPECT_NEAR(decodedPixel(colour, 1, 0, 0)[0], 188, 4);
    TextureData data = test::textureFrom(image, TextureUsage::Data);
    ASSERT_TRUE(compressTexture(data));
    EXPECT_NEAR(decodedPixel(data, 1, 0, 0)[0], 128, 4);
}

TEST(MipChain, RefusesUnusableTexturesUnchanged) {
    struct Case {
        const char* name;
        TextureData texture;
    };
    TextureData bc7 = test::textureFrom(test::gradientImage(4, 4));
    bc7.format = TextureFormat::Bc7;
    TextureData shortPixels = test::textureFrom(test::gradientImage(4, 4));
    shortPixels.pixels.pop_back();
    TextureData zero = test::textureFrom(test::gradientImage(4, 4));
    zero.width = 0;
    TextureData huge = test::textureFrom(test::gradientImage(4, 4));
    huge.width = huge.height = 0xFFFFFFFFu;
    for (Case c : {Case{"not rgba8", bc7}, Case{"pixels one byte short", shortPixels},
                   Case{"zero side", zero}, Case{"sides that overflow", huge}}) {
        const TextureData before = c.texture;
        EXPECT_FALSE(compressTexture(c.texture)) << c.name;
        EXPECT_EQ(c.texture.pixels, before.pixels) << c.name;
        EXPECT_EQ(c.texture.format, before.format) << c.name;
    }
    EXPECT_EQ(gfx::detail::activeTextureCompressions(), 0u);
}

TEST(MipChain, ThreadsDoNotChangeTheResult) {
    initBc7EncoderTables();
    const ImageRgba8 image = test::noiseImage(61, 45, 11, true);
    const Bc7EncoderSettings settings;
    for (bool bc1 : {false, true}) {
        const std::size_t size =
            std::size_t(mipLevelSize(bc1 ? TextureFormat::Bc1 : TextureFormat::Bc7, 61, 45));
        std::vector<std::uint8_t> single(size);
        std::vector<std::uint8_t> eight(size);
        std::vector<std::uint8_t> failing(size);
        compressBlockRows(image.pixels.data(), 61, 45, single.data(), settings, 1, bc1);
        compressBlockRows(image.pixels.data(), 61, 45, eight.data(), settings, 8, bc1);
        // Only two of the seven workers can start; the rest of the work is not lost.
        int started = 0;
        gfx::detail::compressBlockRowsWith(image.pixels.data(), 61, 45, failing.data(), settings, 8,
                                           bc1, [&](std::function<void()> work) {
                                               if (++started > 2) {
                                                   throw std::system_error(std::make_error_code(
                                                       std::errc::resource_unavailable_try_again));
                                               }
                                               return std::thread(std::move(work));
                                           });
        EXPECT_EQ(single, eight) << (bc1 ? "bc1" : "bc7");
        EXPECT_EQ(single, failing) << (bc1 ? "bc1" : "bc7");
        EXPECT_EQ(started, 3);
    }
}

TEST(MipChain, SingleLevelBc7ForLayers) {
    const ImageRgba8 image = test::gradientImage(12, 8);
    const std::vector<std::uint8_t> blocks = compressRgbaToBc7(image.pixels.data(), 12, 8, 0);
    EXPECT_EQ(blocks.size(), 6u * 16);
    EXPECT_TRUE(compressRgbaToBc7(nullptr, 12, 8, 2).empty());
    EXPECT_TRUE(compressRgbaToBc7(image.pixels.data(), 0, 8, 2).empty());
}

TEST(MipChain, QualityOfSmoothImages) {
    const ImageRgba8 image = test::gradientImage(64, 64);
    TextureData texture = test::textureFrom(image, TextureUsage::Mixed);
    ASSERT_TRUE(compressTexture(texture));
    const std::vector<std::uint8_t> decoded = gfx::decodeBlockCompressed(texture);
    ASSERT_EQ(decoded.size(), image.pixels.size());
    double worst = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        worst = std::max(worst, std::abs(double(decoded[i]) - double(image.pixels[i])));
    }
    EXPECT_LE(worst, 24.0);
}

} // namespace
} // namespace quorlan::asset
