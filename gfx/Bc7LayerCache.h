// BC7 compression of whole texture layers (slices with their mip levels) behind a quality check,
// and the layer cache file under the user's data folder that lets the next start use the result
// at once. The terrain and foliage passes call these from their compression threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quorlan::asset {

// One mip level's bytes, a slice's levels (level 0 first), a layer's slices. Source levels are
// square RGBA8: level j of a layer of size s is max(1, s >> j) pixels wide.
using LayerLevel = std::vector<std::uint8_t>;
using LayerSlice = std::vector<LayerLevel>;
using LayerData = std::vector<LayerSlice>;

struct Bc7LayerCache {
    std::vector<std::uint8_t> present; // one byte per layer: 1 when it has BC7 data
    std::vector<LayerData> layers;     // empty for layers without data
};

// A decoded top level must reach this PSNR (dB) for a BC7 encoding to be kept; equal passes.
constexpr double kBc7QualityThreshold = 40.0;

// Compresses every level of every slice; false when cancelled (checked before each level) or
// when the top level of a slice fails the quality check. `out` then holds what was done so far.
bool compressLayerToBc7(const LayerData& layer, std::uint32_t size, LayerData& out,
                        const std::shared_ptr<std::atomic<bool>>& cancel, std::uint32_t threadCount,
                        bool alphaWeighted, double& minPsnr);

// Total BC7 bytes of the layer; 0 when its shape is not a valid source layer of `size`.
std::uint64_t layerBc7Size(const LayerData& layer, std::uint32_t size);

// Chained over a caller's layers: each call's result seeds the next.
std::uint64_t bc7CacheKey(const LayerData& layer, std::uint64_t seed);

// <user data folder>/Quorlan/Cache/<name>_<key as 16 hex digits>.bc7.
std::filesystem::path bc7CachePath(const std::string& name, std::uint64_t key);

// Reads a cache file that matches the key, the size and the shape of every source layer exactly;
// anything else (corrupt, truncated, foreign, outdated) is false.
bool loadBc7Cache(const std::filesystem::path& path, std::uint64_t key, std::uint32_t size,
                  const std::vector<const LayerData*>& sources, Bc7LayerCache& out);

// Writes the cache atomically; refuses, writing nothing, a cache whose shape does not match its
// sources. Callers must not write the same path from two threads at once.
bool writeBc7Cache(const std::filesystem::path& path, std::uint64_t key, std::uint32_t size,
                   const std::vector<const LayerData*>& sources, const Bc7LayerCache& cache);

} // namespace quorlan::asset
