#include "gfx/BlockDecode.h"
#include "gfx/detail/Bc7Tables.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace quorlan::gfx {
namespace {

using asset::TextureData;
using asset::TextureFormat;

TextureData blocksOf(TextureFormat format, std::uint32_t width, std::uint32_t height,
                     std::vector<std::uint8_t> bytes) {
    TextureData texture;
    texture.format = format;
    texture.width = width;
    texture.height = height;
    texture.pixels = std::move(bytes);
    return texture;
}

std::array<std::uint8_t, 4> pixelAt(const std::vector<std::uint8_t>& image, std::uint32_t width,
                                    std::uint32_t x, std::uint32_t y) {
    std::array<std::uint8_t, 4> p;
    std::memcpy(p.data(), image.data() + (std::size_t{y} * width + x) * 4, 4);
    return p;
}

using Rgba = std::array<std::uint8_t, 4>;

// A BC1 block whose 16 pixels all use `index`.
std::array<std::uint8_t, 8> bc1Block(std::uint16_t c0, std::uint16_t c1, unsigned index) {
    std::array<std::uint8_t, 8> b{};
    b[0] = std::uint8_t(c0);
    b[1] = std::uint8_t(c0 >> 8);
    b[2] = std::uint8_t(c1);
    b[3] = std::uint8_t(c1 >> 8);
    std::uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        indices |= index << (2 * i);
    }
    std::memcpy(b.data() + 4, &indices, 4);
    return b;
}

TEST(BlockDecode, RefusesWhatItCannotDecode) {
    struct Case {
        const char* name;
        TextureData texture;
    };
    const std::vector<Case> cases = {
        {"rgba8", blocksOf(TextureFormat::Rgba8, 4, 4, std::vector<std::uint8_t>(64))},
        {"unknown format", blocksOf(TextureFormat(7), 4, 4, std::vector<std::uint8_t>(16))},
        {"zero width", blocksOf(TextureFormat::Bc1, 0, 4, std::vector<std::uint8_t>(8))},
        {"zero height", blocksOf(TextureFormat::Bc7, 4, 0, std::vector<std::uint8_t>(16))},
        {"one byte short", blocksOf(TextureFormat::Bc1, 6, 6, std::vector<std::uint8_t>(31))},
        {"huge sides",
         blocksOf(TextureFormat::Bc7, 0xFFFFFFFFu, 0xFFFFFFFFu, std::vector<std::uint8_t>(64))},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(decodeBlockCompressed(c.texture).empty()) << c.name;
    }
}

TEST(BlockDecode, EdgeBlocksKeepOnlyPixelsInsideTheImage) {
    // 6x6 reads 2x2 blocks; each block is a different solid colour.
    const std::uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t colour : colours) {
        const auto block = bc1Block(colour, colour, 0);
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    const TextureData texture = blocksOf(TextureFormat::Bc1, 6, 6, bytes);
    std::vector<std::uint8_t> withExtra = bytes;
    withExtra.resize(40, 0xAB); // smaller levels follow and are ignored
    const std::vector<std::uint8_t> image = decodeBlockCompressed(texture);
    ASSERT_EQ(image.size(), 6u * 6 * 4);
    EXPECT_EQ(decodeBlockCompressed(blocksOf(TextureFormat::Bc1, 6, 6, withExtra)), image);
    EXPECT_EQ(pixelAt(image, 6, 3, 3), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(image, 6, 5, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(image, 6, 0, 5), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(image, 6, 5, 5), (Rgba{255, 255, 255, 255}));

    const auto one = bc1Block(0xF800, 0x001F, 3);
    const std::vector<std::uint8_t> single =
        decodeBlockCompressed(blocksOf(TextureFormat::Bc1, 1, 1, {one.begin(), one.end()}));
    ASSERT_EQ(single.size(), 4u);
    EXPECT_EQ(pixelAt(single, 1, 0, 0), (Rgba{85, 0, 170, 255})) << "pixel 0 of the block";
}

TEST(BlockDecode, Bc1ThreeColourModeAndBc3ColourHalf) {
    const std::uint16_t colour = (20 << 11) | (40 << 5) | 10;
    const Rgba expanded = {std::uint8_t(20 << 3 | 20 >> 2), std::uint8_t(40 << 2 | 40 >> 4),
                           std::uint8_t(10 << 3 | 10 >> 2), 255};
    struct Case {
        const char* name;
        unsigned index;
        Rgba bc1;
    };
    for (const Case& c : {Case{"index 2 is the mean", 2, expanded},
                          Case{"index 3 is transparent black", 3, Rgba{0, 0, 0, 0}}}) {
        const auto block = bc1Block(colour, colour, c.index);
        const auto image =
            decodeBlockCompressed(blocksOf(TextureFormat::Bc1, 4, 4, {block.begin(), block.end()}));
        EXPECT_EQ(pixelAt(image, 4, 2, 1), c.bc1) << c.name;
    }

    // The same endpoints in BC3 decode index 3 to the opaque (c0 + 2 c1 + 1) / 3.
    const std::uint16_t c0 = 0x0000;
    const std::uint16_t c1 = 0xFFFF;
    const auto colourHalf = bc1Block(c0, c1, 3);
    std::vector<std::uint8_t> bc3 = {255, 255, 0, 0, 0, 0, 0, 0};
    bc3.insert(bc3.end(), colourHalf.begin(), colourHalf.end());
    const auto image = decodeBlockCompressed(blocksOf(TextureFormat::Bc3, 4, 4, bc3));
    EXPECT_EQ(pixelAt(image, 4, 0, 0), (Rgba{170, 170, 170, 255}));
}

TEST(BlockDecode, SingleChannelBlocks) {
    const auto bc4 = [](std::uint8_t e0, std::uint8_t e1, unsigned index) {
        std::vector<std::uint8_t> b = {e0, e1};
        std::uint64_t indices = 0;
        for (int i = 0; i < 16; ++i) {
            indices |= std::uint64_t(index) << (3 * i);
        }
        for (int i = 0; i < 6; ++i) {
            b.push_back(std::uint8_t(indices >> (8 * i)));
        }
        return b;
    };
    struct Case {
        const char* name;
        std::uint8_t e0, e1;
        unsigned index;
        std::uint8_t value;
    };
    for (const Case& c :
         {Case{"six-value index 6", 0, 255, 6, 0}, Case{"six-value index 7", 0, 255, 7, 255},
          Case{"six-value index 2", 0, 255, 2, 51}, Case{"eight-value index 2", 255, 0, 2, 219}}) {
        const auto image =
            decodeBlockCompressed(blocksOf(TextureFormat::Bc4, 4, 4, bc4(c.e0, c.e1, c.index)));
        EXPECT_EQ(pixelAt(image, 4, 1, 1), (Rgba{c.value, 0, 0, 255})) << c.name;
    }

    std::vector<std::uint8_t> bc5 = bc4(255, 0, 2);
    const std::vector<std::uint8_t> green = bc4(10, 10, 0);
    bc5.insert(bc5.end(), green.begin(), green.end());
    const auto image = decodeBlockCompressed(blocksOf(TextureFormat::Bc5, 4, 4, bc5));
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(pixelAt(image, 4, i % 4, i / 4), (Rgba{219, 10, 0, 255})) << i;
    }
}

TEST(BlockDecode, Bc2ExplicitAlpha) {
    std::vector<std::uint8_t> block = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    const auto colour = bc1Block(0xFFFF, 0x0000, 0);
    block.insert(block.end(), colour.begin(), colour.end());
    const auto image = decodeBlockCompressed(blocksOf(TextureFormat::Bc2, 4, 4, block));
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(pixelAt(image, 4, i % 4, i / 4)[3], i * 17) << i;
    }
}

// Writes a BC7 block field by field, least significant bit first.
class Bc7Bits {
public:
    void put(unsigned value, unsigned count) {
        for (unsigned i = 0; i < count; ++i, ++position_) {
            bytes_[position_ / 8] |= std::uint8_t(((value >> i) & 1) << (position_ % 8));
        }
    }
    std::vector<std::uint8_t> bytes() const {
        EXPECT_EQ(position_, 128u);
        return {bytes_, bytes_ + 16};
    }

private:
    std::uint8_t bytes_[16] = {};
    unsigned position_ = 0;
};

std::uint8_t lerp(unsigned e0, unsigned e1, unsigned weight) {
    return std::uint8_t(((64 - weight) * e0 + weight * e1 + 32) >> 6);
}

TEST(BlockDecode, Bc7ZeroFirstByteIsTransparentBlack) {
    const auto image =
        decodeBlockCompressed(blocksOf(TextureFormat::Bc7, 4, 4, std::vector<std::uint8_t>(16)));
    EXPECT_EQ(image, std::vector<std::uint8_t>(64, 0));
}

TEST(BlockDecode, Bc7Mode4RotationAndIndexSelection) {
    // Colour endpoints 5 bits, alpha 6 bits; index selection 1 gives colour the 3-bit indices.
    Bc7Bits bits;
    bits.put(1u << 4, 5);
    bits.put(2, 2); // rotation: swap alpha and green
    bits.put(1, 1); // index selection
    const unsigned colour[2][3] = {{4, 8, 31}, {28, 16, 0}};
    const unsigned alpha[2] = {10, 60};
    for (int c = 0; c < 3; ++c) {
        bits.put(colour[0][c], 5);
        bits.put(colour[1][c], 5);
    }
    bits.put(alpha[0], 6);
    bits.put(alpha[1], 6);
    for (int i = 0; i < 16; ++i) {
        bits.put(unsigned(i % 4) & (i == 0 ? 1 : 3), i == 0 ? 1 : 2);
    }
    for (int i = 0; i < 16; ++i) {
        bits.put(unsigned(i % 8) & (i == 0 ? 3 : 7), i == 0 ? 2 : 3);
    }
    const auto image = decodeBlockCompressed(blocksOf(TextureFormat::Bc7, 4, 4, bits.bytes()));
    const auto widen5 = [](unsigned v) { return v << 3 | v >> 2; };
    const auto widen6 = [](unsigned v) { return v << 2 | v >> 4; };
    for (int i = 0; i < 16; ++i) {
        const unsigned colourIndex = unsigned(i % 8) & (i == 0 ? 3 : 7);
        const unsigned alphaIndex = unsigned(i % 4) & (i == 0 ? 1 : 3);
        Rgba expected;
        for (int c = 0; c < 3; ++c) {
            expected[c] =
                lerp(widen5(colour[0][c]), widen5(colour[1][c]), detail::kBc7Weights3[colourIndex]);
        }
        expected[3] = lerp(widen6(alpha[0]), widen6(alpha[1]), detail::kBc7Weights2[alphaIndex]);
        std::swap(expected[1], expected[3]);
        EXPECT_EQ(pixelAt(image, 4, i % 4, i / 4), expected) << "pixel " << i;
    }
}

TEST(BlockDecode, Bc7Mode0ThreeSubsetsWithAnchors) {
    // Three subsets of partition 2, 4-bit endpoints plus one p-bit each, 3-bit indices.
    const unsigned partition = 2;
    Bc7Bits bits;
    bits.put(1, 1);
    bits.put(partition, 4);
    unsigned endpoints[6][3];
    for (int e = 0; e < 6; ++e) {
        for (int c = 0; c < 3; ++c) {
            endpoints[e][c] = unsigned(e * 3 + c * 5) % 16;
        }
    }
    for (int c = 0; c < 3; ++c) {
        for (int e = 0; e < 6; ++e) {
            bits.put(endpoints[e][c], 4);
        }
    }
    const unsigned pBits[6] = {1, 0, 0, 1, 1, 1};
    for (unsigned p : pBits) {
        bits.put(p, 1);
    }
    const auto isAnchor = [&](int i) {
        return i == 0 || i == detail::kBc7Anchor3Second[partition] ||
               i == detail::kBc7Anchor3Third[partition];
    };
    unsigned indices[16];
    for (int i = 0; i < 16; ++i) {
        indices[i] = unsigned(i * 5) % (isAnchor(i) ? 4 : 8);
        bits.put(indices[i], isAnchor(i) ? 2 : 3);
    }
    const auto image = decodeBlockCompressed(blocksOf(TextureFormat::Bc7, 4, 4, bits.bytes()));
    for (int i = 0; i < 16; ++i) {
        const unsigned subset = detail::kBc7Partitions3[partition][i];
        Rgba expected;
        for (int c = 0; c < 3; ++c) {
            const unsigned e0 = endpoints[2 * subset][c] << 1 | pBits[2 * subset];
            const unsigned e1 = endpoints[2 * subset + 1][c] << 1 | pBits[2 * subset + 1];
            expected[c] =
                lerp(e0 << 3 | e0 >> 2, e1 << 3 | e1 >> 2, detail::kBc7Weights3[indices[i]]);
        }
        expected[3] = 255;
        EXPECT_EQ(pixelAt(image, 4, i % 4, i / 4), expected) << "pixel " << i;
    }
}

TEST(BlockDecode, Bc7PartitionTablesAreConsistent) {
    for (unsigned p = 0; p < 64; ++p) {
        EXPECT_EQ(detail::bc7Subset2(p, 0), 0) << "two subsets, partition " << p;
        EXPECT_EQ(detail::bc7Subset2(p, detail::kBc7Anchor2[p]), 1) << "partition " << p;
        EXPECT_EQ(detail::kBc7Partitions3[p][0], 0) << "three subsets, partition " << p;
        EXPECT_EQ(detail::kBc7Partitions3[p][detail::kBc7Anchor3Second[p]], 1) << p;
        EXPECT_EQ(detail::kBc7Partitions3[p][detail::kBc7Anchor3Third[p]], 2) << p;
    }
}

} // namespace
} // namespace quorlan::gfx
