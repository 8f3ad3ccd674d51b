// The texture cache folder: process-wide settings, the 64-bit keys that name cache entries (file,
// portable and content keys), the DDS cache files themselves, and the registry of keys being
// compressed so that two threads never compress the same texture at once.
#pragma once

#include "gfx/TextureData.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace quorlan::asset {

// Settings. An empty folder turns every DDS cache operation off; a portable root makes the cache
// read-only and computes keys relative to it.
void setTextureCacheDirectory(const std::filesystem::path& folder);
std::filesystem::path textureCacheDirectory();
bool hasTextureCacheDirectory();
void setPortableRoot(const std::filesystem::path& root);
std::filesystem::path portableRoot();
// True when entries may be written: a cache folder and no portable root.
bool textureCacheUsable();

// A shipped game's cache: when `projectRoot` holds a real "TextureCache" folder (not a symbolic
// link), reads it under portable keys against the project's "Assets" folder. False, changing
// nothing, otherwise.
bool useProjectTextureCache(const std::filesystem::path& projectRoot);

// The 64-bit finaliser every key goes through.
std::uint64_t mixBits64(std::uint64_t x);

// Keys. 0 means "not cached"; a non-zero key mixed with a non-zero variant is odd.
std::uint64_t hashBytes(const void* data, std::size_t size, bool flag, std::uint8_t variant);
std::uint64_t mixCacheVariant(std::uint64_t key, std::uint8_t variant);
std::uint64_t resolvePortablePath(const std::filesystem::path& path,
                                  const std::filesystem::path& root, bool flag,
                                  std::uint8_t variant);
// From the file's path, size and modification time; 0 when the file cannot be examined.
std::uint64_t fileIdentityKey(const std::filesystem::path& path, bool flag, std::uint8_t variant);
// The key of a texture still to be loaded; 0 for textures in memory and for DDS sources.
std::uint64_t textureCacheKey(const TextureData& texture, const std::filesystem::path& root);
std::uint64_t localTextureCacheKey(const TextureData& texture);

// DDS cache entries: <folder>/<key as 16 hex digits>.dds.
std::filesystem::path ddsCachePath(std::uint64_t key);
// True when a complete entry exists; a truncated one counts as missing, so it gets rebuilt.
bool ddsCacheExists(std::uint64_t key);
// Reads a complete block-compressed entry into `out` (keeping its name, source path and bump
// flag); `out` is untouched on a miss.
bool readDdsCache(std::uint64_t key, TextureData& out);
// The DDS file of a block-compressed texture; empty for Rgba8 or when `pixels` is short.
std::vector<std::uint8_t> buildDdsFile(const TextureData& texture);
// Stores a block-compressed texture under its key when the cache may be written. Never leaves a
// partial file under the entry's name.
void writeDdsCache(const TextureData& texture, std::uint64_t key);
// Makes sure the entry of a texture still to be loaded exists; true when nothing had to be done.
bool ensureDdsCache(const TextureData& texture);

// In-flight jobs. True when the caller now owns the key; otherwise waits until the owner releases
// it and returns false (the caller then reads the owner's entry).
bool claimTextureJob(std::uint64_t key);
void releaseTextureJob(std::uint64_t key);

// Claims a key for a scope and releases it on every way out.
class TextureJobClaim {
public:
    explicit TextureJobClaim(std::uint64_t key) : key_(key), owned_(claimTextureJob(key)) {}
    ~TextureJobClaim() { release(); }
    TextureJobClaim(const TextureJobClaim&) = delete;
    TextureJobClaim& operator=(const TextureJobClaim&) = delete;

    bool owned() const { return owned_; }
    void release() {
        if (owned_) {
            owned_ = false;
            releaseTextureJob(key_);
        }
    }

private:
    std::uint64_t key_;
    bool owned_;
};

} // namespace quorlan::asset
