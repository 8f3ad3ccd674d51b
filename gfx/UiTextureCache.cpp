#include "gfx/UiTextureCache.h"

#include "gfx/Bc7LayerCache.h"
#include "gfx/BlockDecode.h"
#include "gfx/ImageFile.h"
#include "gfx/ImageQuality.h"
#include "gfx/MipChain.h"
#include "gfx/TextureCache.h"
#include "gfx/TextureChanges.h"
#include "gfx/detail/AtomicFile.h"

#include <iostream>
#include <sstream>
#include <string>

namespace quorlan::asset {
namespace {

constexpr std::uint8_t kInterfaceVariant = static_cast<std::uint8_t>(TextureUsage::Interface);

bool isInterfaceImage(const std::filesystem::path& path) {
    const std::string extension = gfx::normalizeTexturePath(path.extension().string());
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg" ||
           extension == ".tga" || extension == ".bmp";
}

void printLine(const std::string& line) {
    std::cout << line << std::flush;
}

} // namespace

std::uint64_t uiTextureKey(const std::filesystem::path& path, std::uint32_t maxSize,
                           const std::filesystem::path& root) {
    if (!hasTextureCacheDirectory() || !isInterfaceImage(path)) {
        return 0;
    }
    const std::uint64_t base = root.empty()
                                   ? fileIdentityKey(path, false, kInterfaceVariant)
                                   : resolvePortablePath(path, root, false, kInterfaceVariant);
    if (base == 0) {
        return 0;
    }
    return mixBits64(base ^ (0x5549000000000000ull | maxSize)) | 1;
}

bool compressToBc7(const std::filesystem::path& path, std::uint32_t maxSize, TextureData& out,
                   double* psnr) {
    if (psnr != nullptr) {
        *psnr = 0.0;
    }
    const std::uint64_t key = uiTextureKey(path, maxSize, portableRoot());
    if (key == 0) {
        return false;
    }
    if (readDdsCache(key, out)) {
        return true;
    }
    if (!textureCacheUsable()) {
        return false;
    }
    std::filesystem::path sentinel = ddsCachePath(key);
    sentinel.replace_extension(".rgba");
    std::error_code ec;
    if (std::filesystem::exists(sentinel, ec)) {
        return false;
    }
    TextureJobClaim claim(key);
    // Another thread may have stored this key since the first look.
    if (readDdsCache(key, out)) {
        return true;
    }
    if (!claim.owned()) {
        return false;
    }

    ImageRgba8 image;
    if (!loadImage(path, image, maxSize) || image.width < 4 || image.height < 4) {
        return false;
    }
    TextureData texture;
    texture.name = path.filename().string();
    texture.width = image.width;
    texture.height = image.height;
    texture.pixels = image.pixels;
    texture.usage = TextureUsage::Interface;
    if (!compressTexture(texture)) {
        return false;
    }
    const std::vector<std::uint8_t> decoded = gfx::decodeBlockCompressed(texture);
    const double measured =
        decoded.size() == image.pixels.size()
            ? psnrRgba(image.pixels.data(), decoded.data(), std::size_t{image.width} * image.height)
            : 0.0;
    if (psnr != nullptr) {
        *psnr = measured;
    }

    std::ostringstream line;
    if (measured >= kBc7QualityThreshold) {
        writeDdsCache(texture, key);
        line << "[UI] " << texture.name << " a BC7 (" << texture.width << "x" << texture.height
             << ", PSNR " << measured << " dB)\n";
        out = std::move(texture);
        printLine(line.str());
        return true;
    }
    const char marker = '0';
    gfx::detail::writeFileAtomically(sentinel, &marker, 1);
    line << "[UI] " << texture.name << " se queda en RGBA8 (PSNR " << measured << " dB < "
         << kBc7QualityThreshold << ")\n";
    printLine(line.str());
    return false;
}

std::uint64_t exportUiTextureCache(const std::filesystem::path& path, std::uint32_t maxSize,
                                   const std::filesystem::path& root,
                                   std::filesystem::path& cacheFile) {
    cacheFile.clear();
    if (!textureCacheUsable()) {
        return 0;
    }
    TextureData scratch;
    if (!compressToBc7(path, maxSize, scratch)) {
        return 0;
    }
    const std::uint64_t local = uiTextureKey(path, maxSize, {});
    if (local == 0 || !ddsCacheExists(local)) {
        return 0;
    }
    cacheFile = ddsCachePath(local);
    return uiTextureKey(path, maxSize, root);
}

} // namespace quorlan::asset
