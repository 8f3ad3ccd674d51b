// The check a pipeline cache file must pass before its bytes reach the driver: the header the
// driver wrote must name this GPU and this driver's cache identity.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace quorlan::gfx {

// Where a game keeps its pipeline cache: the ShaderCache folder of the user's private cache
// folder, a file named after the application ("Quorlan" when it gives none) with ".bin".
std::filesystem::path pipelineCacheFile(std::string_view applicationName);

// Null when the data may be given to the driver, else why not (Spanish, for the log).
const char* pipelineCacheRejection(const std::vector<std::uint8_t>& data, std::uint32_t vendorId,
                                   std::uint32_t deviceId,
                                   const std::array<std::uint8_t, 16>& cacheUuid);

} // namespace quorlan::gfx
