// The engine's CPU-side texture record and plain image records, with the byte sizes of blocks and
// mip levels of each pixel format. Every texture path (model textures, packs, the DDS and BC7
// caches, the GPU upload) passes these around.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorlan::asset {

// Stored as one byte in files and caches; the values never change.
enum class TextureFormat : std::uint8_t {
    Rgba8 = 0,
    Bc1 = 1,
    Bc2 = 2,
    Bc3 = 3,
    Bc4 = 4,
    Bc5 = 5,
    Bc7 = 6,
};

// Steers compression and is mixed into cache keys, so the values never change.
enum class TextureUsage : std::uint8_t {
    Unspecified = 0,
    Color = 1,
    Normal = 2,
    Data = 3,
    Mixed = 4,
    Interface = 5,
};

// Largest side accepted from image and DDS files; larger headers are refused before anything is
// allocated for them.
constexpr std::uint32_t kMaxTextureSide = 16384;

struct TextureData {
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TextureFormat format = TextureFormat::Rgba8;
    std::uint32_t mipLevels = 1;
    // Rgba8: one level, rows top to bottom. BC formats: every level, level 0 first.
    std::vector<std::uint8_t> pixels;
    // An encoded image file held in memory (any format stb_image reads, or DDS).
    std::vector<std::uint8_t> fileBytes;
    std::string sourcePath;
    bool isBumpMap = false;
    // -1 unknown, 0 no pixel has alpha below 128, 1 some pixel has.
    std::int8_t hasAlpha = -1;
    TextureUsage usage = TextureUsage::Unspecified;

    friend bool operator==(const TextureData&, const TextureData&) = default;
};

struct ImageRgba8 {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

struct ImageGray16 {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint16_t> pixels;
};

// Bytes of one 4x4 block: 8 for Bc1 and Bc4, 16 for Bc2, Bc3, Bc5 and Bc7, 0 otherwise.
std::uint32_t blockBytes(TextureFormat format);

// Bytes of one level of `width` x `height` pixels; 0 for unknown formats. Saturates at the
// largest u64 instead of wrapping, so a size from a hostile header can only fail a size check.
std::uint64_t mipLevelSize(TextureFormat format, std::uint32_t width, std::uint32_t height);

// Bytes of the first `levels` levels of a chain starting at `width` x `height`, each level half
// the one before with a floor of 1.
std::uint64_t mipChainSize(TextureFormat format, std::uint32_t width, std::uint32_t height,
                           std::uint32_t levels);

// True while the texture still has to be read from its file: no pixels, no file bytes, a path.
bool isTextureEmpty(const TextureData& texture);

} // namespace quorlan::asset
