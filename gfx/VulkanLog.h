// Lines the Vulkan layer decides before it writes them, so tests can read exactly what a
// decision would print, and the version text every "[Vulkan] " line uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorlan::gfx {

// One line for standard output (error == false) or standard error.
struct LogLine {
    bool error = false;
    std::string text;
    friend bool operator==(const LogLine&, const LogLine&) = default;
};
using LogLines = std::vector<LogLine>;

void printLines(const LogLines& lines);

// "major.minor.patch" of a packed Vulkan version.
std::string versionText(std::uint32_t packed);

} // namespace quorlan::gfx
