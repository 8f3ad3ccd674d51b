#include "gfx/TextureData.h"

#include <algorithm>
#include <limits>

namespace quorlan::asset {

std::uint32_t blockBytes(TextureFormat format) {
    switch (format) {
    case TextureFormat::Bc1:
    case TextureFormat::Bc4:
        return 8;
    case TextureFormat::Bc2:
    case TextureFormat::Bc3:
    case TextureFormat::Bc5:
    case TextureFormat::Bc7:
        return 16;
    default:
        return 0;
    }
}

std::uint64_t mipLevelSize(TextureFormat format, std::uint32_t width, std::uint32_t height) {
    std::uint64_t across = 0;
    std::uint64_t down = 0;
    std::uint64_t unit = 0;
    if (format == TextureFormat::Rgba8) {
        across = width;
        down = height;
        unit = 4;
    } else if (const std::uint32_t bytes = blockBytes(format); bytes != 0) {
        // 64-bit block counts: (width + 3) in 32 bits wraps for the largest widths.
        across = std::max<std::uint64_t>(1, (std::uint64_t{width} + 3) >> 2);
        down = std::max<std::uint64_t>(1, (std::uint64_t{height} + 3) >> 2);
        unit = bytes;
    } else {
        return 0;
    }
    std::uint64_t size = 0;
    if (__builtin_mul_overflow(across, down, &size) || __builtin_mul_overflow(size, unit, &size)) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return size;
}

std::uint64_t mipChainSize(TextureFormat format, std::uint32_t width, std::uint32_t height,
                           std::uint32_t levels) {
    std::uint64_t total = 0;
    for (std::uint32_t level = 0; level < levels; ++level) {
        const std::uint64_t size = mipLevelSize(format, width, height);
        if (__builtin_add_overflow(total, size, &total)) {
            return std::numeric_limits<std::uint64_t>::max();
        }
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    return total;
}

bool isTextureEmpty(const TextureData& texture) {
    return texture.pixels.empty() && texture.fileBytes.empty() && !texture.sourcePath.empty();
}

} // namespace quorlan::asset
