#include "gfx/TextureCache.h"

#include "gfx/Dds.h"
#include "gfx/TextureChanges.h"
#include "gfx/TextureSources.h"
#include "gfx/detail/AtomicFile.h"
#include "gfx/detail/TextureInternals.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <unordered_set>

#include <sys/stat.h>

namespace quorlan::asset {
namespace {

constexpr std::uint64_t kDdsHeaderBytes = 148;

struct CacheSettings {
    std::mutex mutex;
    std::filesystem::path folder;
    std::filesystem::path root;
};

CacheSettings& settings() {
    static CacheSettings instance;
    return instance;
}

struct JobRegistry {
    std::mutex mutex;
    std::condition_variable released;
    std::unordered_set<std::uint64_t> keys;
    std::size_t waiters = 0;
};

JobRegistry& jobs() {
    static JobRegistry instance;
    return instance;
}

std::uint64_t readWordLe(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value |= std::uint64_t(bytes[i]) << (8 * i);
    }
    return value;
}

// Everything of hashBytes except the variant.
std::uint64_t hashWithFlag(const void* data, std::size_t size, bool flag) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Deliberately not the golden-ratio constant used below.
    std::uint64_t h = mixBits64(std::uint64_t(size) ^ 0x9C3779B97F4A7C15ull);
    const std::size_t words = size / 8;
    for (std::size_t i = 0; i < words; ++i) {
        h = mixBits64(h ^ readWordLe(bytes + i * 8, 8)) + 0x9E3779B97F4A7C15ull;
    }
    const std::uint64_t tail = readWordLe(bytes + words * 8, size % 8);
    return mixBits64(h ^ tail ^ (flag ? 0xA5A5ull : 0ull));
}

std::uint64_t hashText(const std::string& text, bool flag) {
    return hashWithFlag(text.data(), text.size(), flag);
}

// Keys must not depend on how a path was spelt: '/' separators, ASCII lower case.
std::string keyText(const std::filesystem::path& path) {
    return gfx::normalizeTexturePath(path.string());
}

std::uint32_t dxgiFormatOf(TextureFormat format) {
    switch (format) {
    case TextureFormat::Bc1:
        return 71;
    case TextureFormat::Bc2:
        return 74;
    case TextureFormat::Bc3:
        return 77;
    case TextureFormat::Bc4:
        return 80;
    case TextureFormat::Bc5:
        return 83;
    default:
        return 98;
    }
}

void putU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = std::uint8_t(value >> (8 * i));
    }
}

} // namespace

void setTextureCacheDirectory(const std::filesystem::path& folder) {
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    std::lock_guard lock(settings().mutex);
    settings().folder = folder;
}

std::filesystem::path textureCacheDirectory() {
    std::lock_guard lock(settings().mutex);
    return settings().folder;
}

bool hasTextureCacheDirectory() {
    std::lock_guard lock(settings().mutex);
    return !settings().folder.empty();
}

void setPortableRoot(const std::filesystem::path& root) {
    std::lock_guard lock(settings().mutex);
    settings().root = root;
}

std::filesystem::path portableRoot() {
    std::lock_guard lock(settings().mutex);
    return settings().root;
}

bool textureCacheUsable() {
    std::lock_guard lock(settings().mutex);
    return !settings().folder.empty() && settings().root.empty();
}

bool useProjectTextureCache(const std::filesystem::path& projectRoot) {
    const std::filesystem::path folder = projectRoot / "TextureCache";
    std::error_code ec;
    // symlink_status: a link that points at a folder elsewhere is not the game's own cache.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec))) {
        return false;
    }
    setTextureCacheDirectory(folder);
    setPortableRoot(projectRoot / "Assets");
    return true;
}

std::uint64_t mixBits64(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x;
}

std::uint64_t mixCacheVariant(std::uint64_t key, std::uint8_t variant) {
    if (key == 0 || variant == 0) {
        return key;
    }
    return mixBits64(key ^ (0x55A6E0000ull | variant)) | 1;
}

std::uint64_t hashBytes(const void* data, std::size_t size, bool flag, std::uint8_t variant) {
    return mixCacheVariant(hashWithFlag(data, size, flag), variant);
}

std::uint64_t resolvePortablePath(const std::filesystem::path& path,
                                  const std::filesystem::path& root, bool flag,
                                  std::uint8_t variant) {
    std::error_code ec;
    std::filesystem::path relative = std::filesystem::relative(path, root, ec);
    if (ec || relative.empty()) {
        relative = path.lexically_relative(root);
    }
    if (relative.empty()) {
        relative = path.filename();
    }
    const std::string text = keyText("portable:" + relative.lexically_normal().string());
    return mixCacheVariant(hashText(text, flag) ^ 0x9047, variant);
}

std::uint64_t fileIdentityKey(const std::filesystem::path& path, bool flag, std::uint8_t variant) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        return 0;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    // The same tick count other platforms report: 100 ns units since 1 January 1601.
    const std::uint64_t ticks =
        (std::uint64_t(info.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
        std::uint64_t(info.st_mtim.tv_nsec / 100);
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    if (ec) {
        canonical = path.lexically_normal();
    }
    const std::uint64_t h = hashText(keyText(canonical), flag);
    return mixCacheVariant(mixBits64(mixBits64(h ^ std::uint64_t(size)) ^ ticks) ^ 0xF11E, variant);
}

std::uint64_t textureCacheKey(const TextureData& texture, const std::filesystem::path& root) {
    if (!isTextureEmpty(texture)) {
        return 0;
    }
    const auto usage = static_cast<std::uint8_t>(texture.usage);
    if (const std::uint64_t provided = resolveTextureKey(texture.sourcePath, root); provided != 0) {
        return mixCacheVariant(provided, usage);
    }
    const std::filesystem::path path(texture.sourcePath);
    if (gfx::normalizeTexturePath(path.extension().string()) == ".dds") {
        return 0;
    }
    if (!root.empty()) {
        return resolvePortablePath(path, root, texture.isBumpMap, usage);
    }
    return fileIdentityKey(path, texture.isBumpMap, usage);
}

std::uint64_t localTextureCacheKey(const TextureData& texture) {
    return textureCacheKey(texture, portableRoot());
}

std::filesystem::path ddsCachePath(std::uint64_t key) {
    const std::filesystem::path folder = textureCacheDirectory();
    if (folder.empty()) {
        return {};
    }
    char name[32];
    std::snprintf(name, sizeof(name), "%016llx.dds", static_cast<unsigned long long>(key));
    return folder / name;
}

bool ddsCacheExists(std::uint64_t key) {
    const std::filesystem::path path = ddsCachePath(key);
    if (path.empty()) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    std::uint8_t header[kDdsHeaderBytes];
    if (!file.read(reinterpret_cast<char*>(header), sizeof(header))) {
        return false;
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    DdsLayout layout;
    return !ec && readDdsLayout(header, sizeof(header), layout) &&
           layout.format != TextureFormat::Rgba8 && size >= layout.dataOffset + layout.dataBytes;
}

bool readDdsCache(std::uint64_t key, TextureData& out) {
    const std::filesystem::path path = ddsCachePath(key);
    if (path.empty()) {
        return false;
    }
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return false;
    }
    const std::streamoff size = file.tellg();
    if (size <= std::streamoff(kDdsHeaderBytes)) {
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        return false;
    }

    TextureData texture;
    texture.name = out.name;
    texture.sourcePath = out.sourcePath;
    texture.isBumpMap = out.isBumpMap;
    DdsLayout layout;
    // Entries are written whole: one that lost levels to a crash or a full disk is a miss.
    if (!readDdsMemory(bytes.data(), bytes.size(), texture) ||
        texture.format == TextureFormat::Rgba8 ||
        !readDdsLayout(bytes.data(), bytes.size(), layout) ||
        texture.mipLevels != layout.mipLevels) {
        return false;
    }
    std::uint32_t alphaMode = 0;
    std::memcpy(&alphaMode, bytes.data() + 144, 4);
    texture.hasAlpha = alphaMode != 3 ? 1 : 0;
    out = std::move(texture);
    return true;
}

std::vector<std::uint8_t> buildDdsFile(const TextureData& texture) {
    if (blockBytes(texture.format) == 0 || texture.width == 0 || texture.height == 0 ||
        texture.mipLevels == 0) {
        return {};
    }
    // A header must not promise levels that are not there.
    const std::uint64_t chain =
        mipChainSize(texture.format, texture.width, texture.height, texture.mipLevels);
    if (texture.pixels.size() < chain) {
        return {};
    }

    std::vector<std::uint8_t> bytes(kDdsHeaderBytes, 0);
    std::memcpy(bytes.data(), "DDS ", 4);
    putU32(bytes, 4, 124);
    putU32(bytes, 8, 0x000A1007);
    putU32(bytes, 12, texture.height);
    putU32(bytes, 16, texture.width);
    putU32(bytes, 20, std::uint32_t(mipLevelSize(texture.format, texture.width, texture.height)));
    putU32(bytes, 28, texture.mipLevels);
    putU32(bytes, 76, 32);
    putU32(bytes, 80, 4);
    std::memcpy(bytes.data() + 84, "DX10", 4);
    putU32(bytes, 108, 0x00401008);
    putU32(bytes, 128, dxgiFormatOf(texture.format));
    putU32(bytes, 132, 3);
    putU32(bytes, 140, 1);
    putU32(bytes, 144, texture.hasAlpha == 0 ? 3 : 1);
    bytes.insert(bytes.end(), texture.pixels.begin(), texture.pixels.end());
    return bytes;
}

void writeDdsCache(const TextureData& texture, std::uint64_t key) {
    if (!textureCacheUsable()) {
        return;
    }
    const std::filesystem::path path = ddsCachePath(key);
    const std::vector<std::uint8_t> bytes = buildDdsFile(texture);
    if (path.empty() || bytes.empty()) {
        return;
    }
    gfx::detail::writeFileAtomically(path, bytes.data(), bytes.size());
}

bool ensureDdsCache(const TextureData& texture) {
    if (!textureCacheUsable()) {
        return true;
    }
    const std::uint64_t key = localTextureCacheKey(texture);
    if (key != 0 && !ddsCacheExists(key)) {
        TextureData scratch;
        loadTextureCached(texture, scratch);
        return false;
    }
    return true;
}

bool claimTextureJob(std::uint64_t key) {
    JobRegistry& registry = jobs();
    std::unique_lock lock(registry.mutex);
    if (registry.keys.insert(key).second) {
        return true;
    }
    ++registry.waiters;
    registry.released.wait(lock, [&] { return registry.keys.count(key) == 0; });
    --registry.waiters;
    return false;
}

void releaseTextureJob(std::uint64_t key) {
    JobRegistry& registry = jobs();
    {
        std::lock_guard lock(registry.mutex);
        registry.keys.erase(key);
    }
    registry.released.notify_all();
}

} // namespace quorlan::asset

namespace quorlan::gfx::detail {

std::size_t textureJobWaiters() {
    asset::JobRegistry& registry = asset::jobs();
    std::lock_guard lock(registry.mutex);
    return registry.waiters;
}

} // namespace quorlan::gfx::detail
