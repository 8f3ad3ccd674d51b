// Where textures come from: the two process-wide hooks (a texture loader, a texture key resolver)
// that the pack resolver installs, and the cached texture load that tries the DDS cache, the
// loader and finally the image file itself.
#pragma once

#include "gfx/TextureData.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorlan::asset {

// Fills `out` from the named (UTF-8) path; true when it did.
using TextureLoader = std::function<bool(const std::string& path, TextureData& out)>;
// The cache key of the named texture relative to a cache folder; 0 when it knows none.
using TextureKeyResolver =
    std::function<std::uint64_t(const std::string& path, const std::filesystem::path& folder)>;

// An empty function removes the hook. A hook may be replaced while an older copy still runs.
void setTextureLoader(TextureLoader loader);
void setTextureKeyResolver(TextureKeyResolver resolver);
std::uint64_t resolveTextureKey(const std::string& path, const std::filesystem::path& folder);

// Loads the texture that `request` names (its name, sourcePath, isBumpMap and usage are read)
// into `out`; true when `out` holds pixels. A missing file answers false with `out` still naming
// it. Errors of the file system other than "not found" throw std::filesystem::filesystem_error.
bool loadTextureCached(const TextureData& request, TextureData& out);

// A stored path text as a file system path (stored paths are UTF-8 here).
std::filesystem::path resolveStoredPath(const std::string& text);

} // namespace quorlan::asset

namespace quorlan::assets {

// Reads a whole file; false, leaving `bytes` as it was, when it cannot be opened or is empty.
bool readFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes);

} // namespace quorlan::assets
