#include "core/FolderPath.h"

#include <algorithm>
#include <system_error>

namespace quorlan::core {

namespace fs = std::filesystem;

std::optional<fs::path> resolveInsideFolder(const fs::path& folder, std::string_view relative) {
    if (relative.empty() || relative.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    fs::path rel(relative);
    if (rel.is_absolute() || rel.has_root_name()) {
        return std::nullopt;
    }
    std::error_code ec;
    fs::path root = fs::weakly_canonical(folder, ec);
    if (ec) {
        return std::nullopt;
    }
    fs::path full = fs::weakly_canonical(root / rel, ec);
    if (ec) {
        return std::nullopt;
    }
    auto [rootEnd, fullIt] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    if (rootEnd != root.end() || fullIt == full.end()) {
        return std::nullopt;
    }
    return full;
}

} // namespace quorlan::core
