#include "gfx/Dds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quorlan::asset {
namespace {

// A DDS file assembled in memory, field by field.
struct DdsFile {
    std::uint32_t width = 16;
    std::uint32_t height = 16;
    std::uint32_t mipCount = 1;
    std::uint32_t flags = 0x4;
    std::string fourCC = "DX10";
    std::uint32_t bitCount = 0;
    std::uint32_t masks[4] = {};
    std::uint32_t dxgi = 98;
    std::size_t dataBytes = 0;

    std::vector<std::uint8_t> build() const {
        const bool extended = fourCC == "DX10" && (flags & 0x4) != 0;
        std::vector<std::uint8_t> bytes(extended ? 148 : 128, 0);
        std::memcpy(bytes.data(), "DDS ", 4);
        put(bytes, 4, 124);
        put(bytes, 12, height);
        put(bytes, 16, width);
        put(bytes, 28, mipCount);
        put(bytes, 80, flags);
        std::memcpy(bytes.data() + 84, fourCC.data(), 4);
        put(bytes, 88, bitCount);
        for (int i = 0; i < 4; ++i) {
            put(bytes, 92 + 4 * i, masks[i]);
        }
        if (extended) {
            put(bytes, 128, dxgi);
        }
        for (std::size_t i = 0; i < dataBytes; ++i) {
            bytes.push_back(std::uint8_t(i * 7));
        }
        return bytes;
    }
    static void put(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
        std::memcpy(bytes.data() + offset, &value, 4);
    }
};

TEST(Dds, FormatsByFourCCAndDxgi) {
    struct Case {
        const char* code;
        std::uint32_t dxgi;
        bool accepted;
        TextureFormat format;
    };
    const Case cases[] = {
        {"DXT1", 0, true, TextureFormat::Bc1},
        {"DXT2", 0, true, TextureFormat::Bc2},
        {"DXT3", 0, true, TextureFormat::Bc2},
        {"DXT4", 0, true, TextureFormat::Bc3},
        {"DXT5", 0, true, TextureFormat::Bc3},
        {"ATI1", 0, true, TextureFormat::Bc4},
        {"BC4U", 0, true, TextureFormat::Bc4},
        {"ATI2", 0, true, TextureFormat::Bc5},
        {"BC5U", 0, true, TextureFormat::Bc5},
        {"BC4S", 0, false, {}},
        {"DX10", 70, true, TextureFormat::Bc1},
        {"DX10", 72, true, TextureFormat::Bc1},
        {"DX10", 73, true, TextureFormat::Bc2},
        {"DX10", 75, true, TextureFormat::Bc2},
        {"DX10", 76, true, TextureFormat::Bc3},
        {"DX10", 78, true, TextureFormat::Bc3},
        {"DX10", 79, true, TextureFormat::Bc4},
        {"DX10", 80, true, TextureFormat::Bc4},
        {"DX10", 81, false, {}},
        {"DX10", 82, true, TextureFormat::Bc5},
        {"DX10", 83, true, TextureFormat::Bc5},
        {"DX10", 84, false, {}},
        {"DX10", 94, false, {}},
        {"DX10", 95, false, {}},
        {"DX10", 96, false, {}},
        {"DX10", 97, true, TextureFormat::Bc7},
        {"DX10", 98, true, TextureFormat::Bc7},
        {"DX10", 99, true, TextureFormat::Bc7},
        {"DX10", 87, false, {}},
        {"DX10", 28, true, TextureFormat::Rgba8},
    };
    for (const Case& c : cases) {
        DdsFile file;
        file.fourCC = c.code;
        file.dxgi = c.dxgi;
        file.dataBytes = 16 * 16 * 4;
        const std::vector<std::uint8_t> bytes = file.build();
        TextureData texture;
        const bool accepted = readDdsMemory(bytes.data(), bytes.size(), texture);
        EXPECT_EQ(accepted, c.accepted) << c.code << " " << c.dxgi;
        if (accepted && c.accepted) {
            EXPECT_EQ(texture.format, c.format) << c.code << " " << c.dxgi;
        }
    }
}

TEST(Dds, CountsTheLevelsThatArePresent) {
    struct Case {
        const char* name;
        std::uint32_t width, height, mipCount;
        std::string fourCC;
        std::size_t dataBytes;
        bool accepted;
        std::uint32_t levels;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"header asks for more than the chain", 16, 16, 10, "DX10", 368, true, 5, 368},
        {"mip count 0 is one level", 16, 16, 0, "DX10", 368, true, 1, 256},
        {"ends inside level 3", 16, 16, 5, "DX10", 256 + 64 + 16 + 8, true, 3, 336},
        {"ends inside level 0", 16, 16, 5, "DX10", 255, false, 0, 0},
        {"5x3 BC1: 2x1 blocks", 5, 3, 1, "DXT1", 16, true, 1, 16},
        {"1x1 BC1: one block", 1, 1, 1, "DXT1", 8, true, 1, 8},
        {"non-square chain to 1x1", 8, 2, 9, "DXT5", 32 + 16 + 16 + 16, true, 4, 80},
    };
    for (const Case& c : cases) {
        DdsFile file;
        file.width = c.width;
        file.height = c.height;
        file.mipCount = c.mipCount;
        file.fourCC = c.fourCC;
        file.dataBytes = c.dataBytes;
        const std::vector<std::uint8_t> bytes = file.build();
        TextureData texture;
        texture.name = "kept";
        ASSERT_EQ(readDdsMemory(bytes.data(), bytes.size(), texture), c.accepted) << c.name;
        EXPECT_EQ(texture.name, "kept") << c.name;
        if (c.accepted) {
            EXPECT_EQ(texture.mipLevels, c.levels) << c.name;
            EXPECT_EQ(texture.pixels.size(), c.bytes) << c.name;
            const std::size_t offset = bytes.size() - c.dataBytes;
            EXPECT_TRUE(std::equal(texture.pixels.begin(), texture.pixels.end(),
                                   bytes.begin() + std::ptrdiff_t(offset)))
                << c.name;
        } else {
            EXPECT_TRUE(texture.pixels.empty()) << c.name << ": record untouched";
            EXPECT_EQ(texture.width, 0u) << c.name;
        }
    }
}

TEST(Dds, UnpacksMaskedPixels) {
    struct Case {
        const char* name;
        std::uint32_t masks[4];
        std::uint32_t value;
        std::uint8_t rgba[4];
    };
    const Case cases[] = {
        {"A8R8G8B8", {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x80112233, {0x11, 0x22, 0x33, 0x80}},
        {"X8R8G8B8 without alpha mask",
         {0xFF0000, 0xFF00, 0xFF, 0},
         0x00112233,
         {0x11, 0x22, 0x33, 255}},
        {"A2R10G10B10 keeps the low bits",
         {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
         (2u << 30) | (0x3ABu << 20) | (0x1CDu << 10) | 0x2EFu,
         {0xAB, 0xCD, 0xEF, 2}},
    };
    for (const Case& c : cases) {
        DdsFile file;
        file.width = 2;
        file.height = 1;
        file.flags = 0x40;
        file.bitCount = 32;
        std::memcpy(file.masks, c.masks, sizeof(c.masks));
        std::vector<std::uint8_t> bytes = file.build();
        for (int i = 0; i < 2; ++i) {
            const std::uint8_t* v = reinterpret_cast<const std::uint8_t*>(&c.value);
            bytes.insert(bytes.end(), v, v + 4);
        }
        TextureData texture;
        ASSERT_TRUE(readDdsMemory(bytes.data(), bytes.size(), texture)) << c.name;
        EXPECT_EQ(texture.format, TextureFormat::Rgba8);
        ASSERT_EQ(texture.pixels.size(), 8u);
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(texture.pixels[4 + ch], c.rgba[ch]) << c.name << " channel " << ch;
        }
    }
}

TEST(Dds, UncompressedFilesKeepLevelZeroOnly) {
    DdsFile file;
    file.width = 4;
    file.height = 4;
    file.mipCount = 3;
    file.dxgi = 28;
    file.dataBytes = 4 * 4 * 4 + 2 * 2 * 4 + 4;
    const std::vector<std::uint8_t> bytes = file.build();
    TextureData texture;
    ASSERT_TRUE(readDdsMemory(bytes.data(), bytes.size(), texture));
    EXPECT_EQ(texture.mipLevels, 1u);
    EXPECT_EQ(texture.pixels.size(), 64u);
    EXPECT_EQ(texture.pixels[0], bytes[148]) << "DXGI RGBA bytes are R, G, B, A";
}

TEST(Dds, RefusesBrokenHeaders) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const auto variant = [](auto change) {
        DdsFile file;
        file.dataBytes = 256;
        change(file);
        return file.build();
    };
    std::vector<std::uint8_t> wrongSignature = variant([](DdsFile&) {});
    wrongSignature[3] = 'X';
    std::vector<std::uint8_t> shortExtended = variant([](DdsFile&) {});
    shortExtended.resize(140);
    std::vector<std::uint8_t> justUnder = variant([](DdsFile&) {});
    justUnder.resize(127);
    const std::vector<Case> cases = {
        {"127 bytes", justUnder},
        {"wrong signature", wrongSignature},
        {"zero width", variant([](DdsFile& f) { f.width = 0; })},
        {"zero height", variant([](DdsFile& f) { f.height = 0; })},
        {"width above 16384", variant([](DdsFile& f) { f.width = 16385; })},
        {"width that wraps block counts", variant([](DdsFile& f) { f.width = 0xFFFFFFFDu; })},
        {"both sides that wrap 32-bit sizes",
         variant([](DdsFile& f) { f.width = f.height = 0x80000000u; })},
        {"uncompressed huge sides", variant([](DdsFile& f) {
             f.flags = 0x40;
             f.bitCount = 32;
             f.width = f.height = 0x40000000u;
         })},
        {"24-bit RGB", variant([](DdsFile& f) {
             f.flags = 0x40;
             f.bitCount = 24;
         })},
        {"no format flag at all", variant([](DdsFile& f) { f.flags = 0; })},
        {"extended header cut short", shortExtended},
    };
    for (const Case& c : cases) {
        TextureData texture;
        EXPECT_FALSE(readDdsMemory(c.bytes.data(), c.bytes.size(), texture)) << c.name;
        EXPECT_TRUE(texture.pixels.empty()) << c.name;
    }
    EXPECT_FALSE(readDds(nullptr, 200));
}

TEST(Dds, UncompressedFileTooShortKeepsOnlyTheNewSize) {
    DdsFile file;
    file.width = 4;
    file.height = 4;
    file.flags = 0x40;
    file.bitCount = 32;
    file.dataBytes = 63;
    const std::vector<std::uint8_t> bytes = file.build();
    TextureData texture;
    texture.pixels = {1, 2, 3};
    texture.format = TextureFormat::Bc7;
    EXPECT_FALSE(readDdsMemory(bytes.data(), bytes.size(), texture));
    EXPECT_EQ(texture.width, 4u);
    EXPECT_EQ(texture.pixels.size(), 3u);
    EXPECT_EQ(texture.format, TextureFormat::Bc7);
}

TEST(Dds, PremultipliedAndSrgbVariantsReadAsTheirTwins) {
    const auto read = [](const std::string& code, std::uint32_t dxgi) {
        DdsFile file;
        file.fourCC = code;
        file.dxgi = dxgi;
        file.dataBytes = 256;
        const std::vector<std::uint8_t> bytes = file.build();
        TextureData texture;
        EXPECT_TRUE(readDdsMemory(bytes.data(), bytes.size(), texture)) << code << dxgi;
        return texture;
    };
    EXPECT_EQ(read("DXT2", 0).pixels, read("DXT3", 0).pixels);
    EXPECT_EQ(read("DXT4", 0).pixels, read("DXT5", 0).pixels);
    const TextureData unorm = read("DX10", 98);
    const TextureData srgb = read("DX10", 99);
    EXPECT_EQ(unorm.pixels, srgb.pixels);
    EXPECT_EQ(unorm.format, srgb.format);
    EXPECT_EQ(unorm.mipLevels, srgb.mipLevels);
}

TEST(Dds, LayoutReadsTheHeaderAlone) {
    DdsFile file;
    file.mipCount = 10;
    const std::vector<std::uint8_t> header = file.build();
    DdsLayout layout;
    ASSERT_TRUE(readDdsLayout(header.data(), header.size(), layout));
    EXPECT_EQ(layout.format, TextureFormat::Bc7);
    EXPECT_EQ(layout.mipLevels, 5u);
    EXPECT_EQ(layout.dataOffset, 148u);
    EXPECT_EQ(layout.dataBytes, 368u);
}

} // namespace
} // namespace quorlan::asset
