#include "gfx/TextureSources.h"

#include "gfx/MipChain.h"
#include "gfx/TextureCache.h"
#include "gfx/TexturePreparation.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <utility>

namespace quorlan::asset {
namespace {

struct Hooks {
    std::mutex mutex;
    TextureLoader loader;
    TextureKeyResolver resolver;
};

Hooks& hooks() {
    static Hooks instance;
    return instance;
}

std::uint32_t currentCap() {
    const std::int32_t cap = assets::maxTextureSize();
    return cap > 0 ? std::uint32_t(cap) : 0;
}

} // namespace

void setTextureLoader(TextureLoader loader) {
    TextureLoader old;
    {
        std::lock_guard lock(hooks().mutex);
        old = std::exchange(hooks().loader, std::move(loader));
    }
}

void setTextureKeyResolver(TextureKeyResolver resolver) {
    TextureKeyResolver old;
    {
        std::lock_guard lock(hooks().mutex);
        old = std::exchange(hooks().resolver, std::move(resolver));
    }
}

std::uint64_t resolveTextureKey(const std::string& path, const std::filesystem::path& folder) {
    TextureKeyResolver resolver;
    {
        std::lock_guard lock(hooks().mutex);
        resolver = hooks().resolver;
    }
    return resolver ? resolver(path, folder) : 0;
}

std::filesystem::path resolveStoredPath(const std::string& text) {
    return std::filesystem::path(text);
}

bool loadTextureCached(const TextureData& request, TextureData& out) {
    out = TextureData{};
    out.name = request.name;
    out.isBumpMap = request.isBumpMap;
    out.usage = request.usage;
    TextureLoader loader;
    {
        std::lock_guard lock(hooks().mutex);
        loader = hooks().loader;
    }
    std::mutex logMutex;
    const auto usage = static_cast<std::uint8_t>(request.usage);

    const bool cacheRead = hasTextureCacheDirectory() && !assets::compressedTexturesUnsupported();
    std::uint64_t key = 0;
    if (cacheRead) {
        key = mixCacheVariant(resolveTextureKey(request.sourcePath, portableRoot()), usage);
        if (key != 0 && readDdsCache(key, out)) {
            out.name = request.name;
            out.usage = request.usage;
            fitTextureToSize(out, currentCap());
            return true;
        }
    }

    if (loader && loader(request.sourcePath, out)) {
        out.usage = request.usage;
        if (cacheRead && textureCacheUsable() && out.format == TextureFormat::Rgba8 &&
            std::max(out.width, out.height) >= 64) {
            bool cached = false;
            if (key == 0) {
                key = hashBytes(out.pixels.data(), out.pixels.size(), false, usage);
                cached = readDdsCache(key, out);
            }
            if (!cached) {
                // Look again under the claim: another thread may have stored this key
                // between the first look and the decode.
                TextureJobClaim claim(key);
                if (!readDdsCache(key, out)) {
                    compressAndStoreDds(out, key);
                }
            }
        }
        fitTextureToSize(out, currentCap());
        return !out.pixels.empty();
    }

    out.sourcePath = request.sourcePath;
    if (!std::filesystem::exists(resolveStoredPath(request.sourcePath))) {
        return false;
    }
    const bool result = assets::prepareTexture(out, logMutex);
    out.sourcePath.clear();
    return result;
}

} // namespace quorlan::asset

namespace quorlan::assets {

bool readFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return false;
    }
    const std::streamoff size = file.tellg();
    if (size <= 0) {
        return false;
    }
    bytes.assign(static_cast<std::size_t>(size), 0);
    file.seekg(0);
    return static_cast<bool>(file.read(reinterpret_cast<char*>(bytes.data()), size));
}

} // namespace quorlan::assets
