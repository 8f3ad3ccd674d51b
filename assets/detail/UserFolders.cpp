#include "assets/detail/UserFolders.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace quorlan::assets::detail {
namespace {

std::filesystem::path xdg(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    if (value && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / fallback;
}

} // namespace

std::filesystem::path userTempDir() {
    std::filesystem::path dir = xdg("XDG_CACHE_HOME", ".cache") / "Quorlan";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);
    return dir;
}

std::filesystem::path engineDataDir(std::string_view sub) {
    std::filesystem::path dir = xdg("XDG_DATA_HOME", ".local/share") / "Quorlan" / std::string(sub);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

} // namespace quorlan::assets::detail
