#include "assets/AssetPaths.h"

#include <algorithm>

namespace quorlan::assets {

std::string genericUtf8Path(const std::filesystem::path& path) {
    std::string text = path.string();
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::string(text));
}

bool isPathInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    std::string p = genericUtf8Path(path);
    std::string f = genericUtf8Path(folder);
    if (f.empty()) {
        return true;
    }
    if (f.back() != '/') {
        f.push_back('/');
    }
    return p.size() >= f.size() && p.compare(0, f.size(), f) == 0;
}

} // namespace quorlan::assets
