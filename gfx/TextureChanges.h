// The process-wide list of texture files that changed while the game runs, each with a count of
// its changes. Caches that key textures by their path mix these counts into their keys, so a
// changed file is loaded again instead of being served from a cache.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorlan::gfx {

// "\" becomes "/" and ASCII capitals become lower case; entries compare in this form.
std::string normalizeTexturePath(std::string_view path);

// Registers one change of the texture at `path`; an empty path changes nothing.
void noteTextureChanged(std::string_view path);

// Visits every changed path (normalised) with its count, in the order first noted. Costs one
// atomic load and nothing else until the first change has been noted.
void forEachTextureChange(
    const std::function<void(const std::string& path, std::uint64_t count)>& visit);

} // namespace quorlan::gfx
