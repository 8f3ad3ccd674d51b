#include "gfx/BlockDecode.h"

#include "gfx/detail/Bc7Tables.h"

#include <algorithm>
#include <cstring>

namespace quorlan::gfx {
namespace {

using asset::TextureFormat;

std::uint16_t readU16(const std::uint8_t* bytes) {
    return std::uint16_t(bytes[0] | bytes[1] << 8);
}

// Colour half of BC1, BC2 and BC3; `threeColourAllowed` only for BC1.
void decodeColourBlock(const std::uint8_t* block, std::uint8_t* tile, bool threeColourAllowed) {
    const std::uint16_t c0 = readU16(block);
    const std::uint16_t c1 = readU16(block + 2);
    std::uint8_t palette[4][4];
    const auto expand = [](std::uint16_t c, std::uint8_t* out) {
        const unsigned r5 = (c >> 11) & 31;
        const unsigned g6 = (c >> 5) & 63;
        const unsigned b5 = c & 31;
        out[0] = std::uint8_t(r5 << 3 | r5 >> 2);
        out[1] = std::uint8_t(g6 << 2 | g6 >> 4);
        out[2] = std::uint8_t(b5 << 3 | b5 >> 2);
        out[3] = 255;
    };
    expand(c0, palette[0]);
    expand(c1, palette[1]);
    if (threeColourAllowed && c0 <= c1) {
        for (int c = 0; c < 3; ++c) {
            palette[2][c] = std::uint8_t((palette[0][c] + palette[1][c] + 1) >> 1);
            palette[3][c] = 0;
        }
        palette[2][3] = 255;
        palette[3][3] = 0;
    } else {
        for (int c = 0; c < 3; ++c) {
            palette[2][c] = std::uint8_t((2 * palette[0][c] + palette[1][c] + 1) / 3);
            palette[3][c] = std::uint8_t((palette[0][c] + 2 * palette[1][c] + 1) / 3);
        }
        palette[2][3] = 255;
        palette[3][3] = 255;
    }
    const std::uint32_t indices = std::uint32_t(block[4]) | std::uint32_t(block[5]) << 8 |
                                  std::uint32_t(block[6]) << 16 | std::uint32_t(block[7]) << 24;
    for (int i = 0; i < 16; ++i) {
        std::memcpy(tile + i * 4, palette[(indices >> (2 * i)) & 3], 4);
    }
}

// BC3 alpha, BC4 and each half of BC5: one 8-bit channel written into `channel` of every pixel.
void decodeSingleChannel(const std::uint8_t* block, std::uint8_t* tile, int channel) {
    const unsigned e0 = block[0];
    const unsigned e1 = block[1];
    std::uint8_t values[8];
    values[0] = std::uint8_t(e0);
    values[1] = std::uint8_t(e1);
    if (e0 > e1) {
        for (unsigned i = 2; i < 8; ++i) {
            values[i] = std::uint8_t(((8 - i) * e0 + (i - 1) * e1 + 3) / 7);
        }
    } else {
        for (unsigned i = 2; i < 6; ++i) {
            values[i] = std::uint8_t(((6 - i) * e0 + (i - 1) * e1 + 2) / 5);
        }
        values[6] = 0;
        values[7] = 255;
    }
    std::uint64_t indices = 0;
    for (int i = 0; i < 6; ++i) {
        indices |= std::uint64_t(block[2 + i]) << (8 * i);
    }
    for (int i = 0; i < 16; ++i) {
        tile[i * 4 + channel] = values[(indices >> (3 * i)) & 7];
    }
}

class BitReader {
public:
    explicit BitReader(const std::uint8_t* block) : block_(block) {}

    unsigned read(unsigned count) {
        unsigned value = 0;
        for (unsigned i = 0; i < count; ++i, ++position_) {
            value |= unsigned((block_[position_ >> 3] >> (position_ & 7)) & 1) << i;
        }
        return value;
    }

private:
    const std::uint8_t* block_;
    unsigned position_ = 0;
};

struct Bc7Mode {
    unsigned subsets;
    unsigned partitionBits;
    unsigned rotationBits;
    unsigned indexSelectionBits;
    unsigned colourBits;
    unsigned alphaBits;
    unsigned endpointPBits;
    unsigned sharedPBits;
    unsigned indexBits;
    unsigned secondIndexBits;
};

constexpr Bc7Mode kBc7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

const std::uint32_t* bc7Weights(unsigned bits) {
    switch (bits) {
    case 2:
        return detail::kBc7Weights2;
    case 3:
        return detail::kBc7Weights3;
    default:
        return detail::kBc7Weights4;
    }
}

unsigned subsetOf(const Bc7Mode& mode, unsigned partition, int pixel) {
    if (mode.subsets == 2) {
        return unsigned(detail::bc7Subset2(partition, pixel));
    }
    if (mode.subsets == 3) {
        return detail::kBc7Partitions3[partition][pixel];
    }
    return 0;
}

bool isAnchor(const Bc7Mode& mode, unsigned partition, int pixel) {
    if (pixel == 0) {
        return true;
    }
    if (mode.subsets == 2) {
        return pixel == detail::kBc7Anchor2[partition];
    }
    if (mode.subsets == 3) {
        return pixel == detail::kBc7Anchor3Second[partition] ||
               pixel == detail::kBc7Anchor3Third[partition];
    }
    return false;
}

std::uint8_t widen(unsigned value, unsigned bits) {
    return std::uint8_t((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

void decodeBc7(const std::uint8_t* block, std::uint8_t* tile) {
    if (block[0] == 0) {
        std::memset(tile, 0, 64);
        return;
    }
    const unsigned modeIndex = unsigned(__builtin_ctz(block[0]));
    const Bc7Mode& mode = kBc7Modes[modeIndex];
    BitReader bits(block);
    bits.read(modeIndex + 1);
    const unsigned partition = bits.read(mode.partitionBits);
    const unsigned rotation = bits.read(mode.rotationBits);
    const unsigned indexSelection = bits.read(mode.indexSelectionBits);

    const unsigned endpoints = mode.subsets * 2;
    unsigned raw[6][4] = {};
    for (unsigned c = 0; c < 3; ++c) {
        for (unsigned e = 0; e < endpoints; ++e) {
            raw[e][c] = bits.read(mode.colourBits);
        }
    }
    for (unsigned e = 0; e < endpoints && mode.alphaBits > 0; ++e) {
        raw[e][3] = bits.read(mode.alphaBits);
    }
    unsigned colourBits = mode.colourBits;
    unsigned alphaBits = mode.alphaBits;
    if (mode.endpointPBits != 0 || mode.sharedPBits != 0) {
        unsigned pBits[6] = {};
        if (mode.endpointPBits != 0) {
            for (unsigned e = 0; e < endpoints; ++e) {
                pBits[e] = bits.read(1);
            }
        } else {
            for (unsigned s = 0; s < mode.subsets; ++s) {
                pBits[2 * s] = pBits[2 * s + 1] = bits.read(1);
            }
        }
        for (unsigned e = 0; e < endpoints; ++e) {
            for (unsigned c = 0; c < 4; ++c) {
                raw[e][c] = raw[e][c] << 1 | pBits[e];
            }
        }
        ++colourBits;
        if (alphaBits != 0) {
            ++alphaBits;
        }
    }
    std::uint8_t endpoint[6][4];
    for (unsigned e = 0; e < endpoints; ++e) {
        for (unsigned c = 0; c < 3; ++c) {
            endpoint[e][c] = widen(raw[e][c], colourBits);
        }
        endpoint[e][3] = alphaBits != 0 ? widen(raw[e][3], alphaBits) : 255;
    }

    unsigned primary[16];
    unsigned secondary[16] = {};
    for (int i = 0; i < 16; ++i) {
        primary[i] = bits.read(mode.indexBits - (isAnchor(mode, partition, i) ? 1 : 0));
    }
    if (mode.secondIndexBits != 0) {
        for (int i = 0; i < 16; ++i) {
            secondary[i] = bits.read(mode.secondIndexBits - (i == 0 ? 1 : 0));
        }
    }

    for (int i = 0; i < 16; ++i) {
        const unsigned subset = subsetOf(mode, partition, i);
        const std::uint8_t* e0 = endpoint[2 * subset];
        const std::uint8_t* e1 = endpoint[2 * subset + 1];
        unsigned colourIndex = primary[i];
        unsigned colourIndexBits = mode.indexBits;
        unsigned alphaIndex = primary[i];
        unsigned alphaIndexBits = mode.indexBits;
        if (mode.secondIndexBits != 0) {
            alphaIndex = secondary[i];
            alphaIndexBits = mode.secondIndexBits;
            if (indexSelection != 0) {
                std::swap(colourIndex, alphaIndex);
                std::swap(colourIndexBits, alphaIndexBits);
            }
        }
        const std::uint32_t wc = bc7Weights(colourIndexBits)[colourIndex];
        const std::uint32_t wa = bc7Weights(alphaIndexBits)[alphaIndex];
        std::uint8_t* out = tile + i * 4;
        for (int c = 0; c < 3; ++c) {
            out[c] = std::uint8_t(((64 - wc) * e0[c] + wc * e1[c] + 32) >> 6);
        }
        out[3] = std::uint8_t(((64 - wa) * e0[3] + wa * e1[3] + 32) >> 6);
        if (rotation != 0) {
            std::swap(out[3], out[rotation - 1]);
        }
    }
}

} // namespace

void decodeBlock(TextureFormat format, const std::uint8_t* block, std::uint8_t* tile) {
    switch (format) {
    case TextureFormat::Bc1:
        decodeColourBlock(block, tile, true);
        break;
    case TextureFormat::Bc2:
        decodeColourBlock(block + 8, tile, false);
        for (int i = 0; i < 16; ++i) {
            tile[i * 4 + 3] = std::uint8_t(((block[i / 2] >> (4 * (i & 1))) & 15) * 17);
        }
        break;
    case TextureFormat::Bc3:
        decodeColourBlock(block + 8, tile, false);
        decodeSingleChannel(block, tile, 3);
        break;
    case TextureFormat::Bc4:
        for (int i = 0; i < 16; ++i) {
            tile[i * 4 + 1] = 0;
            tile[i * 4 + 2] = 0;
            tile[i * 4 + 3] = 255;
        }
        decodeSingleChannel(block, tile, 0);
        break;
    case TextureFormat::Bc5:
        for (int i = 0; i < 16; ++i) {
            tile[i * 4 + 2] = 0;
            tile[i * 4 + 3] = 255;
        }
        decodeSingleChannel(block, tile, 0);
        decodeSingleChannel(block + 8, tile, 1);
        break;
    case TextureFormat::Bc7:
        decodeBc7(block, tile);
        break;
    default:
        std::memset(tile, 0, 64);
        break;
    }
}

std::vector<std::uint8_t> decodeBlockCompressed(const asset::TextureData& texture) {
    const std::uint32_t bytes = asset::blockBytes(texture.format);
    if (bytes == 0 || texture.width == 0 || texture.height == 0) {
        return {};
    }
    const std::uint64_t across = std::max<std::uint64_t>(1, (std::uint64_t{texture.width} + 3) / 4);
    const std::uint64_t down = std::max<std::uint64_t>(1, (std::uint64_t{texture.height} + 3) / 4);
    // Checked this way so huge sides cannot wrap the product into a small number.
    if (texture.pixels.size() / bytes / across < down) {
        return {};
    }
    const std::size_t width = texture.width;
    const std::size_t height = texture.height;
    std::vector<std::uint8_t> out(width * height * 4, 0);
    std::uint8_t tile[64];
    for (std::uint64_t row = 0; row < down; ++row) {
        for (std::uint64_t column = 0; column < across; ++column) {
            decodeBlock(texture.format, texture.pixels.data() + (row * across + column) * bytes,
                        tile);
            const std::size_t x0 = column * 4;
            const std::size_t y0 = row * 4;
            const std::size_t columns = std::min<std::size_t>(4, width - x0);
            const std::size_t rows = std::min<std::size_t>(4, height - y0);
            for (std::size_t y = 0; y < rows; ++y) {
                std::memcpy(out.data() + ((y0 + y) * width + x0) * 4, tile + y * 16, columns * 4);
            }
        }
    }
    return out;
}

} // namespace quorlan::gfx
