#include "assets/detail/SafeFs.h"

#include "core/RawWrite.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorlan::assets::detail {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

bool UniqueFd::reset() {
    if (fd_ < 0) {
        return true;
    }
    int fd = release();
    return ::close(fd) == 0;
}

std::optional<std::vector<std::string>> splitRelative(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (begin <= name.size()) {
        std::size_t end = name.find_first_of("/\\", begin);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        std::string_view part = name.substr(begin, end - begin);
        if (part == "..") {
            return std::nullopt;
        }
        // A drive prefix ("C:") only means something as the first component.
        if (begin == 0 && part.size() >= 2 && part[1] == ':' &&
            ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'))) {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        begin = end + 1;
    }
    return parts;
}

std::string joinParts(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) {
            text.push_back('/');
        }
        text += part;
    }
    return text;
}

bool writeFileAtomic(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    if (writeSyncedFile(tmp, bytes) != SyncedWrite::Done ||
        ::rename(tmp.c_str(), file.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

SyncedWrite writeSyncedFile(const std::filesystem::path& file, std::string_view bytes) {
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) {
        return SyncedWrite::NotCreated;
    }
    bool ok = core::writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    ok = fd.reset() && ok;
    return ok ? SyncedWrite::Done : SyncedWrite::NotWritten;
}

void syncFolderOf(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    UniqueFd dir = openFolder(folder.empty() ? std::filesystem::path(".") : folder);
    if (dir) {
        ::fsync(dir.get());
    }
}

UniqueFd openFolder(const std::filesystem::path& folder) {
    return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd openSubfolder(int base, const std::vector<std::string>& parts, std::size_t count,
                       bool create) {
    UniqueFd current(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    for (std::size_t i = 0; i < count && current; ++i) {
        if (create && ::mkdirat(current.get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
            return UniqueFd();
        }
        current = UniqueFd(::openat(current.get(), parts[i].c_str(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

UniqueFd createFile(int dir, const std::string& name, bool exclusive) {
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    if (exclusive) {
        flags |= O_EXCL;
    }
    return UniqueFd(::openat(dir, name.c_str(), flags, 0666));
}

long long readAt(int fd, void* data, std::size_t size, std::uint64_t offset) {
    char* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        if (offset + done > static_cast<std::uint64_t>(INT64_MAX)) {
            break;
        }
        ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

std::optional<std::vector<std::string>> partsBelow(const std::filesystem::path& file,
                                                   const std::filesystem::path& base) {
    std::filesystem::path relative =
        file.lexically_normal().lexically_relative(base.lexically_normal());
    auto parts = splitRelative(relative.string());
    if (!parts || parts->empty()) {
        return std::nullopt;
    }
    return parts;
}

bool copyExclusive(int fromDir, const std::string& from, int toDir, const std::string& to) {
    UniqueFd in(::openat(fromDir, from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) {
        return false;
    }
    UniqueFd out = createFile(toDir, to, /*exclusive=*/true);
    if (!out) {
        return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!core::writeAll(out.get(), std::string_view(buffer, static_cast<std::size_t>(n)))) {
            ok = false;
            break;
        }
    }
    if (!out.reset() || !ok) {
        int saved = errno;
        ::unlinkat(toDir, to.c_str(), 0); // ours: created exclusively above
        errno = saved != 0 ? saved : EIO;
        return false;
    }
    return true;
}

bool moveNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to,
                   bool* copied) {
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // Across file systems (or where the file system cannot rename without replacing).
    if (!copyExclusive(fromDir, from, toDir, to)) {
        return false;
    }
    if (copied) {
        *copied = true;
    }
    return true;
}

} // namespace quorlan::assets::detail
