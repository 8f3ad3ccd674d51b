// Writing decided lines and the version text.
#include "gfx/VulkanLog.h"

#include "gfx/VulkanExtras.h"

#include <iostream>

namespace quorlan::gfx {

void printLines(const LogLines& lines) {
    for (const LogLine& line : lines) {
        (line.error ? std::cerr : std::cout) << line.text << '\n';
    }
    std::cout.flush();
    std::cerr.flush();
}

std::string versionText(std::uint32_t packed) {
    return std::to_string(vkx::versionMajor(packed)) + "." +
           std::to_string(vkx::versionMinor(packed)) + "." +
           std::to_string(vkx::versionPatch(packed));
}

} // namespace quorlan::gfx
