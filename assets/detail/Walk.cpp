#include "assets/detail/Walk.h"

#include <algorithm>
#include <system_error>

namespace quorlan::assets::detail {
namespace {

namespace fs = std::filesystem;

// 0 listed, 1 skipped (no permission), 2 failed.
int listFolder(const fs::path& folder, std::vector<fs::path>& items) {
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        return ec == std::errc::permission_denied ? 1 : 2;
    }
    int result = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        items.push_back(it->path());
    }
    if (ec) {
        result = 2;
    }
    std::sort(items.begin(), items.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return result;
}

// False when the walk must end.
bool walkFolder(const fs::path& folder, const std::function<void(const fs::path&)>& visit) {
    std::vector<fs::path> items;
    int listed = listFolder(folder, items);
    if (listed == 1) {
        return true;
    }
    for (const fs::path& item : items) {
        visit(item);
        std::error_code ec;
        fs::file_status own = fs::symlink_status(item, ec);
        if (!ec && fs::is_directory(own) && !walkFolder(item, visit)) {
            return false;
        }
    }
    return listed == 0;
}

} // namespace

bool listSorted(const fs::path& folder, std::vector<fs::path>& items) {
    return listFolder(folder, items) == 0;
}

void walkSorted(const fs::path& root, const std::function<void(const fs::path&)>& visit) {
    walkFolder(root, visit);
}

} // namespace quorlan::assets::detail
