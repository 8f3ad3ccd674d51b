#include "core/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace quorlan::core {
namespace {

// XDG variables only count when they hold an absolute path; relative values are ignored.
std::filesystem::path absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return value;
}

std::filesystem::path homeDir() {
    if (std::filesystem::path home = absoluteEnv("HOME"); !home.empty()) {
        return home;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

// A folder only this user can enter: created with 0700, or an existing one of ours tightened
// to 0700. False when the path is taken by something that is not our own real folder.
bool ensurePrivateDir(const std::filesystem::path& dir) {
    if (mkdir(dir.c_str(), 0700) == 0) {
        return true;
    }
    if (errno != EEXIST) {
        return false;
    }
    struct stat info {};
    if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        return false;
    }
    if ((info.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) {
        return false;
    }
    return true;
}

// Without any home folder the private folder lives in /tmp under a name nobody can take from
// us in advance: a fixed name only when it is already ours, else a fresh mkdtemp folder.
std::filesystem::path sharedTmpFallback() {
    static std::mutex mutex;
    static std::filesystem::path made;
    std::lock_guard lock(mutex);
    if (!made.empty()) {
        return made;
    }
    std::filesystem::path fixed = "/tmp/quorlan-" + std::to_string(getuid());
    if (ensurePrivateDir(fixed)) {
        made = fixed;
        return made;
    }
    std::string pattern = fixed.string() + "-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
        made = pattern;
    }
    return made;
}

} // namespace

std::filesystem::path userTempDir() {
    std::filesystem::path base = absoluteEnv("XDG_CACHE_HOME");
    if (base.empty()) {
        std::filesystem::path home = homeDir();
        if (home.empty()) {
            return sharedTmpFallback();
        }
        base = home / ".cache";
    }
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::filesystem::path dir = base / "Quorlan";
    if (!ensurePrivateDir(dir)) {
        return sharedTmpFallback();
    }
    return dir;
}

std::filesystem::path engineDataDir(std::string_view sub) {
    std::filesystem::path base = absoluteEnv("XDG_DATA_HOME");
    if (base.empty()) {
        std::filesystem::path home = homeDir();
        base = home.empty() ? userTempDir() : home / ".local" / "share";
    }
    std::filesystem::path dir = base / "Quorlan" / std::filesystem::path(sub);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::filesystem::path programPath() {
    std::vector<char> buffer(1024);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace quorlan::core
