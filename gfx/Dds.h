// Reading DDS images held in memory into a TextureData: block-compressed chains are copied as they
// are, uncompressed 32-bit files are unpacked to RGBA8. Also the layout of a DDS header alone,
// which the texture cache uses to tell a complete cache file from a truncated one.
#pragma once

#include "gfx/TextureData.h"

#include <cstdint>

namespace quorlan::asset {

// True when the bytes are at least 128 long and start with "DDS ".
bool readDds(const std::uint8_t* bytes, std::uint64_t size);

// Parses a DDS image into `texture` (width, height, format, mipLevels and pixels only).
bool readDdsMemory(const std::uint8_t* bytes, std::uint64_t size, TextureData& texture);

// Turns 32-bit pixels described by channel masks (red, green, blue, alpha) into RGBA8.
bool unpackMaskedPixels(const std::uint8_t* source, std::uint64_t available, std::uint32_t width,
                        std::uint32_t height, const std::uint32_t masks[4], TextureData& texture);

// What a DDS header announces, read without the pixel data.
struct DdsLayout {
    TextureFormat format = TextureFormat::Rgba8;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Levels the header asks for, stopping at 1x1 (1 for uncompressed files).
    std::uint32_t mipLevels = 1;
    std::uint64_t dataOffset = 0;
    // Bytes of those levels.
    std::uint64_t dataBytes = 0;
};

// Reads the header (128 bytes, 148 with the extended header); false for anything readDdsMemory
// would refuse before looking at the pixel data.
bool readDdsLayout(const std::uint8_t* bytes, std::uint64_t size, DdsLayout& layout);

} // namespace quorlan::asset
