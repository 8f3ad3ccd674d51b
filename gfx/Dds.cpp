#include "gfx/Dds.h"

#include <cstring>

namespace quorlan::asset {
namespace {

constexpr std::uint64_t kHeaderSize = 128;
constexpr std::uint64_t kExtendedHeaderSize = 148;
constexpr std::uint32_t kFlagFourCC = 0x4;
constexpr std::uint32_t kFlagRgb = 0x40;

constexpr std::uint32_t fourCC(const char (&code)[5]) {
    return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
           std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

std::uint32_t readU32(const std::uint8_t* bytes, std::uint64_t offset) {
    return std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
           std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24;
}

bool formatFromFourCC(std::uint32_t code, TextureFormat& format) {
    struct Entry {
        std::uint32_t code;
        TextureFormat format;
    };
    static constexpr Entry kTable[] = {
        {fourCC("DXT1"), TextureFormat::Bc1}, {fourCC("DXT2"), TextureFormat::Bc2},
        {fourCC("DXT3"), TextureFormat::Bc2}, {fourCC("DXT4"), TextureFormat::Bc3},
        {fourCC("DXT5"), TextureFormat::Bc3}, {fourCC("ATI1"), TextureFormat::Bc4},
        {fourCC("BC4U"), TextureFormat::Bc4}, {fourCC("ATI2"), TextureFormat::Bc5},
        {fourCC("BC5U"), TextureFormat::Bc5},
    };
    for (const Entry& entry : kTable) {
        if (entry.code == code) {
            format = entry.format;
            return true;
        }
    }
    return false;
}

bool formatFromDxgi(std::uint32_t dxgi, TextureFormat& format) {
    switch (dxgi) {
    case 27: // R8G8B8A8 typeless, unorm, unorm sRGB
    case 28:
    case 29:
        format = TextureFormat::Rgba8;
        return true;
    case 70:
    case 71:
    case 72:
        format = TextureFormat::Bc1;
        return true;
    case 73:
    case 74:
    case 75:
        format = TextureFormat::Bc2;
        return true;
    case 76:
    case 77:
    case 78:
        format = TextureFormat::Bc3;
        return true;
    case 79:
    case 80:
        format = TextureFormat::Bc4;
        return true;
    case 82:
    case 83:
        format = TextureFormat::Bc5;
        return true;
    case 97:
    case 98:
    case 99:
        format = TextureFormat::Bc7;
        return true;
    default:
        return false;
    }
}

// Header fields plus the masks of uncompressed data; shared by the reader and readDdsLayout.
struct Header {
    DdsLayout layout;
    std::uint32_t masks[4] = {};
    std::uint32_t wantedMips = 1;
};

bool parseHeader(const std::uint8_t* bytes, std::uint64_t size, Header& header) {
    if (!readDds(bytes, size)) {
        return false;
    }
    DdsLayout& layout = header.layout;
    layout.height = readU32(bytes, 12);
    layout.width = readU32(bytes, 16);
    const std::uint32_t mipCount = readU32(bytes, 28);
    const std::uint32_t flags = readU32(bytes, 80);
    const std::uint32_t code = readU32(bytes, 84);
    const std::uint32_t bitCount = readU32(bytes, 88);
    // Sizes from the file decide allocations later: bound them before anything else.
    if (layout.width == 0 || layout.height == 0 || layout.width > kMaxTextureSide ||
        layout.height > kMaxTextureSide) {
        return false;
    }
    header.wantedMips = mipCount == 0 ? 1 : mipCount;

    if ((flags & kFlagFourCC) == 0) {
        if ((flags & kFlagRgb) == 0 || bitCount != 32) {
            return false;
        }
        layout.format = TextureFormat::Rgba8;
        layout.dataOffset = kHeaderSize;
        for (int i = 0; i < 4; ++i) {
            header.masks[i] = readU32(bytes, 92 + 4 * std::uint64_t(i));
        }
    } else if (code == fourCC("DX10")) {
        if (size < kExtendedHeaderSize || !formatFromDxgi(readU32(bytes, 128), layout.format)) {
            return false;
        }
        layout.dataOffset = kExtendedHeaderSize;
        header.masks[0] = 0xFF;
        header.masks[1] = 0xFF00;
        header.masks[2] = 0xFF0000;
        header.masks[3] = 0xFF000000;
    } else {
        if (!formatFromFourCC(code, layout.format)) {
            return false;
        }
        layout.dataOffset = kHeaderSize;
    }

    if (layout.format == TextureFormat::Rgba8) {
        layout.mipLevels = 1;
        layout.dataBytes = mipLevelSize(layout.format, layout.width, layout.height);
        return true;
    }
    // The levels the header asks for, ending at 1x1 whatever the count says.
    std::uint32_t w = layout.width;
    std::uint32_t h = layout.height;
    layout.mipLevels = 0;
    layout.dataBytes = 0;
    while (layout.mipLevels < header.wantedMips) {
        layout.dataBytes += mipLevelSize(layout.format, w, h);
        ++layout.mipLevels;
        if (w == 1 && h == 1) {
            break;
        }
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return true;
}

} // namespace

bool readDds(const std::uint8_t* bytes, std::uint64_t size) {
    return bytes != nullptr && size >= kHeaderSize && std::memcmp(bytes, "DDS ", 4) == 0;
}

bool readDdsLayout(const std::uint8_t* bytes, std::uint64_t size, DdsLayout& layout) {
    Header header;
    if (!parseHeader(bytes, size, header)) {
        return false;
    }
    layout = header.layout;
    return true;
}

bool unpackMaskedPixels(const std::uint8_t* source, std::uint64_t available, std::uint32_t width,
                        std::uint32_t height, const std::uint32_t masks[4], TextureData& texture) {
    std::uint64_t need = 0;
    if (__builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{height}, &need) ||
        __builtin_mul_overflow(need, std::uint64_t{4}, &need) || available < need) {
        return false;
    }
    texture.pixels.assign(static_cast<std::size_t>(need), 0);
    const std::uint64_t count = need / 4;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t v = readU32(source, i * 4);
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t mask = masks[c];
            texture.pixels[i * 4 + c] =
                mask == 0 ? 255 : std::uint8_t((v & mask) >> __builtin_ctz(mask));
        }
    }
    texture.format = TextureFormat::Rgba8;
    texture.mipLevels = 1;
    return true;
}

bool readDdsMemory(const std::uint8_t* bytes, std::uint64_t size, TextureData& texture) {
    Header header;
    if (!parseHeader(bytes, size, header)) {
        return false;
    }
    const DdsLayout& layout = header.layout;
    if (layout.format == TextureFormat::Rgba8) {
        texture.width = layout.width;
        texture.height = layout.height;
        return unpackMaskedPixels(bytes + layout.dataOffset, size - layout.dataOffset, layout.width,
                                  layout.height, header.masks, texture);
    }

    // Keep the levels that are complete in the file; a file short of level 0 is refused.
    std::uint32_t w = layout.width;
    std::uint32_t h = layout.height;
    std::uint32_t levels = 0;
    std::uint64_t total = 0;
    while (levels < header.wantedMips) {
        const std::uint64_t levelSize = mipLevelSize(layout.format, w, h);
        if (layout.dataOffset + total + levelSize > size) {
            if (levels == 0) {
                return false;
            }
            break;
        }
        total += levelSize;
        ++levels;
        if (w == 1 && h == 1) {
            break;
        }
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    texture.width = layout.width;
    texture.height = layout.height;
    texture.format = layout.format;
    texture.mipLevels = levels;
    const std::uint8_t* data = bytes + layout.dataOffset;
    texture.pixels.assign(data, data + total);
    return true;
}

} // namespace quorlan::asset
