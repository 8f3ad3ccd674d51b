// Interface images compressed to BC7 only when they pass the quality check: kept in the DDS cache
// when they do, marked with a small ".rgba" file when they do not so they are not tried again.
#pragma once

#include "gfx/TextureData.h"

#include <cstdint>
#include <filesystem>

namespace quorlan::asset {

// The cache key of an interface image (.png, .jpg, .jpeg, .tga, .bmp) loaded with `maxSize`;
// portable against `root` when it is not empty. 0 when there is no cache folder or no key.
std::uint64_t uiTextureKey(const std::filesystem::path& path, std::uint32_t maxSize,
                           const std::filesystem::path& root);

// True when `out` holds the BC7 texture of the image (from the cache or compressed now). False
// means "use the plain image". `psnr`, when given, receives the measured PSNR (0 when none).
bool compressToBc7(const std::filesystem::path& path, std::uint32_t maxSize, TextureData& out,
                   double* psnr = nullptr);

// Makes sure the local DDS entry of an image exists; returns the key the image has under `root`
// and sets `cacheFile` to the local entry, or 0 and an empty path.
std::uint64_t exportUiTextureCache(const std::filesystem::path& path, std::uint32_t maxSize,
                                   const std::filesystem::path& root,
                                   std::filesystem::path& cacheFile);

} // namespace quorlan::asset
