// The Steam integration. Not built yet: starting it fails with a clear reason, so the game runs
// without Steam as it does when the Steam client is missing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quorlan::platform {

class Steam {
public:
    static Steam& instance();

    bool initialize(std::uint32_t appId, const std::filesystem::path& programFolder);
    const std::string& lastError() const { return lastError_; }
    bool isAvailable() const { return false; }
    void update() {}

private:
    std::string lastError_;
};

} // namespace quorlan::platform
