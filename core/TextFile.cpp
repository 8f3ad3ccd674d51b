#include "core/TextFile.h"

#include "core/RawWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quorlan::core {

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         AtomicWriteFailure* failure, AtomicWriteOptions options) {
    const int mode = options.mode;
    auto fail = [&](AtomicWriteFailure::Step step) {
        if (failure != nullptr) {
            *failure = {step, errno};
        }
        return false;
    };
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    // O_NOFOLLOW: a link planted at the temporary name must not redirect the write.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          mode < 0 ? 0666 : static_cast<mode_t>(mode));
    if (fd < 0) {
        return fail(AtomicWriteFailure::Open);
    }
    // Also narrows a stale ".tmp" that O_CREAT did not create.
    bool ok = (mode < 0 || ::fchmod(fd, static_cast<mode_t>(mode)) == 0) && writeAll(fd, bytes) &&
              ::fsync(fd) == 0;
    int code = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = code;
        return fail(AtomicWriteFailure::Write);
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        code = errno;
        if (!options.keepTemporaryOnRenameFailure) {
            ::unlink(temporary.c_str());
        }
        errno = code;
        return fail(AtomicWriteFailure::Rename);
    }
    // The rename itself reaches the disk with the folder's entry.
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool writeJsonFileAtomic(const std::filesystem::path& target, std::string_view text,
                         std::string* error) {
    AtomicWriteFailure failure;
    if (writeFileAtomically(target, text, &failure)) {
        return true;
    }
    if (error != nullptr) {
        switch (failure.step) {
        case AtomicWriteFailure::Open:
            *error = "no se pudo escribir " + target.string();
            break;
        case AtomicWriteFailure::Write:
            *error = "error escribiendo " + target.string();
            break;
        default:
            *error = std::system_category().message(failure.code);
            break;
        }
    }
    return false;
}

} // namespace quorlan::core
