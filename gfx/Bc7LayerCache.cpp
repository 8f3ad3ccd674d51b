#include "gfx/Bc7LayerCache.h"

#include "core/Folders.h"
#include "gfx/BlockDecode.h"
#include "gfx/ImageQuality.h"
#include "gfx/MipChain.h"
#include "gfx/TextureData.h"
#include "gfx/detail/AtomicFile.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace quorlan::asset {
namespace {

constexpr char kMagic[4] = {'A', 'B', 'C', '7'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 24;
constexpr std::size_t kRecordBytes = 12;

std::uint32_t levelSide(std::uint32_t size, std::size_t level) {
    return level >= 32 ? 1 : std::max(1u, size >> level);
}

std::uint64_t bc7LevelBytes(std::uint32_t size, std::size_t level) {
    const std::uint32_t side = levelSide(size, level);
    return mipLevelSize(TextureFormat::Bc7, side, side);
}

bool sourceSliceValid(const LayerSlice& slice, std::uint32_t size) {
    if (slice.empty() || slice.size() > std::size_t(std::bit_width(size))) {
        return false;
    }
    for (std::size_t j = 0; j < slice.size(); ++j) {
        const std::uint32_t side = levelSide(size, j);
        if (slice[j].size() != mipLevelSize(TextureFormat::Rgba8, side, side)) {
            return false;
        }
    }
    return true;
}

void putU32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = std::uint8_t(value >> (8 * i));
    }
}

void putU64(std::uint8_t* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out[i] = std::uint8_t(value >> (8 * i));
    }
}

std::uint32_t getU32(const std::uint8_t* in) {
    return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
           std::uint32_t(in[3]) << 24;
}

std::uint64_t getU64(const std::uint8_t* in) {
    return std::uint64_t(getU32(in)) | std::uint64_t(getU32(in + 4)) << 32;
}

} // namespace

bool compressLayerToBc7(const LayerData& layer, std::uint32_t size, LayerData& out,
                        const std::shared_ptr<std::atomic<bool>>& cancel, std::uint32_t threadCount,
                        bool alphaWeighted, double& minPsnr) {
    out.assign(layer.size(), LayerSlice{});
    minPsnr = 99.0;
    for (std::size_t s = 0; s < layer.size(); ++s) {
        for (std::size_t j = 0; j < layer[s].size(); ++j) {
            if (cancel && cancel->load(std::memory_order_acquire)) {
                return false;
            }
            const LayerLevel& level = layer[s][j];
            const std::uint32_t side = levelSide(size, j);
            if (side == 0 || level.size() < mipLevelSize(TextureFormat::Rgba8, side, side)) {
                return false;
            }
            out[s].push_back(compressRgbaToBc7(level.data(), side, side, threadCount));
            if (j != 0) {
                continue;
            }
            TextureData top;
            top.width = size;
            top.height = size;
            top.format = TextureFormat::Bc7;
            top.pixels = out[s].back();
            const std::vector<std::uint8_t> decoded = gfx::decodeBlockCompressed(top);
            double psnr = 0.0;
            if (decoded.size() == level.size()) {
                psnr = alphaWeighted
                           ? psnrRgba(level.data(), decoded.data(), std::size_t{size} * size)
                           : psnrBytes(level.data(), decoded.data(), level.size());
            }
            minPsnr = std::min(minPsnr, psnr);
            if (psnr < kBc7QualityThreshold) {
                return false;
            }
        }
    }
    return true;
}

std::uint64_t layerBc7Size(const LayerData& layer, std::uint32_t size) {
    if (size == 0 || layer.empty()) {
        return 0;
    }
    std::uint64_t total = 0;
    for (const LayerSlice& slice : layer) {
        if (!sourceSliceValid(slice, size)) {
            return 0;
        }
        for (std::size_t j = 0; j < slice.size(); ++j) {
            total += bc7LevelBytes(size, j);
        }
    }
    return total;
}

std::uint64_t bc7CacheKey(const LayerData& layer, std::uint64_t seed) {
    constexpr std::uint64_t kPrime = 0x100000001B3ull;
    std::uint64_t h = seed ^ 0x14650FB0739D0383ull;
    for (const LayerSlice& slice : layer) {
        for (const LayerLevel& level : slice) {
            h = (h ^ std::uint64_t(level.size())) * kPrime;
            const std::size_t words = level.size() / 8;
            for (std::size_t i = 0; i < words; ++i) {
                h = (h ^ getU64(level.data() + i * 8)) * kPrime;
            }
            for (std::size_t i = words * 8; i < level.size(); ++i) {
                h = (h ^ level[i]) * kPrime;
            }
        }
    }
    return h;
}

std::filesystem::path bc7CachePath(const std::string& name, std::uint64_t key) {
    const std::filesystem::path folder = core::engineDataDir("Cache");
    if (folder.empty()) {
        return {};
    }
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), "_%016llx.bc7", static_cast<unsigned long long>(key));
    return folder / (name + suffix);
}

bool loadBc7Cache(const std::filesystem::path& path, std::uint64_t key, std::uint32_t size,
                  const std::vector<const LayerData*>& sources, Bc7LayerCache& out) {
    out = Bc7LayerCache{};
    if (path.empty() || size == 0 || sources.empty()) {
        return false;
    }
    std::error_code ec;
    const std::uintmax_t fileSize = std::filesystem::file_size(path, ec);
    if (ec) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::uint8_t header[kHeaderBytes];
    if (!file.read(reinterpret_cast<char*>(header), sizeof(header)) ||
        std::memcmp(header, kMagic, 4) != 0 || getU32(header + 4) != kVersion ||
        getU64(header + 8) != key || getU32(header + 16) != size ||
        getU32(header + 20) != sources.size()) {
        return false;
    }

    const std::size_t count = sources.size();
    std::vector<std::uint8_t> present(count, 0);
    std::uint64_t payload = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const LayerData* source = sources[i];
        std::uint8_t record[kRecordBytes];
        if (source == nullptr || !file.read(reinterpret_cast<char*>(record), sizeof(record))) {
            return false;
        }
        const std::uint32_t slices = getU32(record);
        const std::uint32_t mips = getU32(record + 4);
        const std::uint32_t flag = getU32(record + 8);
        if (slices != source->size() || (!source->empty() && mips != source->front().size()) ||
            flag > 1) {
            return false;
        }
        if (flag == 1) {
            const std::uint64_t bytes = layerBc7Size(*source, size);
            if (bytes == 0) {
                return false;
            }
            payload += bytes;
            present[i] = 1;
        }
    }
    if (fileSize != kHeaderBytes + kRecordBytes * count + payload) {
        return false;
    }

    std::vector<LayerData> layers(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (present[i] == 0) {
            continue;
        }
        for (const LayerSlice& sourceSlice : *sources[i]) {
            LayerSlice slice;
            for (std::size_t j = 0; j < sourceSlice.size(); ++j) {
                LayerLevel level(std::size_t(bc7LevelBytes(size, j)));
                if (!file.read(reinterpret_cast<char*>(level.data()),
                               std::streamsize(level.size()))) {
                    return false;
                }
                slice.push_back(std::move(level));
            }
            layers[i].push_back(std::move(slice));
        }
    }
    out.present = std::move(present);
    out.layers = std::move(layers);
    return true;
}

bool writeBc7Cache(const std::filesystem::path& path, std::uint64_t key, std::uint32_t size,
                   const std::vector<const LayerData*>& sources, const Bc7LayerCache& cache) {
    const std::size_t count = sources.size();
    if (path.empty() || count == 0 || cache.present.size() != count ||
        cache.layers.size() != count) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const LayerData* source = sources[i];
        if (source == nullptr) {
            return false;
        }
        if (cache.present[i] == 0) {
            continue;
        }
        const LayerData& compressed = cache.layers[i];
        if (layerBc7Size(*source, size) == 0 || compressed.size() != source->size()) {
            return false;
        }
        for (std::size_t s = 0; s < source->size(); ++s) {
            if (compressed[s].size() != (*source)[s].size()) {
                return false;
            }
            for (std::size_t j = 0; j < compressed[s].size(); ++j) {
                if (compressed[s][j].size() != bc7LevelBytes(size, j)) {
                    return false;
                }
            }
        }
    }

    std::error_code ignored;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    gfx::detail::AtomicFile file(path);
    std::uint8_t header[kHeaderBytes];
    std::memcpy(header, kMagic, 4);
    putU32(header + 4, kVersion);
    putU64(header + 8, key);
    putU32(header + 16, size);
    putU32(header + 20, std::uint32_t(count));
    file.write(header, sizeof(header));
    for (std::size_t i = 0; i < count; ++i) {
        const LayerData& source = *sources[i];
        std::uint8_t record[kRecordBytes];
        putU32(record, std::uint32_t(source.size()));
        putU32(record + 4, source.empty() ? 0 : std::uint32_t(source.front().size()));
        putU32(record + 8, cache.present[i] != 0 ? 1 : 0);
        file.write(record, sizeof(record));
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (cache.present[i] == 0) {
            continue;
        }
        for (const LayerSlice& slice : cache.layers[i]) {
            for (const LayerLevel& level : slice) {
                file.write(level.data(), level.size());
            }
        }
    }
    return file.commit();
}

} // namespace quorlan::asset
