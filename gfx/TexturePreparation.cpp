#include "gfx/TexturePreparation.h"

#include "gfx/BlockDecode.h"
#include "gfx/Dds.h"
#include "gfx/ImageFile.h"
#include "gfx/MipChain.h"
#include "gfx/TextureCache.h"
#include "gfx/TextureSources.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <sstream>

namespace quorlan::assets {
namespace {

using asset::TextureData;
using asset::TextureFormat;

std::atomic<std::int32_t> gMaxTextureSize{0};
std::atomic<bool> gCompressedUnsupported{false};

void makePlaceholder(TextureData& texture) {
    texture.width = 1;
    texture.height = 1;
    texture.format = TextureFormat::Rgba8;
    texture.mipLevels = 1;
    texture.pixels.assign(4, 0xFF);
}

std::uint32_t currentCap() {
    const std::int32_t cap = maxTextureSize();
    return cap > 0 ? std::uint32_t(cap) : 0;
}

// Luminance heights to tangent-space normals, neighbours wrapping around the edges.
void heightToNormal(TextureData& texture) {
    const std::uint32_t w = texture.width;
    const std::uint32_t h = texture.height;
    std::vector<float> heights(std::size_t{w} * h);
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const std::uint8_t* p = texture.pixels.data() + i * 4;
        heights[i] = (0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]) / 255.0f;
    }
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        return heights[std::size_t{y} * w + x];
    };
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t left = x == 0 ? w - 1 : x - 1;
            const std::uint32_t right = x + 1 == w ? 0 : x + 1;
            const std::uint32_t up = y == 0 ? h - 1 : y - 1;
            const std::uint32_t down = y + 1 == h ? 0 : y + 1;
            const float nx = -(at(right, y) - at(left, y)) * 0.5f * 3.0f;
            const float ny = (at(x, down) - at(x, up)) * 0.5f * 3.0f;
            const float s = 1.0f / std::sqrt(nx * nx + ny * ny + 1.0f);
            std::uint8_t* p = texture.pixels.data() + (std::size_t{y} * w + x) * 4;
            p[0] = std::uint8_t(std::lround((nx * s * 0.5f + 0.5f) * 255.0f));
            p[1] = std::uint8_t(std::lround((ny * s * 0.5f + 0.5f) * 255.0f));
            p[2] = std::uint8_t(std::lround((s * 0.5f + 0.5f) * 255.0f));
            p[3] = 255;
        }
    }
}

void logLine(std::mutex& logMutex, const std::string& line) {
    std::lock_guard lock(logMutex);
    std::cout << line << std::flush;
}

} // namespace

void setMaxTextureSize(std::int32_t cap) {
    gMaxTextureSize.store(cap);
}

std::int32_t maxTextureSize() {
    return gMaxTextureSize.load();
}

void setCompressedTexturesUnsupported(bool unsupported) {
    gCompressedUnsupported.store(unsupported);
}

bool compressedTexturesUnsupported() {
    return gCompressedUnsupported.load();
}

bool prepareTexture(TextureData& texture, std::mutex& logMutex) {
    const bool cacheOn = asset::hasTextureCacheDirectory() && !compressedTexturesUnsupported();
    std::uint64_t key = 0;

    if (texture.fileBytes.empty() && texture.pixels.empty() && !texture.sourcePath.empty() &&
        cacheOn) {
        key = asset::localTextureCacheKey(texture);
        if (key != 0 && asset::readDdsCache(key, texture)) {
            asset::fitTextureToSize(texture, currentCap());
            return true;
        }
    }
    if (texture.fileBytes.empty()) {
        if (!texture.sourcePath.empty()) {
            readFileBytes(asset::resolveStoredPath(texture.sourcePath), texture.fileBytes);
        }
        if (texture.fileBytes.empty()) {
            if (!texture.pixels.empty()) {
                return true;
            }
            makePlaceholder(texture);
            return false;
        }
    }

    bool result = true;
    std::optional<asset::TextureJobClaim> claim;
    bool fromCache = false;
    if (asset::readDds(texture.fileBytes.data(), texture.fileBytes.size())) {
        result = asset::readDdsMemory(texture.fileBytes.data(), texture.fileBytes.size(), texture);
    } else {
        if (cacheOn) {
            if (key == 0) {
                key = asset::hashBytes(texture.fileBytes.data(), texture.fileBytes.size(),
                                       texture.isBumpMap, static_cast<std::uint8_t>(texture.usage));
                fromCache = asset::readDdsCache(key, texture);
            }
            if (!fromCache && asset::textureCacheUsable()) {
                // Look again under the claim: another thread may have stored this key
                // since the first look.
                claim.emplace(key);
                fromCache = asset::readDdsCache(key, texture);
            }
        }
        if (!fromCache) {
            asset::ImageRgba8 image;
            result = asset::loadImageFromMemory(texture.fileBytes.data(), texture.fileBytes.size(),
                                                image);
            if (result) {
                texture.width = image.width;
                texture.height = image.height;
                texture.format = TextureFormat::Rgba8;
                texture.mipLevels = 1;
                texture.pixels = std::move(image.pixels);
            }
        }
    }

    if (!result) {
        makePlaceholder(texture);
        claim.reset();
    } else if (!fromCache) {
        if (texture.isBumpMap && texture.format == TextureFormat::Rgba8) {
            heightToNormal(texture);
        }
        if (claim && claim->owned() && std::max(texture.width, texture.height) >= 64) {
            const auto start = std::chrono::steady_clock::now();
            if (asset::compressAndStoreDds(texture, key)) {
                const float seconds =
                    std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
                std::ostringstream line;
                line << "[Texturas] " << texture.name << " comprimida a "
                     << (texture.format == TextureFormat::Bc1 ? "BC1" : "BC7") << " ("
                     << texture.width << "x" << texture.height << ") en " << seconds << " s\n";
                logLine(logMutex, line.str());
            }
        }
        claim.reset();
    }

    const std::uint32_t before = std::max(texture.width, texture.height);
    if (asset::fitTextureToSize(texture, currentCap())) {
        std::ostringstream line;
        line << "[Modelo] Textura " << texture.name << " reducida de " << before << " a "
             << std::max(texture.width, texture.height) << " (calidad de texturas)\n";
        logLine(logMutex, line.str());
    }
    if (texture.format != TextureFormat::Rgba8 && compressedTexturesUnsupported()) {
        std::vector<std::uint8_t> decoded = gfx::decodeBlockCompressed(texture);
        if (!decoded.empty()) {
            texture.pixels = std::move(decoded);
            texture.format = TextureFormat::Rgba8;
            texture.mipLevels = 1;
        }
    }
    texture.fileBytes.clear();
    texture.fileBytes.shrink_to_fit();
    return result;
}

} // namespace quorlan::assets

namespace quorlan::asset {

bool fitTextureToSize(TextureData& texture, std::uint32_t cap) {
    const std::uint32_t larger = std::max(texture.width, texture.height);
    if (cap == 0 || cap >= larger) {
        return false;
    }
    if (texture.format != TextureFormat::Rgba8) {
        if (texture.mipLevels <= 1) {
            return false;
        }
        std::uint32_t w = texture.width;
        std::uint32_t h = texture.height;
        std::uint32_t dropped = 0;
        std::uint64_t droppedBytes = 0;
        while (cap < std::max(w, h) && texture.mipLevels - dropped > 1) {
            droppedBytes += mipLevelSize(texture.format, w, h);
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
            ++dropped;
        }
        if (droppedBytes > texture.pixels.size()) {
            return false;
        }
        texture.pixels.erase(texture.pixels.begin(),
                             texture.pixels.begin() + std::ptrdiff_t(droppedBytes));
        texture.pixels.shrink_to_fit();
        texture.width = w;
        texture.height = h;
        texture.mipLevels -= dropped;
        return true;
    }

    std::uint32_t w = texture.width;
    std::uint32_t h = texture.height;
    if (w < 2 || h < 2 || texture.pixels.size() / 4 / w < h) {
        return false;
    }
    std::vector<std::uint8_t> current = std::move(texture.pixels);
    for (;;) {
        const std::uint32_t nw = w / 2;
        const std::uint32_t nh = h / 2;
        std::vector<std::uint8_t> next(std::size_t{nw} * nh * 4);
        for (std::uint32_t y = 0; y < nh; ++y) {
            const std::uint8_t* row0 = current.data() + std::size_t{2 * y} * w * 4;
            const std::uint8_t* row1 = row0 + std::size_t{w} * 4;
            for (std::uint32_t x = 0; x < nw; ++x) {
                for (int c = 0; c < 4; ++c) {
                    const std::size_t i = std::size_t{2 * x} * 4 + c;
                    next[(std::size_t{y} * nw + x) * 4 + c] =
                        std::uint8_t((row0[i] + row0[i + 4] + row1[i] + row1[i + 4] + 2) >> 2);
                }
            }
        }
        const bool stop = w < 4 || h < 4 || cap >= std::max(nw, nh);
        current = std::move(next);
        w = nw;
        h = nh;
        if (stop) {
            break;
        }
    }
    texture.pixels = std::move(current);
    texture.width = w;
    texture.height = h;
    return true;
}

} // namespace quorlan::asset
